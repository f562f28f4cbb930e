#include "db/PgConnection.h"

#include "db/CancelRequest.h"
#include "db/DbError.h"
#include "db/HostLookup.h"
#include "db/ResultCollector.h"
#include "db/RunningStatement.h"
#include "db/SocketWait.h"

#include <QDeadlineTimer>
#include <QScopeGuard>
#include <QHash>
#include <algorithm>
#include <string>
#include <sys/socket.h>
#include <unordered_map>

namespace {

// Notices (for example "there is already a transaction in progress") would otherwise go to stderr.
void IgnoreNotice(void*, const char*) {}

const char kConnectionLost[] = "The connection to the server was lost; uncommitted changes are discarded.";
const char kStillRunning[] = "Another statement is still running on this connection.";
const char kGivenUp[] = "The server did not take the request to cancel; the session was given up.";
// The server's SQLSTATE for a statement cancelled on request (query_canceled).
const char kQueryCanceled[] = "57014";

// Long enough for a distant server, short enough that a host which never answers is given up on while
// the user still waits for it; libpq's own environment variable overrides it.
const char kDefaultConnectTimeout[] = "10";

QByteArray OptionInForce(PGconn* conn, const char* keyword)
{
    QByteArray value;
    if (PQconninfoOption* options = PQconninfo(conn)) {
        for (const PQconninfoOption* option = options; option->keyword; ++option)
            if (qstrcmp(option->keyword, keyword) == 0 && option->val)
                value = option->val;
        PQconninfoFree(options);
    }
    return value;
}

// libpq enforces connect_timeout only when it waits itself; here the wait is ours, so its rule is
// repeated: the value in force, at least two seconds, and none at all for 0.
QDeadlineTimer ConnectDeadline(const QByteArray& timeout)
{
    const int seconds = timeout.trimmed().toInt();
    if (seconds <= 0)
        return QDeadlineTimer(QDeadlineTimer::Forever);
    return QDeadlineTimer(qint64(qMax(seconds, 2)) * 1000);
}

const char kConnectStopped[] = "The connection attempt was stopped.";

QString TrimBlanks(const QString& s)
{
    qsizetype begin = 0, end = s.size();
    while (begin < end && s.at(begin).unicode() <= ' ')
        ++begin;
    while (end > begin && s.at(end - 1).unicode() <= ' ')
        --end;
    return s.mid(begin, end - begin);
}

// A text[] literal for a parameter: every element double-quoted, with " and \ escaped.
QByteArray TextArrayLiteral(const QStringList& items)
{
    QByteArray out("{");
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i)
            out += ',';
        out += '"';
        for (char c : items[i].toUtf8()) {
            if (c == '"' || c == '\\')
                out += '\\';
            out += c;
        }
        out += '"';
    }
    out += '}';
    return out;
}

// A partitioned table (relation kind p) holds no rows of its own, but it is the name that queries
// use, so it is listed beside its partitions.
const char kTableNamesListing[] =
    "SELECT c.relname, n.nspname FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = "
    "c.relnamespace "
    "WHERE c.relkind IN ('r', 'p') AND n.nspname NOT IN ('pg_catalog', 'information_schema') "
    "ORDER BY c.relname";

// A name's upper() follows its collation: relname is of type name (collation C, which leaves every
// letter outside ASCII alone), the asked-for name a text in the database's collation. Both sides go
// through the database's collation, or a name with a non-ASCII letter would never match itself.
const char kColumnNamesListing[] =
    "SELECT a.attname FROM pg_catalog.pg_attribute a JOIN pg_catalog.pg_class c ON c.oid = a.attrelid "
    "WHERE upper(c.relname::text COLLATE \"default\") = upper(%1) AND a.attnum > 0 AND NOT a.attisdropped "
    "ORDER BY a.attname";

// Every live column of every relation, keyed as the single-table listing compares names. Read in the
// order of pg_attribute's own index, so the server neither sorts nor hashes; the order by name is made
// here (the names compare bytewise, as "name" does on the server).
const char kEveryColumnListing[] =
    "SELECT upper(c.relname::text COLLATE \"default\"), a.attname, NULL FROM pg_catalog.pg_attribute a "
    "JOIN pg_catalog.pg_class c ON c.oid = a.attrelid WHERE a.attnum > 0 AND NOT a.attisdropped "
    "UNION ALL SELECT upper(t.name), NULL, t.name FROM unnest($1::text[]) AS t(name)";
// The keys of names asked for after the columns were read.
const char kUpperNames[] = "SELECT upper(t.name), NULL, t.name FROM unnest($1::text[]) AS t(name)";

} // namespace

PgConnection::PgConnection() = default;

QString PgConnection::passwordUsed() const
{
    if (!conn_ || !PQconnectionUsedPassword(conn_.get()))
        return {};
    return QString::fromUtf8(PQpass(conn_.get()));
}

PgConnection::Target PgConnection::connectedTo() const
{
    if (!conn_)
        return {hostName_, port_, databaseName_, userName_};
    PGconn* conn = conn_.get();
    return {QString::fromUtf8(PQhost(conn)), QString::fromUtf8(PQport(conn)), QString::fromUtf8(PQdb(conn)),
            QString::fromUtf8(PQuser(conn))};
}

QString PgConnection::optionInForce(const char* keyword) const
{
    if (!conn_)
        return {};
    // Looked up here, libpq got one entry per address: the lists in force are the ones before that.
    if (lookedUp_) {
        const char* const lists[] = {"host", "hostaddr", "port"};
        for (std::size_t i = 0; i < targetsInForce_.size(); ++i)
            if (qstrcmp(keyword, lists[i]) == 0)
                return targetsInForce_[i];
    }
    return QString::fromUtf8(OptionInForce(conn_.get(), keyword));
}

PgConnection::~PgConnection()
{
    close();
}

// Looks the host names up and connects, the window's events running meanwhile; the connection is made
// but not yet taken into use.
PgConnHandle PgConnection::connectWaiting()
{
    const QByteArray host = hostName_.toUtf8(), db = databaseName_.toUtf8(), user = userName_.toUtf8(),
                     password = password_.toUtf8(), port = port_.toUtf8();
    const bool ownTimeout = qEnvironmentVariableIsEmpty("PGCONNECT_TIMEOUT");
    const QByteArray timeout = ownTimeout ? QByteArray(kDefaultConnectTimeout) : qgetenv("PGCONNECT_TIMEOUT");

    // Stop and Escape reach cancel() while the window waits: the attempt is abandoned.
    RunningStatement waiting(*this, false);
    connecting_ = true;
    connectStopped_ = false;
    const auto attemptOver = qScopeGuard([this] { connecting_ = false; });
    const ConnectTargets inForce = ConnectTargetsInForce(host, port);
    const HostLookupResult lookup =
        LookUpHosts(inForce, ConnectDeadline(timeout), [this] { return connectStopped_; });
    switch (lookup.end) {
    case HostLookupResult::End::Stopped:
        throw DbError(QString::fromLatin1(kConnectStopped));
    case HostLookupResult::End::TimedOut:
        throw DbError(lookup.failures);
    case HostLookupResult::End::Found:
        break;
    }
    if (!lookup.targets && !lookup.failures.isEmpty())
        throw DbError(lookup.failures);

    // Each value travels as its own keyword/value pair, so no field can smuggle in another parameter.
    std::vector<const char*> keywords, values;
    auto add = [&](const char* keyword, const char* value) {
        keywords.push_back(keyword);
        values.push_back(value);
    };
    const std::pair<const char*, const QByteArray*> fields[] = {
        {"host", &host}, {"port", &port}, {"dbname", &db}, {"user", &user}, {"password", &password}};
    for (const auto& [keyword, value] : fields)
        if (!value->isEmpty() && !(lookup.targets && (value == &host || value == &port)))
            add(keyword, value->constData());
    if (lookup.targets) {
        add("host", lookup.targets->host.constData());
        add("hostaddr", lookup.targets->hostaddr.constData());
        add("port", lookup.targets->port.constData());
    }
    add("client_encoding", "UTF8");
    add("fallback_application_name", "Tovalin");
    if (ownTimeout)
        add("connect_timeout", kDefaultConnectTimeout);
    // A server that vanished while a statement runs is noticed within about a minute.
    add("keepalives", "1");
    add("keepalives_idle", "30");
    add("keepalives_interval", "10");
    add("keepalives_count", "3");
    add(nullptr, nullptr);

    PgConnHandle conn(PQconnectStartParams(keywords.data(), values.data(), 0));
    if (!conn)
        throw DbError(QStringLiteral("out of memory"));
    // The names that found no address come first, as libpq tells them before it tries the next host.
    auto withFailures = [&](const QString& text) {
        return lookup.failures.isEmpty() ? text : lookup.failures + QLatin1Char('\n') + text;
    };
    const QDeadlineTimer deadline = ConnectDeadline(OptionInForce(conn.get(), "connect_timeout"));
    PostgresPollingStatusType polling = PGRES_POLLING_WRITING;
    while (PQstatus(conn.get()) != CONNECTION_BAD && polling != PGRES_POLLING_OK &&
           polling != PGRES_POLLING_FAILED) {
        // The socket may change from one step to the next (another address, a second try).
        const SocketReady ready = WaitForSocket(
            PQsocket(conn.get()), polling == PGRES_POLLING_READING ? SocketWaitFor::Read : SocketWaitFor::Write,
            deadline, [this] { return connectStopped_; });
        if (ready == SocketReady::Stopped)
            throw DbError(QString::fromLatin1(kConnectStopped));
        if (ready == SocketReady::TimedOut)
            // libpq has already written which server it was trying; its own wait ends just so.
            throw DbError(
                withFailures(MessageText(PQerrorMessage(conn.get())) + QStringLiteral("timeout expired")));
        polling = PQconnectPoll(conn.get());
    }
    if (PQstatus(conn.get()) != CONNECTION_OK)
        throw DbError(withFailures(MessageText(PQerrorMessage(conn.get()))));
    lookedUp_ = lookup.targets.has_value();
    if (lookedUp_)
        targetsInForce_ = {QString::fromUtf8(inForce.host), QString::fromUtf8(inForce.hostaddr),
                           QString::fromUtf8(inForce.port)};
    return conn;
}

void PgConnection::open()
{
    close();
    noteSchemaMayHaveChanged();
    PgConnHandle conn = connectWaiting();
    PQsetNoticeProcessor(conn.get(), IgnoreNotice, nullptr);
    if (PQsetnonblocking(conn.get(), 1) != 0)
        throw DbError(MessageText(PQerrorMessage(conn.get())));
    conn_ = std::move(conn);
    transaction_.end();
    // A database in SQL_ASCII holds any bytes, and the server refuses to send one that is no UTF-8
    // ("invalid byte sequence for encoding "UTF8""), which would make its tables unreadable. There the
    // bytes come as they are stored: a text shows the replacement character for each byte that is no
    // UTF-8, and an export writes the stored bytes unchanged.
    if (qstrcmp(PQparameterStatus(conn_.get(), "server_encoding"), "SQL_ASCII") == 0)
        executeRaw(QStringLiteral("SET client_encoding TO 'SQL_ASCII'"));
}

void PgConnection::close()
{
    noteSchemaMayHaveChanged();
    // The running statement's own loop still reads from the link; it closes nothing under it.
    if (busy_)
        return;
    Q_EMIT closing();
    if (conn_ && transaction_.begun_ && PQstatus(conn_.get()) == CONNECTION_OK) {
        try {
            exchange(QStringLiteral("ROLLBACK"), Protocol::Simple);
        } catch (const DbError&) {
            // Closing goes on: the server discards the transaction with the session anyway.
        }
    }
    conn_.reset();
    transaction_.end();
}

bool PgConnection::cancel()
{
    if (connecting_) {
        connectStopped_ = true;
        return true;
    }
    if (!busy_ || !conn_)
        return false;
    if (cancelling_ && !cancelling_->finished()) {
        // Shutting the link down wakes the statement's wait, which then finds the connection gone.
        abandoned_ = true;
        ::shutdown(PQsocket(conn_.get()), SHUT_RDWR);
        return true;
    }
    cancelRequested_ = true;
    cancelling_ = std::make_unique<CancelRequest>(conn_.get());
    return true;
}

void PgConnection::requireOpen() const
{
    if (!conn_)
        throw DbError(QStringLiteral("no connection to the server"));
}

void PgConnection::requireIdle() const
{
    requireOpen();
    if (busy_)
        throw DbError(QString::fromLatin1(kStillRunning));
}

void PgConnection::dropConnection()
{
    Q_EMIT closing();
    conn_.reset();
    const bool begun = transaction_.begun_;
    transaction_.end();
    if (begun && transaction_.ended)
        transaction_.ended(PgTransaction::Fate::RolledBack); // the server discards it with the session
}

void PgConnection::loseConnection(const QString& reason)
{
    dropConnection();
    if (watch_.lost)
        watch_.lost();
    throw DbError(reason.isEmpty() ? QString::fromLatin1(kConnectionLost)
                                   : QString::fromLatin1(kConnectionLost) + QLatin1Char('\n') + reason);
}

void PgConnection::afterStatement(const char* lastTag)
{
    const PGTransactionStatusType status = PQtransactionStatus(conn_.get());
    const bool open = status == PQTRANS_INTRANS || status == PQTRANS_INERROR;
    lastEndedTransaction_ = false;
    if (open) {
        transaction_.active_ = transaction_.begun_ = true;
    } else if (transaction_.begun_) {
        // The text itself ended the transaction (COMMIT, ROLLBACK, END).
        transaction_.end();
        lastEndedTransaction_ = true;
        if (transaction_.ended)
            transaction_.ended(lastTag && qstrcmp(lastTag, "ROLLBACK") == 0 ? PgTransaction::Fate::RolledBack
                                                                           : PgTransaction::Fate::Committed);
    }
    // Otherwise a text ran outside any transaction while the retained one waits for its BEGIN.
}

StatementOutcome PgConnection::exchange(const QString& sql, Protocol protocol,
                                        const QByteArrayList& parameters, RowSink* sink)
{
    requireIdle();
    PGconn* conn = conn_.get();
    const QByteArray text = sql.toUtf8();
    RunningStatement running(*this, true);
    int sent = 0;
    if (protocol == Protocol::Simple) {
        sent = PQsendQuery(conn, text.constData());
    } else {
        std::vector<const char*> values;
        values.reserve(parameters.size());
        for (const QByteArray& value : parameters)
            values.push_back(value.constData());
        sent = PQsendQueryParams(conn, text.constData(), int(values.size()), nullptr,
                                 values.empty() ? nullptr : values.data(), nullptr, nullptr, 0);
    }
    if (!sent) {
        if (PQstatus(conn) == CONNECTION_BAD)
            loseConnection(MessageText(PQerrorMessage(conn)));
        throw DbError(MessageText(PQerrorMessage(conn)));
    }
    if (sink)
        PQsetSingleRowMode(conn);

    ResultCollector collector(conn, sink);
    // A server that closed the link: the connection counts as closed from now on. Its own last words
    // (a FATAL message) say best why.
    if (!collector.flush() || !collector.collect() || PQstatus(conn) == CONNECTION_BAD)
        loseConnection(abandoned_                  ? QString::fromLatin1(kGivenUp)
                       : collector.error.isEmpty() ? MessageText(PQerrorMessage(conn))
                                                   : collector.error);
    if (cancelling_) {
        WaitUntil([this] { return cancelling_->finished() || abandoned_; });
        if (abandoned_)
            loseConnection(QString::fromLatin1(kGivenUp));
    }
    afterStatement(collector.answer ? PQcmdStatus(collector.answer.get()) : nullptr);

    StatementOutcome outcome;
    outcome.endedTransaction = lastEndedTransaction_;
    if (!collector.error.isEmpty())
        throw DbError(collector.error, cancelRequested_ && collector.sqlState == QLatin1String(kQueryCanceled),
                      collector.statementPosition, collector.sqlState);
    outcome.result = std::move(collector.answer);
    if (outcome.result)
        outcome.commandTag = QString::fromUtf8(PQcmdStatus(outcome.result.get()));
    return outcome;
}

StatementOutcome PgConnection::stream(const QString& sql, Protocol protocol, RowSink& sink)
{
    beginWhenInactive();
    return exchange(sql, protocol, {}, &sink);
}

// BEGIN, COMMIT, ROLLBACK and the savepoint texts are constants of one statement each, so they keep the
// simple protocol, which costs one message instead of five.
StatementOutcome PgConnection::executeRaw(const QString& sql)
{
    return exchange(sql, Protocol::Simple);
}

void PgConnection::beginWhenInactive()
{
    requireOpen();
    if (!transaction_.begun_)
        transaction_.startTransaction();
}

StatementOutcome PgConnection::execute(const QString& sql)
{
    beginWhenInactive();
    return exchange(sql, Protocol::Simple);
}

StatementOutcome PgConnection::executeSingle(const QString& sql)
{
    beginWhenInactive();
    return exchange(sql, Protocol::Extended);
}

bool PgConnection::standardConformingStrings() const
{
    // Every server since 8.1 reports the setting at connection start and again whenever it changes.
    const char* value = conn_ ? PQparameterStatus(conn_.get(), "standard_conforming_strings") : nullptr;
    return !value || qstrcmp(value, "off") != 0;
}

QuoteStyle PgConnection::quoteStyle() const
{
    return standardConformingStrings() ? QuoteStyle::Standard : QuoteStyle::BackslashEscapes;
}

void PgConnection::runInSavepoint(const std::function<void()>& work)
{
    runUnderSavepoint(QStringLiteral("tovalin_lookup"), AfterSavepoint::KeepWork, work);
}

void PgConnection::runUndone(const std::function<void()>& work)
{
    requireOpen();
    const bool begunBefore = transaction_.begun_, activeBefore = transaction_.active_;
    // A transaction begun for this alone ends with it, so that a session that only looked is not left
    // idle in a transaction (where idle_in_transaction_session_timeout would end it).
    auto endOwnTransaction = [&] {
        if (begunBefore || !connected() || !transaction_.begun_)
            return;
        executeRaw(QStringLiteral("ROLLBACK"));
        if (activeBefore)
            transaction_.retain();
        else
            transaction_.end();
    };
    try {
        runUnderSavepoint(QStringLiteral("tovalin_undone"), AfterSavepoint::UndoWork, work);
    } catch (const DbError&) {
        try {
            endOwnTransaction();
        } catch (const DbError&) {
            // The original failure is the one worth reporting.
        }
        throw;
    }
    endOwnTransaction();
}

void PgConnection::runUnderSavepoint(const QString& name, AfterSavepoint after, const std::function<void()>& work)
{
    beginWhenInactive();
    executeRaw(QStringLiteral("SAVEPOINT ") + name);
    const QString rollbackTo = QStringLiteral("ROLLBACK TO SAVEPOINT ") + name;
    const QString release = QStringLiteral("RELEASE SAVEPOINT ") + name;
    try {
        work();
    } catch (const DbError&) {
        if (connected() && transaction_.active_) {
            try {
                executeRaw(rollbackTo);
                executeRaw(release);
            } catch (const DbError&) {
                // The original failure is the one worth reporting.
            }
        }
        throw;
    }
    if (after == AfterSavepoint::UndoWork)
        executeRaw(rollbackTo);
    executeRaw(release);
}

QStringList PgConnection::singleColumn(const QString& sql)
{
    const StatementOutcome outcome = executeSingle(sql);
    QStringList names;
    const PGresult* result = outcome.result.get();
    const int rows = result ? PQntuples(result) : 0;
    names.reserve(rows);
    for (int row = 0; row < rows; ++row)
        names.append(TrimBlanks(QString::fromUtf8(PQgetvalue(result, row, 0))));
    return names;
}

QStringList PgConnection::tableNames()
{
    QStringList names;
    for (const ListedTable& table : tableList())
        names.append(table.listed);
    return names;
}

std::vector<ListedTable> PgConnection::tableList()
{
    return listedTables(executeSingle(tableListing()).result.get());
}

QString PgConnection::tableListing()
{
    return QString::fromLatin1(kTableNamesListing);
}

std::vector<ListedTable> PgConnection::listedTables(const PGresult* result)
{
    const int rows = result ? PQntuples(result) : 0;
    std::vector<ListedTable> tables;
    tables.reserve(rows);
    for (int row = 0; row < rows; ++row) {
        const QString name = QString::fromUtf8(PQgetvalue(result, row, 0));
        tables.push_back({QString::fromUtf8(PQgetvalue(result, row, 1)), name, TrimBlanks(name)});
    }
    return tables;
}

QStringList PgConnection::columnNames(const QString& table)
{
    return singleColumn(QString::fromLatin1(kColumnNamesListing).arg(QuotedLiteral(table, quoteStyle())));
}

PgConnection::ColumnListing PgConnection::listColumns(const QStringList& names, bool columnsToo)
{
    ColumnListing listing;
    beginWhenInactive();
    // A bound parameter is never read as SQL, whatever the quoting settings of the session.
    const StatementOutcome outcome = exchange(QString::fromLatin1(columnsToo ? kEveryColumnListing : kUpperNames),
                                              Protocol::Extended, {TextArrayLiteral(names)});
    const PGresult* result = outcome.result.get();
    const int rows = result ? PQntuples(result) : 0;
    std::unordered_map<std::string, std::vector<std::string>> byKey;
    for (int row = 0; row < rows; ++row) {
        const std::string key(PQgetvalue(result, row, 0), std::size_t(PQgetlength(result, row, 0)));
        if (PQgetisnull(result, row, 1))
            // upper() of the server's own, so that the key is exactly what the single-table
            // listing compares.
            listing.upperNames.insert(QString::fromUtf8(PQgetvalue(result, row, 2)), QString::fromStdString(key));
        else
            byKey[key].emplace_back(PQgetvalue(result, row, 1), std::size_t(PQgetlength(result, row, 1)));
    }
    listing.byUpperName.reserve(qsizetype(byKey.size()));
    for (auto& [key, columns] : byKey) {
        std::sort(columns.begin(), columns.end());
        QStringList& listed = listing.byUpperName[QString::fromStdString(key)];
        listed.reserve(qsizetype(columns.size()));
        for (const std::string& name : columns)
            listed.append(TrimBlanks(QString::fromStdString(name)));
    }
    return listing;
}

void PgTransaction::startTransaction()
{
    connection_.executeRaw(QStringLiteral("BEGIN"));
}

PgTransaction::CommitResult PgTransaction::commitRetaining()
{
    if (!begun_)
        return CommitResult::Committed;
    const StatementOutcome outcome = connection_.executeRaw(QStringLiteral("COMMIT"));
    const bool rolledBack = outcome.commandTag == QLatin1String("ROLLBACK");
    if (rolledBack)
        connection_.noteSchemaMayHaveChanged();
    retain();
    return rolledBack ? CommitResult::RolledBack : CommitResult::Committed;
}

void PgTransaction::rollbackRetaining()
{
    if (!begun_)
        return;
    connection_.noteSchemaMayHaveChanged(); // a rollback may undo the session's own changes of the schema
    connection_.executeRaw(QStringLiteral("ROLLBACK"));
    retain();
}
