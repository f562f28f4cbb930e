// The password file line and its merge into the user's file, against the client library's reading of
// the file (its documented format, carried out as libpq reads it): the login just written is the one
// found, every other line stays byte for byte and in its order, and merging twice changes nothing.
#include "FuzzCheck.h"

#include "connection/PassFile.h"

#include <QList>

#include <fuzzer/FuzzedDataProvider.h>

#include <optional>

namespace {

// Matches one field of a line against a value and returns what follows its ":", as libpq does: "*"
// stands for any value, "\" takes the next character as it is.
std::optional<QByteArray> MatchField(const QByteArray& rest, const QByteArray& value)
{
    if (rest.startsWith("*:"))
        return rest.mid(2);
    qsizetype at = 0, matched = 0;
    while (at < rest.size()) {
        bool escaped = false;
        if (rest[at] == '\\' && at + 1 < rest.size()) {
            ++at;
            escaped = true;
        }
        if (rest[at] == ':' && !escaped && matched == value.size())
            return rest.mid(at + 1);
        if (matched == value.size() || rest[at] != value[matched])
            return std::nullopt;
        ++at;
        ++matched;
    }
    return std::nullopt;
}

// The password libpq takes for a login: that of the first line that is no comment and whose first four
// fields match; its escapes undone up to the first bare ":".
std::optional<QByteArray> LibpqPassword(const QByteArray& file, const PassFileLogin& login)
{
    for (QByteArray line : file.split('\n')) {
        while (line.endsWith('\r') || line.endsWith('\n'))
            line.chop(1);
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        std::optional<QByteArray> rest = MatchField(line, login.host.toUtf8());
        for (const QByteArray& field : {QByteArray("5432"), login.database.toUtf8(), login.user.toUtf8()})
            if (rest)
                rest = MatchField(*rest, field);
        if (!rest)
            continue;
        QByteArray password;
        for (qsizetype at = 0; at < rest->size() && rest->at(at) != ':'; ++at) {
            if (rest->at(at) == '\\' && at + 1 < rest->size())
                ++at;
            password += rest->at(at);
        }
        return password;
    }
    return std::nullopt;
}

// The merge's own notion of the same login, worked out on the bytes: host, "*" and database and user,
// their escapes undone.
bool SameLogin(QByteArray line, const PassFileLogin& login)
{
    while (line.endsWith('\r') || line.endsWith('\n'))
        line.chop(1);
    QList<QByteArray> fields(1);
    for (qsizetype at = 0; at < line.size(); ++at) {
        if (line[at] == '\\' && at + 1 < line.size())
            fields.last() += line[++at];
        else if (line[at] == ':' && fields.size() < 5)
            fields.append(QByteArray());
        else
            fields.last() += line[at];
    }
    return fields.size() == 5 && fields[0] == login.host.toUtf8() && fields[1] == "*" &&
           fields[2] == login.database.toUtf8() && fields[3] == login.user.toUtf8();
}

bool HasLineBreakOrNul(const QString& field)
{
    return field.contains(QLatin1Char('\n')) || field.contains(QLatin1Char('\r')) || field.contains(QChar(0));
}

QString Field(FuzzedDataProvider& input)
{
    return QString::fromStdString(input.ConsumeRandomLengthString(12));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    PassFileLogin login;
    login.host = Field(input);
    login.database = Field(input);
    login.user = Field(input);
    login.password = Field(input);
    QByteArray existing = QByteArray::fromStdString(input.ConsumeRemainingBytesAsString());
    existing.replace('\0', ""); // libpq reads lines as C strings

    const QByteArray merged = MergePassFileEntry(existing, login);
    const bool lineBreak = HasLineBreakOrNul(login.host) || HasLineBreakOrNul(login.database) ||
                           HasLineBreakOrNul(login.user) || HasLineBreakOrNul(login.password);
    FUZZ_CHECK(
        PassFileAccepts(login).ok() == !lineBreak,
        QStringLiteral("refusal %1 for %2").arg(PassFileAccepts(login).failureText(), PassFileEntry(login)));
    if (lineBreak)
        return 0;

    const qsizetype firstBreak = merged.indexOf('\n');
    FUZZ_CHECK(firstBreak >= 0 && merged.left(firstBreak) == PassFileEntry(login).toUtf8(), Shown(merged));
    QByteArray kept;
    qsizetype start = 0;
    while (start < existing.size()) {
        qsizetype end = existing.indexOf('\n', start);
        end = end < 0 ? existing.size() : end + 1;
        const QByteArray line = existing.mid(start, end - start);
        if (!SameLogin(line, login))
            kept += line.endsWith('\n') ? line : line + '\n';
        start = end;
    }
    FUZZ_CHECK(merged.mid(firstBreak + 1) == kept,
               QStringLiteral("existing %1\nmerged %2").arg(Shown(existing), Shown(merged)));
    FUZZ_CHECK(MergePassFileEntry(merged, login) == merged, Shown(merged));

    // A field that is "*" is libpq's wildcard and a line starting with "#" its comment: the file format
    // cannot hold such a login exactly, and an empty host is matched against libpq's default. None of
    // them is a login the dialog can have connected with, but for "*" as a database or user name.
    if (login.host.isEmpty() || login.host.startsWith(QLatin1Char('#')) || login.host == QLatin1String("*") ||
        login.database.isEmpty() || login.database == QLatin1String("*") || login.user.isEmpty() ||
        login.user == QLatin1String("*"))
        return 0;
    const std::optional<QByteArray> found = LibpqPassword(merged, login);
    FUZZ_CHECK(
        found == login.password.toUtf8(),
        QStringLiteral("merged %1\nlibpq finds %2").arg(Shown(merged), found ? Shown(*found) : "nothing"));
    return 0;
}
