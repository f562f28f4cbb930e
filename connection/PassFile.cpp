/*
 * Builds and updates the client library's password file as bytes. WritePassFile runs the whole
 * path: it has PassFileAccepts check the login, reads the old content, merges in one line for each
 * host from PassFileHosts and puts the result in place of the file. PassFileEscape and SplitFields
 * must stay each other's inverse, because MergePassFileEntry finds the lines of an earlier save by
 * splitting them and comparing the plain fields.
 */
#include "connection/PassFile.h"

#include "common/ReplaceFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>

#include <pg_config_manual.h>

#include <algorithm>

#ifndef Q_OS_WIN
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// The fields of one line, with escapes undone; fewer than five fields means it is no login line. Bytes,
// not text: a line in another encoding must not pass for the login because both decode alike.
QByteArrayList SplitFields(const QByteArray& line)
{
    QByteArrayList fields;
    QByteArray field;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const char c = line.at(i);
        // The byte after a backslash is taken literally, so "a\:b" is the single field "a:b". A
        // backslash that ends the line has nothing to escape and is kept.
        if (c == '\\' && i + 1 < line.size()) {
            field += line.at(++i);
        } else if (c == ':' && fields.size() < 4) {
            // Only the first four bare colons separate fields; later ones fall to the password, so
            // a line never gives more than five.
            fields.append(field);
            field.clear();
        } else {
            field += c;
        }
    }
    fields.append(field);
    return fields;
}

bool SameLogin(const QByteArray& rawLine, const PassFileLogin& login)
{
    QByteArray line = rawLine;
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    const QByteArrayList fields = SplitFields(line);
    // The password is left out of the comparison, so a changed one replaces its old line. A line
    // with a port of its own, such as 5433, is a different login and stays.
    return fields.size() == 5 && fields[0] == login.host.toUtf8() && fields[1] == "*" &&
           fields[2] == login.database.toUtf8() && fields[3] == login.user.toUtf8();
}

#ifdef Q_OS_WIN
const char kLineBreak[] = "\r\n";
#else
const char kLineBreak[] = "\n";
#endif

} // namespace

QString PassFileEscape(const QString& field)
{
    QString escaped;
    escaped.reserve(field.size());
    for (QChar c : field) {
        if (c == QLatin1Char(':') || c == QLatin1Char('\\'))
            escaped += QLatin1Char('\\');
        escaped += c;
    }
    return escaped;
}

// PassFileEntry and MergePassFileEntry do not repeat this check, so a caller using them directly
// has to make it first.
Outcome<> PassFileAccepts(const PassFileLogin& login)
{
    for (const QString* field : {&login.host, &login.database, &login.user, &login.password})
        for (const QChar c : *field)
            if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c.isNull())
                return Failed(QStringLiteral(
                    "A line break in the host, database, user or password cannot be written to the password "
                    "file; the PostgreSQL tools will ask for the password."));
    return {};
}

QString PassFileEntry(const PassFileLogin& login)
{
    return PassFileEscape(login.host) + QLatin1String(":*:") + PassFileEscape(login.database) +
           QLatin1Char(':') + PassFileEscape(login.user) + QLatin1Char(':') + PassFileEscape(login.password);
}

QByteArray MergePassFileEntry(const QByteArray& existing, const PassFileLogin& login)
{
    QByteArray merged = PassFileEntry(login).toUtf8() + kLineBreak;
    qsizetype start = 0;
    while (start < existing.size()) {
        qsizetype end = existing.indexOf('\n', start);
        // Each slice includes its line feed, so only the last line can come without one.
        end = end < 0 ? existing.size() : end + 1;
        const QByteArray line = existing.mid(start, end - start);
        // Every matching line is dropped, not just the first, so duplicates shrink to the one new
        // line.
        if (!SameLogin(line, login)) {
            merged += line;
            if (!line.endsWith('\n'))
                merged += kLineBreak;
        }
        start = end;
    }
    return merged;
}

QStringList PassFileHosts(const QString& hostSetting, const QString& hostAddressSetting)
{
    // libpq's stand-in for a socket connection: a line for "localhost" matches both it and TCP to
    // localhost. Only its default socket folder is mapped; another one is compared as written.
    const QString localhost = QStringLiteral("localhost");
    const QString defaultSocketFolder = QString::fromUtf8(DEFAULT_PGSOCKET_DIR);
    const QStringList names = hostSetting.split(QLatin1Char(','));
    const QStringList addresses = hostAddressSetting.split(QLatin1Char(','));
    QStringList hosts;
    for (qsizetype i = 0; i < std::max(names.size(), addresses.size()); ++i) {
        QString host = names.value(i);
        if (host.isEmpty())
            host = addresses.value(i);
        if (host.isEmpty() || (!defaultSocketFolder.isEmpty() && host == defaultSocketFolder))
            host = localhost;
        if (!hosts.contains(host))
            hosts.append(host);
    }
    return hosts;
}

QString PassFilePath()
{
    const QByteArray fromEnvironment = qgetenv("PGPASSFILE");
    // An empty PGPASSFILE counts as not set.
    if (!fromEnvironment.isEmpty())
        return QString::fromLocal8Bit(fromEnvironment);
#ifdef Q_OS_WIN
    const QString profile = QDir::homePath() + QLatin1Char('/');
    QString folder;
    if (QFileInfo(profile + QLatin1String("AppData/Roaming/")).isDir())
        folder = profile + QLatin1String("AppData/Roaming/postgresql");
    else if (QFileInfo(profile + QLatin1String("Application Data/")).isDir())
        folder = profile + QLatin1String("Application Data/postgresql");
    else
        return profile + QLatin1String("Application Data/pgpass.conf");
    QDir().mkpath(folder);
    return folder + QLatin1String("/pgpass.conf");
#else
    return QDir::homePath() + QLatin1String("/.pgpass");
#endif
}

Outcome<> WritePassFile(const QString& path, const PassFileLogin& login)
{
    if (Outcome<> accepted = PassFileAccepts(login); !accepted)
        return accepted;
    QByteArray existing;
    QFile current(path);
    if (current.exists()) {
        // An existing file that cannot be opened ends the save; going on with empty content would
        // lose its other logins.
        if (!current.open(QIODevice::ReadOnly))
            return Failed(current.errorString());
        existing = current.readAll();
        current.close();
    }
    // Merged last to first, so that the list's first host has the first line.
    QByteArray content = existing;
    const QStringList hosts = PassFileHosts(login.host);
    for (auto host = hosts.crbegin(); host != hosts.crend(); ++host) {
        PassFileLogin line = login;
        line.host = *host;
        content = MergePassFileEntry(content, line);
    }

#ifdef Q_OS_WIN
    return ReplaceFileContent(path, content);
#else
    // Created 0600 from the first byte: libpq ignores a file that others can read, and the password
    // must never be readable by them, not even for a moment.
    const QByteArray target = QFile::encodeName(path);
    // It lies beside the target because a rename cannot cross file systems. mkstemp overwrites the
    // X's in place, so this array then holds the real name for the unlink and rename below.
    QByteArray temporary = target + ".tmp-XXXXXX";
    const int fd = mkstemp(temporary.data());
    const auto reason = [&](int error) {
        return Failed(QString::fromLocal8Bit(std::strerror(error)) + QLatin1String(": ") + path);
    };
    if (fd < 0)
        return reason(errno);
    // The error arrives as an argument, so errno is read before close and unlink can change it.
    auto fail = [&](int error) {
        ::close(fd);
        ::unlink(temporary.constData());
        return reason(error);
    };
    // Sets the exact mode whatever the umask, while the file is still empty.
    if (fchmod(fd, S_IRUSR | S_IWUSR) != 0)
        return fail(errno);
    qsizetype written = 0;
    // One write may take only part of the bytes, so the loop goes on from where it stopped and
    // repeats a call that a signal interrupted.
    while (written < content.size()) {
        const ssize_t n = ::write(fd, content.constData() + written, size_t(content.size() - written));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(errno);
        }
        written += n;
    }
    // The content has to reach the disk before the rename, or a crash could leave the new name on
    // an incomplete file.
    if (fsync(fd) != 0)
        return fail(errno);
    // Closing can still report a failed write. The descriptor must not be closed a second time, so
    // this path does not go through fail.
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        return reason(error);
    }
    // The rename swaps the file in one step: a reader finds either the old content or the new. If
    // it fails, the old file is untouched and the temporary one is removed.
    if (::rename(temporary.constData(), target.constData()) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        return reason(error);
    }
    return {};
#endif
}
