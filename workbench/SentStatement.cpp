/*
 * Turns the chosen text into the statement to send and maps a server error position back through
 * the same steps in reverse: statement, editor text, chosen text. The line spans taken at
 * construction serve both directions.
 */
#include "workbench/SentStatement.h"

namespace {

QStringList LinesOf(const QString& text, const std::vector<LineSpan>& spans)
{
    QStringList lines;
    lines.reserve(qsizetype(spans.size()));
    for (const LineSpan& span : spans)
        lines.append(text.sliced(span.start, span.length));
    return lines;
}

} // namespace

SentStatement::SentStatement(const QString& chosen)
    : lines_(LineSpans(chosen)), editorText_(EditorText(LinesOf(chosen, lines_))), stripped_(editorText_)
{
}

qsizetype SentStatement::chosenIndex(int position) const
{
    const QString& statement = stripped_.text();
    if (position < 1)
        return -1;
    qsizetype index = 0;
    for (int character = 1; character < position; ++character) {
        if (index >= statement.size())
            return -1;
        // A surrogate pair is one character to the server but two units here, so it advances the
        // index by 2.
        index += statement[index].isHighSurrogate() && index + 1 < statement.size() ? 2 : 1;
    }
    if (index > statement.size())
        return -1;
    // Each line of the editor text is the chosen text's line followed by its two-character break.
    const qsizetype inEditorText = stripped_.sourceIndex(index);
    qsizetype lineStart = 0;
    for (const LineSpan& line : lines_) {
        const qsizetype next = lineStart + line.length + 2;
        // With spans (0, 1) and (2, 1), editor index 3 is past the first line's 0 to 2, so it
        // falls on the second and gives 2 + 0 = 2.
        if (inEditorText < next)
            return line.start + std::min(inEditorText - lineStart, line.length);
        lineStart = next;
    }
    return lines_.empty() ? 0 : lines_.back().start + lines_.back().length;
}
