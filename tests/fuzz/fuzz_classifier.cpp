// The statement text rules (comment stripping, quoted-text stripping, classification) against the
// reference that carries them out step by step as they are worded.
#include "FuzzCheck.h"

#include "support/ReferenceClassifier.h"
#include "workbench/StatementClassifier.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The reference repeats whole-text passes: longer texts find nothing new, only slower.
    if (size > 512)
        return 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString stripped = StripComments(text);
    FUZZ_CHECK(stripped == ReferenceStripComments(text),
               QStringLiteral("text %1\nstripped %2\nreference %3")
                   .arg(Shown(text), Shown(stripped), Shown(ReferenceStripComments(text))));
    const QString unquoted = StripQuotedText(text);
    FUZZ_CHECK(unquoted == ReferenceStripQuotedText(text),
               QStringLiteral("text %1\nunquoted %2\nreference %3")
                   .arg(Shown(text), Shown(unquoted), Shown(ReferenceStripQuotedText(text))));
    for (const QString& statement : {text, stripped}) {
        const int kind = ClassifyStatement(statement);
        FUZZ_CHECK(kind == ReferenceClassify(statement), QStringLiteral("statement %1\nkind %2, reference %3")
                                                             .arg(Shown(statement))
                                                             .arg(kind)
                                                             .arg(ReferenceClassify(statement)));
    }
    return 0;
}
