#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

class PgConnection;

// The completion's columns of every table, read in one exchange and kept while they can still be
// true. The one rule of when they are stale: the connection's schema stamp moved (a new or closed
// session, a rollback, a statement that may have changed the schema) or forget() was called (a
// refresh of the tree).
class ColumnCache final {
public:
    explicit ColumnCache(PgConnection& connection) : connection_(connection) {}

    // The column names of each of `tables`, exactly as PgConnection::columnNames() would give them one by
    // one; a later call asks the server at most for the names it has not seen. The answer stays valid until
    // the next call.
    const std::vector<QStringList>& columnNamesOfEach(const QStringList& tables);
    void forget();

private:
    bool stale() const { return !columns_ || stamp_ != connectionStamp(); }
    quint64 connectionStamp() const;

    PgConnection& connection_;
    std::optional<QHash<QString, QStringList>> columns_; // by upper() of the relation's name
    QHash<QString, QString> upperNames_;                 // a name as asked for, and its upper() on the server
    quint64 stamp_ = 0;
    // The last answer, for the list it was asked for.
    QStringList askedTables_;
    std::vector<QStringList> answer_;
};
