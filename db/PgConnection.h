#pragma once

#include "db/PgHandles.h"
#include "db/SqlLiteral.h"

#include <QByteArrayList>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <vector>

class RowSink;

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
// begins at once, and open results stay readable. The new transaction's BEGIN goes to the server just
// before the first statement that runs in it (the server takes its snapshot there anyway), so that a
// session nobody uses is never left idle in a transaction, where idle_in_transaction_session_timeout
// would end it.
class PgTransaction final {
public:
    enum class CommitResult { Committed, RolledBack };

    explicit PgTransaction(class PgConnection& connection) : connection_(connection) {}

    bool active() const { return active_; }
    // Sends BEGIN.
    void startTransaction();
    // Send nothing while inactive or while the transaction has run nothing yet. The server answers
    // COMMIT of a failed transaction with ROLLBACK and no error; that is reported as RolledBack
    // rather than as a commit.
    CommitResult commitRetaining();
    void rollbackRetaining();

    // How a transaction that had begun on the server ended: by Commit, by a rollback of any kind (the
    // button, a failure, a closed or lost connection), or by the user's own COMMIT or ROLLBACK.
    enum class Fate { Committed, RolledBack };
    std::function<void(Fate)> ended;

    // The user's statements that ran in the open transaction and wait for its commit: what a rollback
    // now would discard. Only the caller knows which statements are the user's (the program's own
    // lookups are none), so it counts them; a statement that ran outside the transaction, or ended it
    // itself, is not counted. Back to 0 whenever the transaction ends: commit, rollback, a statement
    // that ended it, a lost or a new connection.
    int pendingStatementCount() const { return pendingStatements_; }
    void countPendingStatement()
    {
        if (begun_)
            ++pendingStatements_;
    }

private:
    friend class PgConnection;
    // Active from the program's side, its BEGIN still to be sent.
    void retain()
    {
        active_ = true;
        begun_ = false;
        pendingStatements_ = 0;
    }
    void end()
    {
        active_ = begun_ = false;
        pendingStatements_ = 0;
    }

    PgConnection& connection_;
    bool active_ = false;
    bool begun_ = false; // BEGIN has gone to the server
    int pendingStatements_ = 0;
};

// Told when the connection waits for the server and when the answer is complete (so that the window
// can refuse input and offer the cancel meanwhile), and when the server has ended the session.
struct StatementWatch {
    std::function<void()> started;
    std::function<void()> finished;
    std::function<void()> lost;
};

// The one connection to the server, over libpq. Every failure is raised as DbError with libpq's or
// the server's own text. A connection that the server dropped counts as closed afterwards; the
// failure that found it gone says so in plain words first.
//
// Nothing blocks the thread: connecting and every statement go through libpq's asynchronous calls,
// and the wait for the server runs the event loop (see SocketWait.h). A second statement asked for
// while one runs is refused, never queued.
class PgConnection final : public QObject {
    Q_OBJECT
public:
    PgConnection();
    ~PgConnection() override;
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    void setHostName(const QString& value) { hostName_ = value; }
    void setDatabaseName(const QString& value) { databaseName_ = value; }
    void setUserName(const QString& value) { userName_ = value; }
    void setPassword(const QString& value) { password_ = value; }
    // Empty: libpq's own choice (PGPORT, a service, 5432).
    void setPort(const QString& value) { port_ = value; }
    const QString& port() const { return port_; }
    const QString& hostName() const { return hostName_; }
    const QString& databaseName() const { return databaseName_; }
    const QString& userName() const { return userName_; }
    const QString& password() const { return password_; }
    // The password the server asked for and libpq sent (from the field or the password file);
    // empty when the server asked for none or no connection is open.
    QString passwordUsed() const;
    // What libpq connected with once a field was left to it or a service filled it in (PQhost,
    // PQport, PQdb, PQuser); the fields as set while no connection is open.
    struct Target {
        QString host, port, database, user;
    };
    Target connectedTo() const;
    // A connection option as libpq took it, its environment (PGHOST...) and service file included:
    // "host" is the field as typed, or what stood in for an empty one. Empty when the option is unset
    // or no connection is open.
    QString optionInForce(const char* keyword) const;

    // Connects with a timeout of 10 seconds (unless PGCONNECT_TIMEOUT says otherwise) and TCP
    // keepalives, so that a host that never answers ends with libpq's "timeout expired". Host names are
    // looked up off the thread within the same time-out (HostLookup.h); cancel() meanwhile abandons the
    // attempt, which fails with "The connection attempt was stopped.".
    void open();
    // Closes every result read from it (see closing()) and rolls back the open transaction. Does nothing
    // while a statement runs.
    void close();
    bool connected() const { return conn_ != nullptr; }

    void setStatementWatch(StatementWatch watch) { watch_ = std::move(watch); }
    // A statement is on its way or its answer is still arriving.
    bool busy() const { return busy_; }
    // Asks the server to cancel the running statement, which then fails with the server's text (a
    // DbError that says cancelled()). Asked again while the server has not even taken the first
    // request (a suspended server), it gives the session up: the statement fails as a lost connection.
    // While open() waits it abandons the connection attempt. False when no statement runs.
    bool cancel();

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
    // Runs `work` under a savepoint that is rolled back afterwards whether it succeeded or not, so that
    // nothing it did stays and the transaction, with the work that was pending before, is as it was.
    // A failure is raised once undone (unless the connection went with it). A transaction that had not
    // begun on the server before is rolled back too, so that it is back where it was: not begun.
    void runUndone(const std::function<void()>& work);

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
    // The text that tableList() sends, and what it makes of the answer.
    static QString tableListing();
    static std::vector<ListedTable> listedTables(const PGresult* result);
    // Live columns of every table whose name equals `table` ignoring letter case, ordered by name.
    QStringList columnNames(const QString& table);
    // The column names listing of every relation in one exchange: the live columns of each under
    // upper() of its name, ordered and trimmed as columnNames() gives them, and upper() of each of
    // `names` as the server makes it, so that a name finds its entry exactly as columnNames() compares.
    // Without `columnsToo` only the upper() of the names is read.
    struct ColumnListing {
        QHash<QString, QStringList> byUpperName;
        QHash<QString, QString> upperNames;
    };
    ColumnListing listColumns(const QStringList& names, bool columnsToo);
    // A number that changes whenever what the session sees of the schema may have changed: a new or a
    // closed session, a rollback, or a statement the caller marks so (it alone knows which of its
    // statements only read).
    quint64 schemaStamp() const { return schemaStamp_; }
    void noteSchemaMayHaveChanged() { ++schemaStamp_; }

    PGconn* handle() const { return conn_.get(); }

    enum class Protocol { Simple, Extended };
    // As execute() or executeSingle(), the rows of a row set going to `sink` while they arrive.
    StatementOutcome stream(const QString& sql, Protocol protocol, RowSink& sink);

    // For a caller that talks to libpq on handle() itself (a pipeline of lookups), in this order:
    // raises unless a statement may go out now (connected, none running); sends the retained
    // transaction's BEGIN when it is still to be sent; and once the exchange is over reads the
    // transaction's state back. A caller that finds the link broken hands the reason to
    // loseConnection(), which drops the connection and raises the failure in plain words.
    void requireIdle() const;
    void beginWhenInactive();
    // `lastTag` is the command tag of the text's last result, which tells how a text that ended the
    // transaction itself ended it.
    void afterStatement(const char* lastTag = nullptr);
    [[noreturn]] void loseConnection(const QString& reason);
    // The running statement has been asked to cancel.
    bool cancelRequested() const { return cancelRequested_; }

Q_SIGNALS:
    // The connection closes (closed by the program, or found ended by the server) and the link is about
    // to go: whatever was read from it closes now.
    void closing();

private:
    friend class PgTransaction;
    friend class RunningStatement;
    void requireOpen() const;
    PgConnHandle connectWaiting();
    void dropConnection();
    // Sends one text and collects every result of it; a text that carries parameters must go by the
    // extended protocol. With a sink, the rows of a row set go to it while they arrive.
    StatementOutcome exchange(const QString& sql, Protocol protocol, const QByteArrayList& parameters = {},
                              RowSink* sink = nullptr);
    enum class AfterSavepoint { KeepWork, UndoWork };
    void runUnderSavepoint(const QString& name, AfterSavepoint after, const std::function<void()>& work);
    QStringList singleColumn(const QString& sql);

    quint64 schemaStamp_ = 0;

    QString hostName_, databaseName_, userName_, password_, port_;
    PgConnHandle conn_;
    std::unique_ptr<class CancelRequest> cancelling_;
    PgTransaction transaction_{*this};
    StatementWatch watch_;
    bool lastEndedTransaction_ = false;
    bool busy_ = false;
    bool cancelRequested_ = false;
    bool abandoned_ = false;
    bool connecting_ = false;
    bool connectStopped_ = false;
    // The names were looked up here: libpq holds one entry per address, and these are the host,
    // hostaddr and port lists as they stood before.
    bool lookedUp_ = false;
    std::array<QString, 3> targetsInForce_;
};
