#include "workbench/PascalCode.h"

namespace {

constexpr QStringView kHead = u"sql_query:= ";
constexpr QStringView kBeforeLine = u"'";
// The blank before the closing apostrophe keeps the last word of one line apart from the first word of
// the next once the literals are joined.
constexpr QStringView kAfterLine = u" ' +\r\n";

// Only the empty editor and the editor holding one empty line fall below the threshold, but counting keeps
// the rule readable where it is checked.
bool HasSomethingToConvert(const QStringList& editorLines)
{
    constexpr qsizetype kLineBreakLength = 2;
    constexpr qsizetype kMinimumTextLength = 3;
    qsizetype length = 0;
    for (const QString& line : editorLines) {
        length += line.size() + kLineBreakLength;
        if (length >= kMinimumTextLength)
            return true;
    }
    return false;
}

} // namespace

std::optional<QString> PascalCodeFor(const QStringList& editorLines)
{
    if (!HasSomethingToConvert(editorLines))
        return std::nullopt;

    qsizetype size = kHead.size();
    for (const QString& line : editorLines)
        size += kBeforeLine.size() + line.size() + kAfterLine.size();

    QString code;
    code.reserve(size);
    code.append(kHead);
    // Lines go in untouched: apostrophes are not doubled, since the user finishes the statement by hand.
    for (const QString& line : editorLines) {
        code.append(kBeforeLine);
        code.append(line);
        code.append(kAfterLine);
    }
    return code;
}
