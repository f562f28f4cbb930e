#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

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

// The "table.column" texts of one table, in the order of its columns.
QStringList QualifiedColumnNames(const QString& table, const QStringList& columns);

// The "table.column" texts of every table, built once and kept while the tables and their columns stay
// the same: a rebuild of the entry list then copies references (QString is shared) instead of building
// tens of thousands of texts. Lists that share their data with the last ones compare at once.
class QualifiedColumnTexts final {
public:
    // The texts of tables[i] with columns[i]; valid until the next call.
    const std::vector<QStringList>& of(const QStringList& tables, const std::vector<QStringList>& columns);

private:
    QStringList tables_;
    std::vector<QStringList> columns_;
    std::vector<QStringList> texts_;
};

// Replaces entries with the candidates that word begins, in this order: keywords, then each table followed
// by its "table.column" texts, then functions, views and types. qualifiedColumnsOf(i) gives the
// "table.column" texts of tables[i] (QualifiedColumnNames) and is called once for every table, in list
// order; an exception from it propagates and leaves the entries added before it in entries. Duplicates
// are kept: an overload or a table in two schemas is offered once per occurrence.
void FillCompletionList(const QString& word, const QStringList& tables,
                        const std::function<QStringList(int tableIndex)>& qualifiedColumnsOf,
                        const QStringList& functions, const QStringList& views, const QStringList& types,
                        QStringList& entries);
