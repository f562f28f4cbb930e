#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <mutex>
#include <optional>

class QThread;
class HistoryWriter;

// What became of a statement's transaction. Pending while the transaction is open; Unknown when the
// program that ran it ended without telling (killed, crashed, a power cut).
enum class StatementFate { Pending = 0, Committed = 1, RolledBack = 2, Unknown = 3 };
QString FateText(StatementFate fate);

// One statement the user ran, as the history keeps it.
struct HistoryEntry {
    qint64 id = 0;
    QString statement; // a statement of more than 10 MB keeps its first 1 MB and says it was cut
    bool cut = false;
    QString server, database, user;
    qint64 startedMs = 0; // since the epoch
    qint64 durationMs = 0; // below 0 while the statement runs, or when its program ended during the run
    QString outcome; // rows returned, the command tag, or the first line of the error
    bool failed = false;
    StatementFate fate = StatementFate::Pending;
};

// Every statement the user runs, in an SQLite database of the state folder (history.sqlite, WAL, so that
// several instances append at once) with a full-text index of the statements for the search. Writes go
// to a thread of their own: appending costs the caller a queued call, and a database that another
// program holds locked, or a full disk, never stalls the window; what could not be written waits and
// is tried again. A file that is not a database (damaged, cut short) is moved aside, never deleted, and a
// new history is started. Passwords in statements are kept as '***' (RedactPasswords).
class QueryHistory final : public QObject {
    Q_OBJECT
public:
    static constexpr int kKeptEntries = 100000;

    // When the writer's thread starts, opening (or making) the database: at once, or at start() or the
    // first call that needs it, whichever comes first (a window opens its history before its first
    // paint and starts it after). Calls made meanwhile wait in order for the writer.
    enum class Start { Now, Deferred };

    // `kept`: how many of the newest entries stay; older ones are dropped by the writer.
    QueryHistory(const QString& folder, const QString& instance, int kept = kKeptEntries, QObject* parent = nullptr,
                 Start start = Start::Now);
    ~QueryHistory() override;

    void start();

    void append(HistoryEntry entry);
    // A statement starts: it is kept at once (running, no outcome), so that a kill during a long run
    // still leaves it in the history ("did not finish", its fate unknown). The next append() of the same
    // statement completes that entry instead of adding one.
    void begin(HistoryEntry entry);
    // The open transaction of this instance ended: every pending statement of it takes the fate.
    void settle(StatementFate fate);
    void remove(const QList<qint64>& ids);
    void clear();
    // Off: nothing more is written until it is turned on again (by any instance).
    void setKeeping(bool on);
    bool keeping() const;

    // Newest first: the entries holding every word of `words` (as the full-text index splits and matches
    // words, each also as the start of a longer one), all entries when it holds none; at most `limit`,
    // all older than entry `before` when it is given. The statement is its start only (statementOf()).
    QList<HistoryEntry> search(const QString& words, int limit, qint64 before = 0);
    QString statementOf(qint64 id);
    // Waits until everything asked of the writer so far is done.
    void flush();
    // What is wrong with the history, in plain words, or empty.
    QString problem() const;
    QString path() const { return path_; }

Q_SIGNALS:
    // Entries were added, changed or removed (also by another instance's fate pass at its start).
    void changed();
    // A problem was found; said once, until the history works again.
    void troubled(const QString& problem);

private:
    friend class HistoryWriter;
    void reportProblem(const QString& problem);
    bool openReader();

    QString folder_, instance_, path_;
    int kept_;
    QThread* thread_ = nullptr;
    bool started_ = false;
    HistoryWriter* writer_ = nullptr;
    QString readerName_;
    mutable std::mutex mutex_;
    QString problem_;
    std::optional<QString> begun_; // the statement begun and not yet appended (the window's thread)
};
