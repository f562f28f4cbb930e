#include "connection/ProfileFile.h"

#include "common/ReplaceFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>

namespace {

#ifdef Q_OS_WIN
const char kPlatformLineBreak[] = "\r\n";
#else
const char kPlatformLineBreak[] = "\n";
#endif

const QLatin1String kUserKey("my_user");
const QLatin1String kDatabaseKey("my_db");
const QLatin1String kHostKey("my_host");

// Lines are split after each LF, so a CR alone can end only the last line: a CR LF file whose last LF
// was cut off. It is that line's break all the same, or the value before it would read with a CR at its
// end until a save completed the break.
QByteArray LineBreakOf(const QByteArray& raw)
{
    if (raw.endsWith("\r\n"))
        return QByteArrayLiteral("\r\n");
    if (raw.endsWith('\n'))
        return QByteArrayLiteral("\n");
    if (raw.endsWith('\r'))
        return QByteArrayLiteral("\r");
    return {};
}

QString DecodeLine(const QByteArray& raw, bool first)
{
    QByteArrayView bytes(raw);
    bytes.chop(LineBreakOf(raw).size());
    if (first && bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (utf8.hasError())
        return QString::fromLatin1(bytes);
    return text;
}

struct ParsedLine {
    enum Kind { Other, Header, Key } kind = Other;
    QString name;  // section or key
    QString value; // keys only
};

ParsedLine Parse(const QByteArray& raw, bool first)
{
    const QString text = DecodeLine(raw, first);
    const QStringView line = QStringView(text).trimmed();
    if (line.size() >= 2 && line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']')))
        return {ParsedLine::Header, line.sliced(1, line.size() - 2).toString(), {}};
    if (line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
        return {};
    const qsizetype equals = text.indexOf(QLatin1Char('='));
    if (equals < 0)
        return {};
    const QStringView key = QStringView(text).first(equals).trimmed();
    if (key.isEmpty())
        return {};
    return {ParsedLine::Key, key.toString(), text.sliced(equals + 1)};
}

bool SameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Equal for two names exactly when SameName holds: the comparison folds each code point on its own,
// the same simple folding as here.
QString FoldedName(const QString& name)
{
    QString folded;
    folded.reserve(name.size());
    for (const char32_t c : name.toUcs4())
        folded += QChar::fromUcs4(QChar::toCaseFolded(c));
    return folded;
}

bool HasLineBreak(const ConnectionProfile& profile)
{
    for (const QString* field : {&profile.user, &profile.database, &profile.host})
        if (field->contains(QLatin1Char('\n')) || field->contains(QLatin1Char('\r')))
            return true;
    return false;
}

} // namespace

QString ProfileSectionName(const QString& database, const QString& host)
{
    QString name = database;
    for (QChar& c : name)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    return name + QLatin1String(" -h ") + host;
}

ProfileDocument::ProfileDocument() : lineBreak_(kPlatformLineBreak) {}

ProfileDocument::ProfileDocument(const QByteArray& bytes)
{
    qsizetype start = 0;
    while (start < bytes.size()) {
        const qsizetype newline = bytes.indexOf('\n', start);
        const qsizetype end = newline < 0 ? bytes.size() : newline + 1;
        lines_.append(bytes.mid(start, end - start));
        start = end;
    }
    lineBreak_ = lines_.isEmpty() ? QByteArray() : LineBreakOf(lines_.first());
    if (lineBreak_ == "\r")
        lineBreak_ = QByteArrayLiteral("\r\n");
    if (lineBreak_.isEmpty())
        lineBreak_ = kPlatformLineBreak;
}

QByteArray ProfileDocument::toBytes() const
{
    QByteArray bytes;
    for (const QByteArray& line : lines_)
        bytes += line;
    return bytes;
}

QStringList ProfileDocument::sectionNames() const
{
    // A set of the names seen so far keeps the listing linear in the number of sections.
    QStringList names;
    QSet<QString> seen;
    for (qsizetype i = 0; i < lines_.size(); ++i) {
        const ParsedLine line = Parse(lines_[i], i == 0);
        if (line.kind != ParsedLine::Header)
            continue;
        const qsizetype before = seen.size();
        seen.insert(FoldedName(line.name));
        if (seen.size() > before)
            names.append(line.name);
    }
    return names;
}

qsizetype ProfileDocument::findSection(const QString& section) const
{
    for (qsizetype i = 0; i < lines_.size(); ++i) {
        const ParsedLine line = Parse(lines_[i], i == 0);
        if (line.kind == ParsedLine::Header && SameName(line.name, section))
            return i;
    }
    return -1;
}

qsizetype ProfileDocument::sectionEnd(qsizetype header) const
{
    for (qsizetype i = header + 1; i < lines_.size(); ++i)
        if (Parse(lines_[i], false).kind == ParsedLine::Header)
            return i;
    return lines_.size();
}

QString ProfileDocument::value(const QString& section, const QString& key) const
{
    const qsizetype header = findSection(section);
    if (header < 0)
        return {};
    for (qsizetype i = header + 1, end = sectionEnd(header); i < end; ++i) {
        const ParsedLine line = Parse(lines_[i], false);
        if (line.kind == ParsedLine::Key && SameName(line.name, key))
            return line.value;
    }
    return {};
}

void ProfileDocument::terminateLastLine()
{
    if (lines_.isEmpty())
        return;
    const QByteArray lastBreak = LineBreakOf(lines_.last());
    if (lastBreak.isEmpty())
        lines_.last() += lineBreak_;
    else if (lastBreak == "\r")
        lines_.last() += '\n';
}

void ProfileDocument::setValue(const QString& section, const QString& key, const QString& value)
{
    const QByteArray keyLine = (key + QLatin1Char('=') + value).toUtf8();
    const qsizetype header = findSection(section);
    if (header < 0) {
        terminateLastLine();
        if (!lines_.isEmpty() && !DecodeLine(lines_.last(), lines_.size() == 1).trimmed().isEmpty())
            lines_.append(lineBreak_);
        lines_.append('[' + section.toUtf8() + ']' + lineBreak_);
        lines_.append(keyLine + lineBreak_);
        return;
    }
    qsizetype lastKey = header;
    for (qsizetype i = header + 1, end = sectionEnd(header); i < end; ++i) {
        const ParsedLine line = Parse(lines_[i], false);
        if (line.kind != ParsedLine::Key)
            continue;
        if (SameName(line.name, key)) {
            lines_[i] = keyLine + LineBreakOf(lines_[i]);
            return;
        }
        lastKey = i;
    }
    if (lastKey + 1 == lines_.size())
        terminateLastLine();
    lines_.insert(lastKey + 1, keyLine + lineBreak_);
}

ConnectionProfile ProfileDocument::profile(const QString& section) const
{
    return {value(section, kUserKey), value(section, kDatabaseKey), value(section, kHostKey)};
}

void ProfileDocument::setProfile(const ConnectionProfile& profile)
{
    const QString section = ProfileSectionName(profile.database, profile.host);
    setValue(section, kUserKey, profile.user);
    setValue(section, kDatabaseKey, profile.database);
    setValue(section, kHostKey, profile.host);
}

Outcome<ProfileDocument> ReadProfileFile(const QString& path)
{
    auto failed = [&](const QString& reason) {
        return Failed(reason + QLatin1String(": ") + QDir::toNativeSeparators(path));
    };
    // A pipe would block the dialog until something writes into it, a device might never end.
    const QFileInfo info(path);
    if (info.exists() && !info.isDir() && !info.isFile())
        return failed(QStringLiteral("Not a regular file"));
    // A profile is a few dozen bytes; a file this large is something else, and would freeze the dialog.
    constexpr qint64 kLargest = qint64(16) * 1024 * 1024;
    if (info.size() > kLargest)
        return failed(QStringLiteral("Too large for a profile file (over 16 MB)"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failed(file.errorString());
    const QByteArray bytes = file.read(kLargest + 1);
    if (file.error() != QFileDevice::NoError)
        return failed(file.errorString());
    if (bytes.size() > kLargest)
        return failed(QStringLiteral("Too large for a profile file (over 16 MB)"));
    // UTF-16 (or anything binary): lines added in UTF-8 would turn it into a file of two encodings.
    if (bytes.contains('\0'))
        return failed(QStringLiteral("Not a text file (it holds a NUL byte)"));
    return ProfileDocument(bytes);
}

Failure FolderNotCreated(const QString& folder)
{
    return Failed(QStringLiteral("Cannot create the folder %1").arg(QDir::toNativeSeparators(folder)));
}

Outcome<> SaveProfile(const QString& path, const ConnectionProfile& profile)
{
    if (path.isEmpty())
        return Failed(QStringLiteral("No file to save the connection in"));
    // A line break would end the line early and turn the rest of the value into a line of its own.
    if (HasLineBreak(profile))
        return Failed(QStringLiteral("A connection with a line break in a field cannot be saved"));
    ProfileDocument document;
    // A file that exists but cannot be read is not replaced: its other profiles would be lost.
    if (QFileInfo::exists(path)) {
        Outcome<ProfileDocument> read = ReadProfileFile(path);
        if (!read)
            return read.failure();
        document = std::move(read).value();
    }
    document.setProfile(profile);
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return FolderNotCreated(folder);
    return ReplaceFileContent(path, document.toBytes());
}

QString ReadLocatorFile(const QString& path)
{
    // A pipe of that name would block the program as its window opens.
    if (!QFileInfo(path).isFile())
        return {};
    QFile locator(path);
    if (!locator.open(QIODevice::ReadOnly))
        return {};
    QByteArray line = locator.readLine();
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return QString::fromUtf8(line);
}

Outcome<> WriteLocatorFile(const QString& profileFile, const QString& path)
{
    return ReplaceFileContent(path, profileFile.toUtf8() + kPlatformLineBreak);
}
