// A query file read in pieces against the whole-file rules: wherever the pieces cut the bytes, the
// editor gets exactly the text of QueryFileLines() joined as the editor joins lines.
#include "FuzzCheck.h"

#include "workbench/QueryFile.h"
#include "workbench/QueryFileText.h"

#include <QStringList>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The first byte chooses the piece size, the rest is the file.
    const qsizetype pieceSize = 1 + data[0] % 7;
    const QByteArray bytes(reinterpret_cast<const char*>(data) + 1, qsizetype(size) - 1);
    const QStringList lines = QueryFileLines(bytes);
    QString expected = lines.join(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        expected += QStringLiteral("\r\n");

    TextPieces pieces;
    for (qsizetype at = 0; at < bytes.size(); at += pieceSize)
        pieces.push_back(bytes.mid(at, pieceSize));
    ToEditorText(pieces);
    QByteArray text;
    for (const QByteArray& piece : pieces)
        text += piece;
    FUZZ_CHECK(text == expected.toUtf8(), QStringLiteral("file %1 in pieces of %2\ntext %3\nexpected %4")
                                              .arg(Shown(bytes))
                                              .arg(pieceSize)
                                              .arg(Shown(text), Shown(expected.toUtf8())));
    FUZZ_CHECK(EditorTextLines(pieces) == lines, QStringLiteral("file %1").arg(Shown(bytes)));

    EditorTextSurvey survey;
    survey.feed(bytes);
    survey.finish();
    FUZZ_CHECK(survey.editorTextSize() == text.size(), QStringLiteral("file %1: measured %2, made %3")
                                                           .arg(Shown(bytes))
                                                           .arg(survey.editorTextSize())
                                                           .arg(text.size()));
    return 0;
}
