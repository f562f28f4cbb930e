// The quoting of the tools' command lines, each platform against its reference: the POSIX line is run
// by /bin/sh itself, which must hand the tool exactly the values; the Windows line goes through a model
// of a batch file's reading (cmd's "%" expansion and its quote state, outside of which "&", "|", "<",
// ">", "^" would act) and of the C runtime's argument parser of the tools (backslashes before a quote,
// "" inside quotes).
#include "FuzzCheck.h"

#include "tools/CommandLine.h"

#include <QStringList>

#include <fuzzer/FuzzedDataProvider.h>

#include <cerrno>
#include <optional>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// What /bin/sh passes to printf: every argument followed by a NUL.
QByteArray RunBySh(const QString& line)
{
    const QByteArray script = line.toUtf8();
    int out[2];
    if (pipe(out) != 0)
        FuzzFailure("pipe", {});
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char sh[] = "/bin/sh", dashC[] = "-c";
    char* argv[] = {sh, dashC, const_cast<char*>(script.constData()), nullptr};
    pid_t child = 0;
    if (posix_spawn(&child, sh, &actions, nullptr, argv, environ) != 0)
        FuzzFailure("posix_spawn", {});
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    QByteArray output;
    char buffer[4096];
    // libFuzzer's timer interrupts the read now and then.
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) != 0;) {
        if (n > 0)
            output.append(buffer, n);
        else if (errno != EINTR)
            break;
    }
    close(out[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return output;
}

// A batch file's line after cmd's reading: "%%" is one "%", a lone "%" would start an expansion; a
// character that cmd acts on must not stand outside double quotes. Empty when the line fails that.
std::optional<QString> ReadByCmd(const QString& line)
{
    QString read;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (c == QLatin1Char('%')) {
            if (i + 1 >= line.size() || line[i + 1] != QLatin1Char('%'))
                return std::nullopt;
            read += c;
            ++i;
            continue;
        }
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (!quoted && QStringLiteral("&|<>^()").contains(c))
            return std::nullopt;
        read += c;
    }
    return read;
}

// The C runtime's reading of a command line into arguments.
QStringList ParseLikeTheCRuntime(const QString& line)
{
    QStringList arguments;
    QString argument;
    bool inArgument = false, quoted = false;
    for (qsizetype i = 0; i < line.size();) {
        const QChar c = line[i];
        if (!quoted && (c == QLatin1Char(' ') || c == QLatin1Char('\t'))) {
            if (inArgument)
                arguments.append(argument);
            argument.clear();
            inArgument = false;
            ++i;
            continue;
        }
        inArgument = true;
        if (c == QLatin1Char('\\')) {
            qsizetype backslashes = 0;
            while (i < line.size() && line[i] == QLatin1Char('\\')) {
                ++backslashes;
                ++i;
            }
            if (i < line.size() && line[i] == QLatin1Char('"')) {
                argument += QString(backslashes / 2, QLatin1Char('\\'));
                if (backslashes % 2) {
                    argument += QLatin1Char('"');
                    ++i;
                }
            } else {
                argument += QString(backslashes, QLatin1Char('\\'));
            }
            continue;
        }
        if (c == QLatin1Char('"')) {
            if (quoted && i + 1 < line.size() && line[i + 1] == QLatin1Char('"')) {
                argument += QLatin1Char('"');
                i += 2;
                continue;
            }
            quoted = !quoted;
            ++i;
            continue;
        }
        argument += c;
        ++i;
    }
    if (inArgument)
        arguments.append(argument);
    return arguments;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    QStringList values;
    const int count = input.ConsumeIntegralInRange(1, 4);
    for (int i = 0; i < count; ++i)
        values.append(QString::fromStdString(input.ConsumeRandomLengthString(24)));
    bool nul = false, lineBreak = false;
    for (const QString& value : values) {
        nul = nul || value.contains(QChar(0));
        lineBreak = lineBreak || value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r'));
    }

    ToolCommand command{QStringLiteral("printf '%s\\0'"), {}};
    for (const QString& value : values)
        command.items.append(CommandItem::value(value));
    const Outcome<QString> renderedPosix = RenderPosix(command);
    if (!renderedPosix) {
        FUZZ_CHECK(nul,
                   QStringLiteral("refused without a NUL: %1").arg(Shown(values.join(QLatin1Char('|')))));
        return 0;
    }
    const QString posix = *renderedPosix;
    FUZZ_CHECK(!nul, QStringLiteral("a NUL was rendered: %1").arg(Shown(posix)));
    QByteArray expected;
    for (const QString& value : values)
        expected += value.toUtf8() + '\0';
    const QByteArray passed = RunBySh(posix);
    FUZZ_CHECK(passed == expected, QStringLiteral("line %1\nsh passed %2").arg(Shown(posix), Shown(passed)));

    command.tool = QStringLiteral("pg_dump");
    const Outcome<QString> renderedWindows = RenderWindows(command);
    if (!renderedWindows) {
        FUZZ_CHECK(lineBreak,
                   QStringLiteral("refused without a line break: %1").arg(Shown(values.join('|'))));
        return 0;
    }
    const QString windows = *renderedWindows;
    FUZZ_CHECK(!lineBreak, QStringLiteral("a line break was rendered: %1").arg(Shown(windows)));
    const std::optional<QString> read = ReadByCmd(windows);
    FUZZ_CHECK(read.has_value(), QStringLiteral("cmd would act on %1").arg(Shown(windows)));
    QStringList arguments = ParseLikeTheCRuntime(*read);
    FUZZ_CHECK(!arguments.isEmpty() && arguments.takeFirst() == QLatin1String("pg_dump"), Shown(windows));
    FUZZ_CHECK(arguments == values, QStringLiteral("line %1\nthe tool reads %2")
                                        .arg(Shown(windows), Shown(arguments.join(QLatin1Char('|')))));
    return 0;
}
