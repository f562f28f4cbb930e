#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

// The editor's text as one running instance of the program last wrote it to its journal.
struct KeptText {
    QString path;
    QString instance;
    QDateTime written;
    bool endedNormally = false; // the window closed; otherwise the program was killed or crashed
    qint64 size = 0;            // bytes of text
};

// What an instance is known by in the state folder: a lock file that it holds while it runs, so that
// another instance can tell a journal whose program still runs from one whose program is gone.
class RunningInstance final {
public:
    explicit RunningInstance(const QString& folder);
    const QString& id() const { return id_; }
    const QString& folder() const { return folder_; }
    // Whether the instance that wrote under `id` is gone (killed, crashed, or closed).
    static bool Gone(const QString& folder, const QString& id);

private:
    QString folder_, id_;
    std::unique_ptr<QLockFile> lock_;
};

// The editor's journal of one instance: every text handed to it is written to a temporary file that is
// then renamed over the journal, so that a kill at any moment leaves the previous or the new text,
// never a torn one. The writing happens on a thread of its own; only the newest text waits, so a
// writer that falls behind skips the texts nobody will ask for.
class EditorJournal final : public QObject {
    Q_OBJECT
public:
    explicit EditorJournal(const RunningInstance& instance, QObject* parent = nullptr);
    ~EditorJournal() override;

    // The text as the editor holds it now (UTF-8).
    void keep(QByteArray text);
    // The buffer of the last text written, for the next copy of the editor's text: its pages are
    // already the process's own, so a copy of a large text into it costs the copy alone.
    QByteArray takeSpare();
    // A text is waiting or being written.
    bool behind() const;
    void waitUntilWritten();
    // The window closed: the text stays among the kept texts but is offered for recovery no more (an
    // empty text goes).
    void endNormally();
    QString path() const { return path_; }

    // The kept texts of the folder, newest first; the journals of running instances other than the
    // caller's are left out. Only files that read back whole are listed.
    static QList<KeptText> Kept(const QString& folder, const QString& ownInstance);
    // How many kept texts Prune leaves.
    static constexpr int kKeptTexts = 20;
    // The newest kept text of an instance that ended without closing its window, if it holds any text;
    // only the newest `among` kept texts count (those that Prune leaves).
    static std::optional<KeptText> Unended(const QString& folder, const QString& ownInstance,
                                           int among = kKeptTexts);
    static std::optional<QByteArray> Read(const QString& path);
    // The journal was restored or discarded: no longer offered, still kept.
    static void MarkSeen(const KeptText& text);
    // Only the newest `keep` texts stay; the others go (never one of a running instance).
    static void Prune(const QString& folder, const QString& ownInstance, int keep = kKeptTexts);
    // The number of lines the editor shows for the text.
    static int LineCount(const QByteArray& text);

Q_SIGNALS:
    // The journal cannot be written (said once until a write succeeds again). From the writing thread.
    void failed(const QString& reason);

private:
    void run();
    QString write(const QByteArray& text);

    QString path_;
    mutable std::mutex mutex_;
    std::condition_variable wake_, written_;
    std::optional<QByteArray> waiting_;
    QByteArray spare_;
    bool writing_ = false, stopping_ = false, failing_ = false;
    std::thread thread_;
};
