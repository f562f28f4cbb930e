/*
 * Keeps the SQL statements a user ran in an SQLite file with a full-text index, together with
 * their outcome and the fate of their transaction. Calls on QueryHistory post work to
 * HistoryWriter, whose thread runs it in the order posted, while searches read through a second,
 * read-only connection on the caller's side. A write the database cannot take stays at the head of
 * the writer's backlog and is retried, so a fate lands after the statements it covers. The
 * writer's problems come back through reportProblem(), where a mutex guards the text. The writer's
 * thread must be started before anything waits on it.
 */
#include "workbench/QueryHistory.h"

#include "common/StateFolder.h"
#include "workbench/EditorJournal.h"
#include "workbench/SecretText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QTimer>
#include <QVariant>

#include <algorithm>
#include <optional>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const char kFileName[] = "history.sqlite";
// The presence of this file in the history's folder turns keeping off; its content is not read.
const char kOffMark[] = "history-off";
// The outcome of a statement whose program ended while it ran.
const char kDidNotFinish[] = "did not finish";
// What the writer holds back while the database cannot take it, at most.
constexpr int kBacklogLimit = 10000;
// How long a statement waits for a lock that another program holds before the write is given up
// (and kept for a later try).
constexpr int kBusyTimeoutMs = 3000;

// entry_text indexes the text held in entry without a copy of its own, so the triggers must pass
// on every insert and delete, and a delete must hand over the old text for its words to be found
// and removed. The updates here change only duration, outcome, failed and fate; one that changed
// the statement would need a trigger too.
const char* const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS entry ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT, instance TEXT NOT NULL, started INTEGER NOT NULL,"
    " duration INTEGER NOT NULL, server TEXT, database TEXT, user_name TEXT, statement TEXT NOT NULL,"
    " cut INTEGER NOT NULL DEFAULT 0, outcome TEXT, failed INTEGER NOT NULL DEFAULT 0,"
    " fate INTEGER NOT NULL DEFAULT 0)",
    "CREATE INDEX IF NOT EXISTS entry_pending ON entry(fate, instance) WHERE fate = 0",
    "CREATE VIRTUAL TABLE IF NOT EXISTS entry_text USING fts5(statement, content='entry', content_rowid='id')",
    "CREATE TRIGGER IF NOT EXISTS entry_added AFTER INSERT ON entry BEGIN"
    " INSERT INTO entry_text(rowid, statement) VALUES (new.id, new.statement); END",
    "CREATE TRIGGER IF NOT EXISTS entry_removed AFTER DELETE ON entry BEGIN"
    " INSERT INTO entry_text(entry_text, rowid, statement) VALUES ('delete', old.id, old.statement); END",
};

// The words of a search as the full-text index's query: each a quoted phrase (so that no word is read
// as an operator), matching also as the start of a longer word.
QString MatchExpression(const QString& words)
{
    // For example, the search sel "a becomes "sel"* """a"*: quotes inside a word are doubled, and
    // the blank between two phrases makes both required. A search of blanks alone gives an empty
    // expression, which search() handles without the index.
    QStringList terms;
    for (const QString& word : words.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
        QString term = word;
        term.replace(QLatin1Char('"'), QLatin1String("\"\""));
        terms.append(QLatin1Char('"') + term + QStringLiteral("\"*"));
    }
    return terms.join(QLatin1Char(' '));
}

bool Damaged(const QSqlError& error)
{
    // SQLite's message text decides here. A true answer makes open() move the file aside, so a
    // passing trouble such as a lock must not match.
    const QString text = error.databaseText() + error.driverText();
    return text.contains(QLatin1String("not a database")) || text.contains(QLatin1String("malformed")) ||
           text.contains(QLatin1String("corrupt"));
}

bool Locked(const QSqlError& error)
{
    const QString text = error.databaseText();
    return text.contains(QLatin1String("locked")) || text.contains(QLatin1String("busy"));
}

// Reads by position, so the order must stay that of kColumns.
HistoryEntry EntryOf(const QSqlQuery& q)
{
    HistoryEntry e;
    e.id = q.value(0).toLongLong();
    e.startedMs = q.value(1).toLongLong();
    e.durationMs = q.value(2).toLongLong();
    e.server = q.value(3).toString();
    e.database = q.value(4).toString();
    e.user = q.value(5).toString();
    e.statement = q.value(6).toString();
    e.cut = q.value(7).toBool();
    e.outcome = q.value(8).toString();
    e.failed = q.value(9).toBool();
    e.fate = StatementFate(q.value(10).toInt());
    return e;
}

// A list needs only the start of a statement, so 400 characters are fetched for each row;
// statementOf() reads the whole stored text. EntryOf() relies on this order.
const char kColumns[] =
    "e.id, e.started, e.duration, e.server, e.database, e.user_name, substr(e.statement, 1, 400), e.cut,"
    " e.outcome, e.failed, e.fate";
} // namespace

QString FateText(StatementFate fate)
{
    switch (fate) {
    case StatementFate::Pending:
        return QStringLiteral("pending");
    case StatementFate::Committed:
        return QStringLiteral("committed");
    case StatementFate::RolledBack:
        return QStringLiteral("rolled back");
    case StatementFate::Unknown:
        return QStringLiteral("unknown");
    }
    // Reached for a number from the database that matches no fate, since EntryOf() casts without a
    // check.
    return {};
}

// Lives on the history's thread and owns the connection that writes.
class HistoryWriter final : public QObject {
public:
    explicit HistoryWriter(QueryHistory& history) : history_(history) {}

    void start()
    {
        // Created here and not in the constructor, because start() runs on the writer's thread:
        // the timer must fire there, and a Qt database connection may only be used by the thread
        // that made it.
        retry_ = new QTimer(this);
        retry_->setInterval(5000);
        QObject::connect(retry_, &QTimer::timeout, this, [this] { catchUp(); });
        open();
    }

    void stop()
    {
        {
            // The inner block ends the handle's life before removeDatabase(), which complains
            // about a connection still in use while a handle to it exists.
            QSqlDatabase db = QSqlDatabase::database(name_, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name_);
    }

    // False when keeping is off.
    bool append(HistoryEntry entry)
    {
        // Looked up for each statement rather than remembered, so a mark set or removed on disk
        // counts from the next one.
        if (QFileInfo::exists(history_.folder_ + QLatin1Char('/') + QLatin1String(kOffMark)))
            return false;
        // Done before the task is queued, so the backlog as well as the table holds the processed
        // text.
        entry.statement = RedactPasswords(CutLongStatement(entry.statement, entry.cut));
        // With 10000 tasks waiting, the oldest goes to make room for the new one.
        if (backlog_.size() >= kBacklogLimit)
            backlog_.removeFirst();
        backlog_.append(Task{std::move(entry), {}});
        catchUp();
        return true;
    }

    void begin(HistoryEntry entry)
    {
        // A negative duration marks a statement still running. finish(), catchUp() and
        // settleTheGone() recognise it by that.
        entry.durationMs = -1;
        entry.outcome.clear();
        // Must come before append(), which may store the entry at once and set the new row.
        // Without the reset, an insert that has to wait would leave the previous statement's row
        // here, and the outcome could go to that one.
        runningRow_.reset();
        begun_ = append(std::move(entry));
    }

    // The statement begun last has ended: its entry, or its insert if that still waits, takes the outcome.
    void finish(HistoryEntry entry)
    {
        if (!std::exchange(begun_, false)) { // nothing was kept at its start (keeping was off)
            append(std::move(entry));
            return;
        }
        if (QFileInfo::exists(history_.folder_ + QLatin1Char('/') + QLatin1String(kOffMark)))
            return;
        entry.statement = RedactPasswords(CutLongStatement(entry.statement, entry.cut));
        // Searched from the newest back for an insert still marked as running. If found, the
        // finished entry takes its place and a single insert stores everything; if the insert has
        // already been done, a task that updates its row is queued instead.
        const auto waiting = std::find_if(backlog_.rbegin(), backlog_.rend(), [](const Task& t) {
            return !t.fate && !t.completes && t.entry.durationMs < 0;
        });
        if (waiting != backlog_.rend())
            waiting->entry = std::move(entry);
        else if (runningRow_)
            backlog_.append(Task{std::move(entry), {}, *std::exchange(runningRow_, std::nullopt)});
        else // its insert was dropped from a full backlog
            backlog_.append(Task{std::move(entry), {}});
        catchUp();
    }

    void settle(StatementFate fate)
    {
        // Queued behind the inserts still waiting, so that they are in the table when the update
        // looks for pending rows.
        backlog_.append(Task{{}, fate});
        catchUp();
    }

    bool run(const QString& sql, const QVariantList& values = {}, qint64* inserted = nullptr)
    {
        // False means the database could not be opened or the statement failed; in the second case
        // failed() has reported it. Values are bound in the order of the question marks.
        if (!ready() )
            return false;
        QSqlQuery q(QSqlDatabase::database(name_, false));
        q.prepare(sql);
        for (const QVariant& v : values)
            q.addBindValue(v);
        if (q.exec()) {
            if (inserted)
                *inserted = q.lastInsertId().toLongLong();
            return true;
        }
        failed(q.lastError());
        return false;
    }

    void trim()
    {
        // Keeps the newest kept_ rows. With kept_ 3 and ids 1 to 5, skipping three from the top
        // gives id 2, so 1 and 2 go and 3, 4 and 5 stay. With no more than kept_ rows the subquery
        // yields NULL, the comparison is never true and nothing is deleted.
        run(QStringLiteral("DELETE FROM entry WHERE id <= (SELECT id FROM entry ORDER BY id DESC LIMIT 1 OFFSET ?)"),
            {history_.kept_});
    }

    bool usable() const { return open_; }

private:
    // One step of the backlog. catchUp() looks at fate first, then at completes, and otherwise
    // inserts the entry. Zero can stand for no row because the table's automatic ids start at 1.
    struct Task {
        HistoryEntry entry;
        std::optional<StatementFate> fate; // a fate pass instead of an entry
        qint64 completes = 0;              // the entry of a statement begun: its row, to be given the outcome
    };

    bool ready()
    {
        // A failed opening is tried again on each call, so the writer recovers once a lock is
        // gone.
        if (!open_)
            open();
        return open_;
    }

    void open()
    {
        name_ = QStringLiteral("history-writer-%1").arg(quintptr(this));
        const QString path = history_.path_;
        // Two rounds: if the first finds the file damaged, it is moved aside and the second starts
        // with a new one. The connection is removed in between so that its name can be used again.
        for (int attempt = 0; attempt < 2 && !open_; ++attempt) {
            QString reason;
            if (!tryOpen(path, reason)) {
                {
                    QSqlDatabase db = QSqlDatabase::database(name_, false);
                    db.close();
                }
                QSqlDatabase::removeDatabase(name_);
                if (reason.isEmpty())
                    return; // locked or unwritable: said already, tried again later
                const QString aside =
                    path + QStringLiteral(".damaged-") +
                    QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
                QFile::rename(path, aside);
                // The side files belong to the damaged database. They move along under matching
                // names, so that the new file does not meet an old write-ahead log.
                for (const char* suffix : {"-wal", "-shm"})
                    QFile::rename(path + QLatin1String(suffix), aside + QLatin1String(suffix));
                history_.reportProblem(
                    QStringLiteral("The history file was damaged (%1). It was moved aside as %2 and a new "
                                   "history was started.")
                        .arg(reason, QFileInfo(aside).fileName()));
            }
        }
        if (!open_)
            return;
        // Both go through run(), which calls ready(); as open_ is already true, that does not lead
        // back into open().
        settleTheGone();
        trim();
        retry_->stop();
    }

    // False with a reason when the file is damaged, false without one when it cannot be used now.
    bool tryOpen(const QString& path, QString& damage)
    {
        // Made before SQLite gets to it, which would otherwise create the file with its own
        // default permissions. SQLite takes an empty file as a new database.
        if (!QFileInfo::exists(path)) {
            const int fd = CreatePrivateFile(path);
            if (fd >= 0)
                ::close(fd);
        }
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
        if (!db.open()) {
            if (Damaged(db.lastError()))
                damage = db.lastError().databaseText();
            else
                failed(db.lastError());
            return false;
        }
        QSqlQuery q(db);
        // Sorts a failure into the two kinds open() tells apart: damage fills the reason, while
        // anything else is reported at once and leaves it empty.
        const auto check = [&](const QString& sql) {
            if (q.exec(sql))
                return true;
            if (Damaged(q.lastError()))
                damage = q.lastError().databaseText();
            else
                failed(q.lastError());
            return false;
        };
        // WAL lets the reader go on while the writer writes. quick_check has to come last, because
        // its first row is read from the same query just below.
        if (!check(QStringLiteral("PRAGMA journal_mode=WAL")) || !check(QStringLiteral("PRAGMA synchronous=NORMAL")) ||
            !check(QStringLiteral("PRAGMA quick_check")))
            return false;
        // A check that ran may still have found damage: it answers with the single row "ok" or
        // with descriptions of what is wrong.
        if (q.next() && q.value(0).toString() != QLatin1String("ok")) {
            damage = q.value(0).toString();
            return false;
        }
        q.finish();
        for (const char* statement : kSchema)
            if (!check(QString::fromLatin1(statement)))
                return false;
        // After the schema has been written, so that the side files made by then are covered too.
        // 0600 lets only the owner read and write.
        for (const char* suffix : {"", "-wal", "-shm"})
            ::chmod(QFile::encodeName(path + QLatin1String(suffix)).constData(), 0600);
        open_ = true;
        return true;
    }

    // Pending statements of instances that are gone can no longer learn their fate.
    void settleTheGone()
    {
        QSqlQuery q(QSqlDatabase::database(name_, false));
        if (!q.exec(QStringLiteral("SELECT DISTINCT instance FROM entry WHERE fate = 0")))
            return;
        // Names are gathered first and the query is ended before the updates, so no read is open
        // on the table while it changes.
        QStringList gone;
        while (q.next()) {
            const QString instance = q.value(0).toString();
            // This instance's own pending statements are left out, as settle() can still decide
            // them.
            if (instance != history_.instance_ && RunningInstance::Gone(history_.folder_, instance))
                gone.append(instance);
        }
        q.finish();
        for (const QString& instance : gone) {
            // The outcome has to be set first: the next update takes the rows out of fate 0, and
            // this condition would no longer find them.
            run(QStringLiteral("UPDATE entry SET outcome = ? WHERE duration < 0 AND fate = 0 AND instance = ?"),
                {QString::fromLatin1(kDidNotFinish), instance});
            run(QStringLiteral("UPDATE entry SET fate = 3 WHERE fate = 0 AND instance = ?"), {instance});
        }
        if (!gone.isEmpty())
            Q_EMIT history_.changed();
    }

    void catchUp()
    {
        if (backlog_.isEmpty())
            return;
        if (!ready()) {
            retry_->start();
            return;
        }
        QSqlDatabase db = QSqlDatabase::database(name_, false);
        while (!backlog_.isEmpty()) {
            // A task leaves the backlog only after it succeeded. On failure it stays first and the
            // timer runs this again 5 seconds later, which keeps the order of statements and
            // fates.
            const Task& task = backlog_.first();
            bool done = false;
            if (task.fate) {
                done = run(QStringLiteral("UPDATE entry SET fate = ? WHERE fate = 0 AND instance = ?"),
                           {int(*task.fate), history_.instance_});
            } else if (task.completes) {
                const HistoryEntry& e = task.entry;
                done = run(QStringLiteral("UPDATE entry SET duration = ?, outcome = ?, failed = ?, fate = ? WHERE id = ?"),
                           {e.durationMs, e.outcome, int(e.failed), int(e.fate), task.completes});
            } else {
                const HistoryEntry& e = task.entry;
                qint64 row = 0;
                done = run(QStringLiteral("INSERT INTO entry (instance, started, duration, server, database, "
                                          "user_name, statement, cut, outcome, failed, fate) VALUES "
                                          "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                           {history_.instance_, e.startedMs, e.durationMs, e.server, e.database, e.user,
                            e.statement, int(e.cut), e.outcome, int(e.failed), int(e.fate)},
                           &row);
                // Remembered for finish(), which needs the row to add the outcome. An entry that
                // was finished while waiting has a real duration and needs no second visit.
                if (done && e.durationMs < 0)
                    runningRow_ = row;
                // The 1000th, 2000th and so on insert of this run trims, so the table may exceed
                // kept_ between trims.
                if (done && ++appended_ % 1000 == 0)
                    trim();
            }
            if (!done) {
                retry_->start();
                return;
            }
            backlog_.removeFirst();
        }
        retry_->stop();
        // Empty text withdraws a former complaint, except for the notice about a damaged file.
        history_.reportProblem({});
        Q_EMIT history_.changed();
    }

    void failed(const QSqlError& error)
    {
        if (Locked(error))
            history_.reportProblem(QStringLiteral("The history is locked by another program, so statements "
                                                  "are not kept for now (%1). They are kept again once it is free.")
                                       .arg(error.databaseText()));
        else
            history_.reportProblem(QStringLiteral("The history cannot be written, so statements are not kept "
                                                  "for now (%1).")
                                       .arg(error.databaseText().isEmpty() ? error.text() : error.databaseText()));
    }

    // The writer uses the history's members through this reference, so it must not outlive it; the
    // destructor deletes it first.
    QueryHistory& history_;
    QString name_;
    bool open_ = false;
    // Oldest first; the order in which tasks are written.
    QList<Task> backlog_;
    std::optional<qint64> runningRow_; // the row of the statement begun, once stored
    bool begun_ = false;               // a statement begun (and kept) waits for its outcome
    QTimer* retry_ = nullptr;
    quint64 appended_ = 0;
};

QueryHistory::QueryHistory(const QString& folder, const QString& instance, int kept, QObject* parent, Start start)
    : QObject(parent), folder_(folder), instance_(instance),
      path_(folder + QLatin1Char('/') + QLatin1String(kFileName)), kept_(kept)
{
    thread_ = new QThread(this);
    thread_->setObjectName(QStringLiteral("history writer"));
    // Without a parent, since Qt does not move an object that has one to another thread. The
    // destructor therefore deletes it by hand.
    writer_ = new HistoryWriter(*this);
    writer_->moveToThread(thread_);
    // Posted before any other call, so the writer opens the database first also when its thread starts
    // later: what is posted to a thread that has not started waits for its event loop.
    QMetaObject::invokeMethod(writer_, [w = writer_] { w->start(); });
    if (start == Start::Now)
        this->start();
}

void QueryHistory::start()
{
    // Harmless to repeat. Calls that post work come through here, so a history built without
    // Start::Now gets its thread on first use.
    if (started_)
        return;
    started_ = true;
    thread_->start();
}

QueryHistory::~QueryHistory()
{
    // The blocking calls below wait for the writer's event loop and would never return if the
    // thread had not been started.
    start();
    // Runs after everything posted earlier, so each waiting call gets its turn before the
    // connection closes. Closing and deleting happen on the writer's own thread, to which its
    // timer and connection belong; only then may the thread quit.
    QMetaObject::invokeMethod(writer_, [w = writer_] { w->stop(); }, Qt::BlockingQueuedConnection);
    QMetaObject::invokeMethod(writer_, [w = writer_] { delete w; }, Qt::BlockingQueuedConnection);
    thread_->quit();
    thread_->wait();
    if (!readerName_.isEmpty()) {
        {
            QSqlDatabase db = QSqlDatabase::database(readerName_, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(readerName_);
    }
}

void QueryHistory::append(HistoryEntry entry)
{
    start();
    // The text as handed in links an end to its beginning, before the writer shortens or redacts
    // it. A statement with other text is stored as an entry of its own and leaves begun_ waiting.
    if (begun_ && *begun_ == entry.statement) {
        begun_.reset();
        QMetaObject::invokeMethod(writer_, [w = writer_, e = std::move(entry)]() mutable { w->finish(std::move(e)); });
        return;
    }
    QMetaObject::invokeMethod(writer_, [w = writer_, e = std::move(entry)]() mutable { w->append(std::move(e)); });
}

void QueryHistory::begin(HistoryEntry entry)
{
    start();
    begun_ = entry.statement;
    QMetaObject::invokeMethod(writer_, [w = writer_, e = std::move(entry)]() mutable { w->begin(std::move(e)); });
}

void QueryHistory::settle(StatementFate fate)
{
    start();
    QMetaObject::invokeMethod(writer_, [w = writer_, fate] { w->settle(fate); });
}

void QueryHistory::remove(const QList<qint64>& ids)
{
    start();
    // Posted as one task, so changed() comes once, after all ids have been tried.
    QMetaObject::invokeMethod(writer_, [this, ids] {
        for (qint64 id : ids)
            writer_->run(QStringLiteral("DELETE FROM entry WHERE id = ?"), {id});
        Q_EMIT changed();
    });
}

void QueryHistory::clear()
{
    start();
    QMetaObject::invokeMethod(writer_, [this] {
        writer_->run(QStringLiteral("DELETE FROM entry"));
        // Rebuilds the index from the entry table, which is empty once the delete has succeeded.
        writer_->run(QStringLiteral("INSERT INTO entry_text(entry_text) VALUES ('rebuild')"));
        Q_EMIT changed();
    });
}

void QueryHistory::setKeeping(bool on)
{
    start();
    // In the writer's order: what was appended before is kept, nothing after.
    QMetaObject::invokeMethod(
        writer_,
        [mark = folder_ + QLatin1Char('/') + QLatin1String(kOffMark), on] {
            if (on) {
                QFile::remove(mark);
            } else {
                const int fd = CreatePrivateFile(mark);
                if (fd >= 0)
                    ::close(fd);
            }
        },
        Qt::BlockingQueuedConnection);
}

bool QueryHistory::keeping() const
{
    return !QFileInfo::exists(folder_ + QLatin1Char('/') + QLatin1String(kOffMark));
}

void QueryHistory::flush()
{
    start();
    // An empty task that returns once all work posted before it has run. That work may still sit
    // in the backlog if the database could not take it.
    QMetaObject::invokeMethod(writer_, [] {}, Qt::BlockingQueuedConnection);
}

QString QueryHistory::problem() const
{
    // The writer's thread changes the text through reportProblem(), so even a read takes the lock.
    const std::lock_guard lock(mutex_);
    return problem_;
}

void QueryHistory::reportProblem(const QString& problem)
{
    bool tell = false;
    {
        const std::lock_guard lock(mutex_);
        // Worked out before problem_ changes: only the step from no problem to a problem is
        // announced. A lock met again every 5 seconds updates the text but signals once.
        tell = !problem.isEmpty() && problem_.isEmpty();
        // A damaged file moved aside stays worth saying after the new history works.
        if (!problem.isEmpty() || !problem_.contains(QLatin1String("damaged")))
            problem_ = problem;
    }
    // Outside the lock, so that a directly connected receiver can call problem() without waiting
    // for a mutex this thread holds.
    if (tell)
        Q_EMIT troubled(problem);
}

bool QueryHistory::openReader()
{
    if (!readerName_.isEmpty() && QSqlDatabase::database(readerName_, false).isOpen())
        return true;
    // The writer makes, mends or moves the file first.
    flush();
    if (!QFileInfo::exists(path_))
        return false;
    // The connection is registered once; if opening fails, a later call finds the name set and
    // only tries to open it again.
    if (readerName_.isEmpty()) {
        readerName_ = QStringLiteral("history-reader-%1").arg(quintptr(this));
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), readerName_);
        db.setDatabaseName(path_);
        // A reader waits little: the window must not hang on another program's lock.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=200;QSQLITE_OPEN_READONLY"));
    }
    return QSqlDatabase::database(readerName_, true).isOpen();
}

QList<HistoryEntry> QueryHistory::search(const QString& words, int limit, qint64 before)
{
    // Newest first. before is for paging: after a page ending at id 41, passing 41 gives ids 40
    // and below, while 0 starts at the newest. A failure gives an empty list, just as no match
    // does.
    QList<HistoryEntry> found;
    if (!openReader())
        return found;
    QSqlQuery q(QSqlDatabase::database(readerName_, false));
    const QString match = MatchExpression(words);
    const QString older = before > 0 ? QStringLiteral(" AND e.id < %1").arg(before) : QString();
    // With no words to match, the entry table is listed directly. The first arg() fills %1 and %2,
    // the second %3; the search words are bound as a value.
    if (match.isEmpty()) {
        q.prepare(QStringLiteral("SELECT %1 FROM entry e WHERE 1 = 1%2 ORDER BY e.id DESC LIMIT %3")
                      .arg(QLatin1String(kColumns), older)
                      .arg(limit));
    } else {
        q.prepare(QStringLiteral("SELECT %1 FROM entry_text t JOIN entry e ON e.id = t.rowid WHERE "
                                 "entry_text MATCH ?%2 ORDER BY t.rowid DESC LIMIT %3")
                      .arg(QLatin1String(kColumns), older)
                      .arg(limit));
        q.addBindValue(match);
    }
    if (!q.exec())
        return found;
    while (q.next())
        found.append(EntryOf(q));
    return found;
}

QString QueryHistory::statementOf(qint64 id)
{
    if (!openReader())
        return {};
    QSqlQuery q(QSqlDatabase::database(readerName_, false));
    q.prepare(QStringLiteral("SELECT statement FROM entry WHERE id = ?"));
    q.addBindValue(id);
    // Empty when the id no longer exists, for instance after a trim, and also when the query
    // fails.
    return q.exec() && q.next() ? q.value(0).toString() : QString();
}
