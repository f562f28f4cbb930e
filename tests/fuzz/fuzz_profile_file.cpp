// The profiles reader and its one write: any file reads and writes back byte for byte; saving a profile
// makes it read back as saved, leaves the other sections' values as they were and keeps every other
// line byte for byte and in its order.
#include "FuzzCheck.h"

#include "connection/ProfileFile.h"

#include <QList>
#include <QStringDecoder>

#include <fuzzer/FuzzedDataProvider.h>

namespace {

QList<QByteArray> Lines(const QByteArray& bytes)
{
    QList<QByteArray> lines;
    qsizetype start = 0;
    while (start < bytes.size()) {
        const qsizetype newline = bytes.indexOf('\n', start);
        const qsizetype end = newline < 0 ? bytes.size() : newline + 1;
        lines.append(bytes.mid(start, end - start));
        start = end;
    }
    return lines;
}

// A line of my_user, my_db or my_host, as the file's documented reading finds keys: the name before the
// first "=", blanks around it ignored, in any letter case; the line read as UTF-8, or as Latin-1 when it
// is not UTF-8, and the first line without a byte-order mark.
bool IsProfileKeyLine(QByteArray line, bool first)
{
    if (first && line.startsWith("\xEF\xBB\xBF"))
        line.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(line);
    if (utf8.hasError())
        text = QString::fromLatin1(line);
    const qsizetype equals = text.indexOf(QLatin1Char('='));
    if (equals < 0)
        return false;
    const QString key = text.left(equals).trimmed();
    for (const char* name : {"my_user", "my_db", "my_host"})
        if (key.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool HasLineBreak(const QString& field)
{
    return field.contains(QLatin1Char('\n')) || field.contains(QLatin1Char('\r'));
}

QString Field(FuzzedDataProvider& input)
{
    return QString::fromStdString(input.ConsumeRandomLengthString(12));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    ConnectionProfile profile;
    profile.user = Field(input);
    profile.database = Field(input);
    profile.host = Field(input);
    const QByteArray bytes = QByteArray::fromStdString(input.ConsumeRemainingBytesAsString());

    const ProfileDocument before(bytes);
    FUZZ_CHECK(before.toBytes() == bytes, Shown(bytes));
    // Saving refuses a line break: it would end the key's line early.
    if (HasLineBreak(profile.user) || HasLineBreak(profile.database) || HasLineBreak(profile.host))
        return 0;

    ProfileDocument after = before;
    after.setProfile(profile);
    const QByteArray written = after.toBytes();
    const ProfileDocument reread(written);
    const QString section = ProfileSectionName(profile.database, profile.host);
    const ConnectionProfile saved = reread.profile(section);
    FUZZ_CHECK(saved.user == profile.user && saved.database == profile.database && saved.host == profile.host,
               QStringLiteral("section %1 of %2\nread back %3 %4 %5")
                   .arg(Shown(section), Shown(written), Shown(saved.user), Shown(saved.database),
                        Shown(saved.host)));
    FUZZ_CHECK(reread.sectionNames().contains(section, Qt::CaseInsensitive), Shown(written));

    for (const QString& other : before.sectionNames()) {
        if (other.compare(section, Qt::CaseInsensitive) == 0)
            continue;
        for (const char* key : {"my_user", "my_db", "my_host"})
            FUZZ_CHECK(before.value(other, QLatin1String(key)) == reread.value(other, QLatin1String(key)),
                       QStringLiteral("section %1 key %2 of %3 changed in %4")
                           .arg(Shown(other), QLatin1String(key), Shown(bytes), Shown(written)));
    }

    // The lines of the file before are found again in order, each as it was (the last one may have
    // gained a line break), but for lines of the three keys, which the save may have replaced.
    const QList<QByteArray> old = Lines(bytes), now = Lines(written);
    qsizetype at = 0;
    for (qsizetype i = 0; i < old.size(); ++i) {
        if (IsProfileKeyLine(old[i], i == 0))
            continue;
        const bool last = i + 1 == old.size();
        while (at < now.size() && now[at] != old[i] &&
               !(last && (now[at] == old[i] + '\n' || now[at] == old[i] + "\r\n")))
            ++at;
        FUZZ_CHECK(at < now.size(),
                   QStringLiteral("line %1 of %2 lost in %3").arg(i).arg(Shown(bytes), Shown(written)));
        ++at;
    }
    FUZZ_CHECK(ProfileDocument(written).toBytes() == written, Shown(written));
    return 0;
}
