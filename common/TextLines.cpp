/*
 * Walks the text once to find spans of offsets, which the string list is then copied from.
 */
#include "common/TextLines.h"

std::vector<LineSpan> LineSpans(QStringView text)
{
    std::vector<LineSpan> spans;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n')
            continue;
        spans.push_back({start, i - start});
        // Takes CR LF as one break: "a\r\nb" gives {0,1} and {3,1}, without an empty line between.
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        spans.push_back({start, text.size() - start});
    return spans;
}

QStringList Lines(QStringView text)
{
    QStringList lines;
    for (const LineSpan& span : LineSpans(text))
        lines.append(text.sliced(span.start, span.length).toString());
    return lines;
}
