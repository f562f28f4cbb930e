#pragma once

// What every fuzz target shares: a failed check prints what differed and aborts, which libFuzzer keeps
// as a finding together with the input.
#include <QByteArray>
#include <QString>

#include <cstdio>
#include <cstdlib>

[[noreturn]] inline void FuzzFailure(const char* check, const QString& detail)
{
    std::fprintf(stderr, "\n*** %s\n%s\n", check, detail.toUtf8().constData());
    std::abort();
}

// Text as a C literal would write it, so that line breaks and odd bytes show.
inline QString Shown(const QByteArray& bytes)
{
    QString shown = QStringLiteral("\"");
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '"' || byte == '\\')
            shown += QStringLiteral("\\") + QLatin1Char(c);
        else if (byte >= 0x20 && byte < 0x7F)
            shown += QLatin1Char(c);
        else
            shown += QStringLiteral("\\x%1").arg(byte, 2, 16, QLatin1Char('0'));
    }
    return shown + QLatin1Char('"');
}

inline QString Shown(const QString& text)
{
    return Shown(text.toUtf8());
}

#define FUZZ_CHECK(condition, detail)                                                                        \
    do {                                                                                                     \
        if (!(condition))                                                                                    \
            FuzzFailure(#condition, detail);                                                                 \
    } while (false)
