#pragma once

#include <QStringList>
#include <QStringView>

#include <vector>

// Where one line of a text stands, without its line break.
struct LineSpan {
    qsizetype start = 0;
    qsizetype length = 0;
};

// The lines of a text, split at CR LF, CR or LF alike: a break at the very end ends the last line and
// starts no other one, so "abc" and "abc" + CR LF are both the single line "abc", and an empty text has
// no line.
std::vector<LineSpan> LineSpans(QStringView text);
QStringList Lines(QStringView text);
