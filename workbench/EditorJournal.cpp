#include "workbench/EditorJournal.h"

#include "common/StateFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <utility>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// A journal starts with this line and the length of the text that follows it, so that a file cut short
// (a disk that filled, a power cut before the data reached it) is told from a whole one.
const QByteArray kMagic = QByteArrayLiteral("TOVALIN-EDITOR-JOURNAL 1 ");
const QString kRunning = QStringLiteral(".journal");
const QString kEnded = QStringLiteral(".kept");

QString LockPath(const QString& folder, const QString& id)
{
    return folder + QStringLiteral("/instance-") + id + QStringLiteral(".lock");
}

QString JournalPath(const QString& folder, const QString& id, const QString& suffix)
{
    return folder + QStringLiteral("/editor-") + id + suffix;
}

QString SystemReason(int error, const QString& path)
{
    return QString::fromLocal8Bit(std::strerror(error)) + QStringLiteral(": ") + path;
}

bool WriteAll(int fd, const char* data, qint64 size)
{
    while (size > 0) {
        const ssize_t wrote = ::write(fd, data, size_t(std::min<qint64>(size, 1 << 24)));
        if (wrote < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += wrote;
        size -= wrote;
    }
    return true;
}
} // namespace

RunningInstance::RunningInstance(const QString& folder) : folder_(folder)
{
    // The start time first, so that the names sort as the instances started. Time and process alone
    // are not unique: two instances in one process (tests, or a window opened twice) can start within
    // the same millisecond, and would then share a lock, a journal and each other's pending history.
    static std::atomic<quint32> started{0};
    id_ = QStringLiteral("%1-%2-%3")
              .arg(QDateTime::currentMSecsSinceEpoch(), 13, 10, QLatin1Char('0'))
              .arg(QCoreApplication::applicationPid())
              .arg(started.fetch_add(1));
    lock_ = std::make_unique<QLockFile>(LockPath(folder_, id_));
    // Only a dead owner makes a lock stale, never its age: an instance may run for weeks.
    lock_->setStaleLockTime(0);
    lock_->tryLock(0);
}

bool RunningInstance::Gone(const QString& folder, const QString& id)
{
    // A running instance holds an exclusive lock on its lock file (QLockFile takes one) until it ends,
    // however it ends: the system lets go of it when the process dies. Asking takes a shared lock, so
    // that any number of instances and threads may ask at once. Taking the lock file itself, as a
    // QLockFile would, makes it look held by the asker for a moment, and a second asker then takes a
    // gone instance for a running one.
    const int fd = ::open(QFile::encodeName(LockPath(folder, id)).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT; // it closed, and its lock file went with it
    bool gone = ::flock(fd, LOCK_SH | LOCK_NB) == 0;
    // QLockFile writes what it knows of its owner after it has taken the lock: an empty file is one
    // still being made, unless it has been empty for long.
    struct stat info {};
    if (gone)
        gone = ::fstat(fd, &info) == 0 && (info.st_size > 0 || ::time(nullptr) - info.st_mtime > 60);
    ::close(fd);
    return gone;
}

EditorJournal::EditorJournal(const RunningInstance& instance, QObject* parent)
    : QObject(parent), path_(JournalPath(instance.folder(), instance.id(), kRunning))
{
    thread_ = std::thread([this] { run(); });
}

EditorJournal::~EditorJournal()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void EditorJournal::keep(QByteArray text)
{
    {
        const std::lock_guard lock(mutex_);
        waiting_ = std::move(text);
    }
    wake_.notify_all();
}

QByteArray EditorJournal::takeSpare()
{
    const std::lock_guard lock(mutex_);
    return std::exchange(spare_, QByteArray());
}

bool EditorJournal::behind() const
{
    const std::lock_guard lock(mutex_);
    return writing_ || waiting_.has_value();
}

void EditorJournal::waitUntilWritten()
{
    std::unique_lock lock(mutex_);
    written_.wait(lock, [this] { return !writing_ && !waiting_; });
}

void EditorJournal::endNormally()
{
    waitUntilWritten();
    const QString ended = path_.left(path_.size() - kRunning.size()) + kEnded;
    // An empty editor is nothing to keep; it would only push a text out of the last twenty.
    const std::optional<QByteArray> last = Read(path_);
    if (last && last->isEmpty())
        QFile::remove(path_);
    else if (QFileInfo::exists(path_))
        std::rename(QFile::encodeName(path_).constData(), QFile::encodeName(ended).constData());
}

void EditorJournal::run()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || waiting_; });
        if (!waiting_) // stopping, nothing left to write
            return;
        QByteArray text = std::move(*waiting_);
        waiting_.reset();
        writing_ = true;
        lock.unlock();
        const QString failure = write(text);
        lock.lock();
        spare_ = std::move(text);
        writing_ = false;
        const bool tell = !failure.isEmpty() && !failing_;
        failing_ = !failure.isEmpty();
        if (tell) {
            lock.unlock();
            Q_EMIT failed(failure);
            lock.lock();
        }
        written_.notify_all();
    }
}

QString EditorJournal::write(const QByteArray& text)
{
    const QString temporary = path_ + QStringLiteral(".new");
    const int fd = CreatePrivateFile(temporary);
    if (fd < 0)
        return SystemReason(errno, temporary);
    const QByteArray header = kMagic + QByteArray::number(text.size()) + '\n';
    const bool ok = WriteAll(fd, header.constData(), header.size()) &&
                    WriteAll(fd, text.constData(), text.size()) && ::fdatasync(fd) == 0;
    const int error = errno;
    ::close(fd);
    if (!ok) {
        ::unlink(QFile::encodeName(temporary).constData());
        return SystemReason(error, temporary);
    }
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path_).constData()) != 0) {
        const int renameError = errno;
        ::unlink(QFile::encodeName(temporary).constData());
        return SystemReason(renameError, path_);
    }
    return {};
}

std::optional<QByteArray> EditorJournal::Read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray header = file.readLine(64);
    if (!header.startsWith(kMagic) || !header.endsWith('\n'))
        return std::nullopt;
    bool number = false;
    const qint64 size = header.mid(kMagic.size()).trimmed().toLongLong(&number);
    if (!number || size < 0 || size != file.size() - header.size())
        return std::nullopt;
    QByteArray text = file.read(size);
    if (text.size() != size)
        return std::nullopt;
    return text;
}

QList<KeptText> EditorJournal::Kept(const QString& folder, const QString& ownInstance)
{
    QList<KeptText> kept;
    const QFileInfoList files =
        QDir(folder).entryInfoList({QStringLiteral("editor-*") + kRunning, QStringLiteral("editor-*") + kEnded},
                                   QDir::Files);
    for (const QFileInfo& file : files) {
        KeptText text;
        text.path = file.filePath();
        text.instance = file.completeBaseName().mid(int(qstrlen("editor-")));
        text.endedNormally = file.suffix() == kEnded.mid(1);
        if (!text.endedNormally && text.instance != ownInstance && !RunningInstance::Gone(folder, text.instance))
            continue;
        QFile reading(text.path);
        if (!reading.open(QIODevice::ReadOnly))
            continue;
        const QByteArray header = reading.readLine(64);
        if (!header.startsWith(kMagic))
            continue;
        text.size = header.mid(kMagic.size()).trimmed().toLongLong();
        if (text.size != file.size() - header.size())
            continue;
        text.written = file.lastModified();
        kept.append(text);
    }
    std::sort(kept.begin(), kept.end(), [](const KeptText& a, const KeptText& b) {
        return a.written != b.written ? a.written > b.written : a.instance > b.instance;
    });
    return kept;
}

std::optional<KeptText> EditorJournal::Unended(const QString& folder, const QString& ownInstance, int among)
{
    const QList<KeptText> kept = Kept(folder, ownInstance);
    for (const KeptText& text : kept.first(std::min<qsizetype>(among, kept.size())))
        if (!text.endedNormally && text.instance != ownInstance && text.size > 0)
            return text;
    return std::nullopt;
}

void EditorJournal::MarkSeen(const KeptText& text)
{
    if (text.endedNormally)
        return;
    const QString seen = text.path.left(text.path.size() - kRunning.size()) + kEnded;
    std::rename(QFile::encodeName(text.path).constData(), QFile::encodeName(seen).constData());
}

void EditorJournal::Prune(const QString& folder, const QString& ownInstance, int keep)
{
    const QList<KeptText> kept = Kept(folder, ownInstance);
    for (qsizetype i = keep; i < kept.size(); ++i)
        if (kept[i].instance != ownInstance)
            QFile::remove(kept[i].path);
    // Lock files of instances that are gone and left no journal.
    for (const QFileInfo& lock : QDir(folder).entryInfoList({QStringLiteral("instance-*.lock")}, QDir::Files)) {
        const QString id = lock.completeBaseName().mid(int(qstrlen("instance-")));
        if (id != ownInstance && RunningInstance::Gone(folder, id))
            QFile::remove(lock.filePath());
    }
}

int EditorJournal::LineCount(const QByteArray& text)
{
    if (text.isEmpty())
        return 0;
    // CR LF, LF and a lone CR each end a line; a break at the very end starts no line of its own.
    int lines = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')))
            ++lines;
    }
    const char last = text.back();
    return last == '\n' || last == '\r' ? lines : lines + 1;
}
