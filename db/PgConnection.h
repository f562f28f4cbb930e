#pragma once

#include "db/PgHandles.h"
#include "db/SqlLiteral.h"

#include <QByteArrayList>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class PgQuery;

// An ordinary or partitioned table as the table names listing finds it: its schema, its exact name, and the
// name as listed (trimmed of surrounding blanks).
struct ListedTable {
    QString schema, name, listed;
};

// What one round trip to the server gave back: the last result of the text (it may hold rows even
// for a statement that was expected to return none) and what it did to the transaction.
struct StatementOutcome {
    PgResultHandle result;
    QString commandTag;
    bool endedTransaction = false; // the text itself ran COMMIT, ROLLBACK or END
};

// The transaction of a connection. Commit and rollback are of the retaining kind: a new transaction
// begins at once, and open results stay readable.
class PgTransaction final {
public:
    enum class CommitResult { Committed, RolledBack };

    explicit PgTransaction(class PgConnection& connection) : connection_(connection) {}

    bool active() const { return active_; }
    void startTransaction();
    // Sends nothing while inactive. The server answers COMMIT of a failed transaction with ROLLBACK
    // and no error; that is reported as RolledBack rather than as a commit.
    CommitResult commitRetaining();
    void rollbackRetaining();

private:
    friend class PgConnection;
    PgConnection& connection_;
    bool active_ = false;
};

// The one connection to the server, over libpq. Every failure is raised as DbError with libpq's or
// the server's own text. A connection that the server dropped counts as closed afterwards.
class PgConnection final {
public:
    PgConnection();
    ~PgConnection();
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    void setHostName(const QString& value) { hostName_ = value; }
    void setDatabaseName(const QString& value) { databaseName_ = value; }
    void setUserName(const QString& value) { userName_ = value; }
    void setPassword(const QString& value) { password_ = value; }
    const QString& hostName() const { return hostName_; }
    const QString& databaseName() const { return databaseName_; }
    const QString& userName() const { return userName_; }
    const QString& password() const { return password_; }

    void open();
    // Closes every query and rolls back the open transaction.
    void close();
    bool connected() const { return conn_ != nullptr; }

    PgTransaction& transaction() { return transaction_; }

    // Runs a text inside the transaction, beginning it first when it is inactive. The user's own SQL
    // goes this way (the simple protocol), so a text may hold several statements.
    StatementOutcome execute(const QString& sql);
    // As execute(), for the texts the program builds itself: sent by the extended protocol, the
    // server runs at most one statement of it, so a name that broke out of its literal could not
    // add a statement of its own; such a text is refused with "cannot insert multiple commands into
    // a prepared statement".
    StatementOutcome executeSingle(const QString& sql);
    // Runs a text as it stands, outside the transaction bookkeeping (BEGIN, COMMIT, SAVEPOINT...).
    StatementOutcome executeRaw(const QString& sql);

    // Runs `work` under a savepoint of the open transaction, so that its failure is undone on the
    // server without ending the transaction; the failure is raised all the same.
    void runInSavepoint(const std::function<void()>& work);

    // Whether the session reads a backslash in an ordinary literal as a character (on) or as an
    // escape (off), as the server last reported it: a SET in the user's own SQL counts from the
    // next build of a text on. Without a connection, the standard reading.
    bool standardConformingStrings() const;
    // The quoting that the texts built for this session must use.
    QuoteStyle quoteStyle() const;

    // Ordinary and partitioned tables of every schema but pg_catalog and information_schema, ordered
    // by name, without schema, trimmed.
    QStringList tableNames();
    std::vector<ListedTable> tableList();
    // Live columns of every table whose name equals `table` ignoring letter case, ordered by name.
    QStringList columnNames(const QString& table);
    // The column names of each of `tables`, exactly as columnNames() would give them one by one, in
    // a single exchange with the server.
    std::vector<QStringList> columnNamesOfEach(const QStringList& tables);

    PGconn* handle() const { return conn_.get(); }

private:
    friend class PgQuery;
    friend class PgTransaction;
    void attach(PgQuery* query);
    void detach(PgQuery* query);
    void requireOpen() const;
    void afterStatement();
    void dropConnection();
    [[noreturn]] void failWithConnectionMessage();
    enum class Protocol { Simple, Extended };
    // Sends one text and collects every result of it; a text that carries parameters must go by the
    // extended protocol.
    StatementOutcome exchange(const QString& sql, Protocol protocol, const QByteArrayList& parameters = {});
    void beginWhenInactive();
    QStringList singleColumn(const QString& sql);

    QString hostName_, databaseName_, userName_, password_;
    PgConnHandle conn_;
    PgTransaction transaction_{*this};
    std::vector<PgQuery*> queries_;
    bool lastEndedTransaction_ = false;
};
