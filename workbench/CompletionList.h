#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// The fixed SQL keywords and function names that the completion offers before any object name, in the
// order of the pop-up.
const QStringList& CompletionKeywords();

// The word being typed: the characters left of caretColumn (an index into lineText, clamped to it) back to,
// not including, a blank or control character (code below 33) or one of "()[].".
QString CurrentCompletionWord(const QString& lineText, int caretColumn);

// Lower-cases A..Z only; every other character, accented letters included, stays as it is.
QString LowerAsciiOnly(const QString& s);

// Whether candidate begins with word, ignoring the case of A..Z only. An empty word matches nothing.
bool CompletionPrefixMatches(const QString& word, const QString& candidate);

// Replaces entries with the candidates that word begins, in this order: keywords, then each table followed
// by its "table.column" texts, then functions, views and types. columnsOf(i) gives the column names of
// tables[i] and is called once for every table, in list order; an exception from it propagates and leaves
// the entries added before it in entries. Duplicates are kept: an overload or a table in two schemas is
// offered once per occurrence.
void FillCompletionList(const QString& word, const QStringList& tables,
                        const std::function<QStringList(int tableIndex)>& columnsOf,
                        const QStringList& functions, const QStringList& views, const QStringList& types,
                        QStringList& entries);
