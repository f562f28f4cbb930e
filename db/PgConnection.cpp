#include "db/PgConnection.h"

#include "db/DbError.h"
#include "db/PgQuery.h"

#include <QHash>
#include <algorithm>

namespace {

// libpq ends its messages with a line break; the user is shown the text without it.
QString MessageText(const char* message)
{
    QString text = QString::fromUtf8(message ? message : "");
    while (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text;
}

// Notices (for example "there is already a transaction in progress") would otherwise go to stderr.
void IgnoreNotice(void*, const char*) {}

const char kCopyRefused[] = "COPY FROM STDIN is not supported here: this program sends no data to the server";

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

const char kColumnNamesListing[] =
    "SELECT a.attname FROM pg_catalog.pg_attribute a JOIN pg_catalog.pg_class c ON c.oid = a.attrelid "
    "WHERE upper(c.relname) = upper(%1) AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attname";

// The same listing for many names at once; rows come grouped by the requested name, each group in
// the order of the single-table listing.
const char kColumnNamesOfEach[] =
    "SELECT t.name, a.attname FROM unnest($1::text[]) AS t(name) "
    "JOIN pg_catalog.pg_class c ON upper(c.relname) = upper(t.name) "
    "JOIN pg_catalog.pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped "
    "ORDER BY t.name, a.attname";

} // namespace

PgConnection::PgConnection() = default;

PgConnection::~PgConnection()
{
    close();
}

void PgConnection::open()
{
    close();
    const QByteArray host = hostName_.toUtf8(), db = databaseName_.toUtf8(), user = userName_.toUtf8(),
                     password = password_.toUtf8();
    // Each value travels as its own keyword/value pair, so no field can smuggle in another parameter.
    std::vector<const char*> keywords, values;
    auto add = [&](const char* keyword, const QByteArray& value) {
        if (!value.isEmpty()) {
            keywords.push_back(keyword);
            values.push_back(value.constData());
        }
    };
    add("host", host);
    add("dbname", db);
    add("user", user);
    add("password", password);
    keywords.push_back("client_encoding");
    values.push_back("UTF8");
    keywords.push_back("fallback_application_name");
    values.push_back("Tovalin");
    keywords.push_back(nullptr);
    values.push_back(nullptr);

    PgConnHandle conn(PQconnectdbParams(keywords.data(), values.data(), 0));
    if (!conn)
        throw DbError(QStringLiteral("out of memory"));
    if (PQstatus(conn.get()) != CONNECTION_OK)
        throw DbError(MessageText(PQerrorMessage(conn.get())));
    PQsetNoticeProcessor(conn.get(), IgnoreNotice, nullptr);
    conn_ = std::move(conn);
    transaction_.active_ = false;
}

void PgConnection::close()
{
    for (PgQuery* query : std::vector<PgQuery*>(queries_))
        query->close();
    if (conn_ && transaction_.active_ && PQstatus(conn_.get()) == CONNECTION_OK)
        PQclear(PQexec(conn_.get(), "ROLLBACK"));
    conn_.reset();
    transaction_.active_ = false;
}

void PgConnection::requireOpen() const
{
    if (!conn_)
        throw DbError(QStringLiteral("no connection to the server"));
}

void PgConnection::dropConnection()
{
    for (PgQuery* query : std::vector<PgQuery*>(queries_))
        query->close();
    conn_.reset();
    transaction_.active_ = false;
}

void PgConnection::failWithConnectionMessage()
{
    const QString message = MessageText(PQerrorMessage(conn_.get()));
    dropConnection();
    throw DbError(message);
}

void PgConnection::afterStatement()
{
    const bool wasActive = transaction_.active_;
    const PGTransactionStatusType status = PQtransactionStatus(conn_.get());
    transaction_.active_ = status == PQTRANS_INTRANS || status == PQTRANS_INERROR;
    lastEndedTransaction_ = wasActive && !transaction_.active_;
}

StatementOutcome PgConnection::exchange(const QString& sql, Protocol protocol,
                                        const QByteArrayList& parameters)
{
    requireOpen();
    PGconn* conn = conn_.get();
    const QByteArray text = sql.toUtf8();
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
            failWithConnectionMessage();
        throw DbError(MessageText(PQerrorMessage(conn)));
    }

    StatementOutcome outcome;
    QString error;
    // Collect every result of the text: the last one is the answer, the first error wins, and a COPY
    // is always brought to its end so that the connection never stays in a copy state. libpq ends a
    // COPY begun by the extended protocol with the Sync that protocol needs, so both protocols end here.
    while (PGresult* raw = PQgetResult(conn)) {
        PgResultHandle result = AdoptResult(raw);
        switch (PQresultStatus(raw)) {
        case PGRES_COPY_IN:
            PQputCopyEnd(conn, kCopyRefused);
            break;
        case PGRES_COPY_OUT: {
            char* buffer = nullptr;
            while (PQgetCopyData(conn, &buffer, 0) > 0)
                PQfreemem(buffer);
            break;
        }
        case PGRES_COPY_BOTH:
            // Only replication connections enter this state; such a connection is of no use here.
            failWithConnectionMessage();
        case PGRES_BAD_RESPONSE:
        case PGRES_NONFATAL_ERROR:
        case PGRES_FATAL_ERROR:
            if (error.isEmpty())
                error = MessageText(PQresultErrorMessage(raw));
            break;
        default:
            outcome.result = std::move(result);
            break;
        }
    }

    // A server that closed the link: the connection counts as closed from now on.
    if (PQstatus(conn) == CONNECTION_BAD) {
        if (error.isEmpty())
            failWithConnectionMessage();
        dropConnection();
        throw DbError(error);
    }
    afterStatement();
    outcome.endedTransaction = lastEndedTransaction_;
    if (!error.isEmpty())
        throw DbError(error);
    if (outcome.result)
        outcome.commandTag = QString::fromUtf8(PQcmdStatus(outcome.result.get()));
    return outcome;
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
    if (!transaction_.active_)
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
    beginWhenInactive();
    executeRaw(QStringLiteral("SAVEPOINT tovalin_lookup"));
    try {
        work();
    } catch (const DbError&) {
        if (connected() && transaction_.active_) {
            try {
                executeRaw(QStringLiteral("ROLLBACK TO SAVEPOINT tovalin_lookup"));
                executeRaw(QStringLiteral("RELEASE SAVEPOINT tovalin_lookup"));
            } catch (const DbError&) {
                // The original failure is the one worth reporting.
            }
        }
        throw;
    }
    executeRaw(QStringLiteral("RELEASE SAVEPOINT tovalin_lookup"));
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
    const StatementOutcome outcome = executeSingle(QString::fromLatin1(kTableNamesListing));
    const PGresult* result = outcome.result.get();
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

std::vector<QStringList> PgConnection::columnNamesOfEach(const QStringList& tables)
{
    std::vector<QStringList> columns(tables.size());
    if (tables.isEmpty())
        return columns;
    beginWhenInactive();

    QStringList distinct;
    QHash<QString, qsizetype> seen;
    for (const QString& table : tables) {
        if (!seen.contains(table)) {
            seen.insert(table, distinct.size());
            distinct.append(table);
        }
    }
    // A bound parameter is never read as SQL, whatever the quoting settings of the session.
    const StatementOutcome outcome =
        exchange(QString::fromLatin1(kColumnNamesOfEach), Protocol::Extended, {TextArrayLiteral(distinct)});
    const PGresult* result = outcome.result.get();
    std::vector<QStringList> byDistinct(distinct.size());
    const int rows = result ? PQntuples(result) : 0;
    for (int row = 0; row < rows; ++row) {
        const QString name = QString::fromUtf8(PQgetvalue(result, row, 0));
        byDistinct[seen.value(name)].append(TrimBlanks(QString::fromUtf8(PQgetvalue(result, row, 1))));
    }
    for (qsizetype i = 0; i < tables.size(); ++i)
        columns[i] = byDistinct[seen.value(tables[i])];
    return columns;
}

void PgConnection::attach(PgQuery* query)
{
    queries_.push_back(query);
}

void PgConnection::detach(PgQuery* query)
{
    queries_.erase(std::remove(queries_.begin(), queries_.end(), query), queries_.end());
}

void PgTransaction::startTransaction()
{
    connection_.executeRaw(QStringLiteral("BEGIN"));
}

PgTransaction::CommitResult PgTransaction::commitRetaining()
{
    if (!active_)
        return CommitResult::Committed;
    const StatementOutcome outcome = connection_.executeRaw(QStringLiteral("COMMIT"));
    const bool rolledBack = outcome.commandTag == QLatin1String("ROLLBACK");
    startTransaction();
    return rolledBack ? CommitResult::RolledBack : CommitResult::Committed;
}

void PgTransaction::rollbackRetaining()
{
    if (!active_)
        return;
    connection_.executeRaw(QStringLiteral("ROLLBACK"));
    startTransaction();
}
