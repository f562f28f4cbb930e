// Loading a large query file into the window's editor: time, the peak memory the load adds, and the
// longest stretch during which the window could not repaint. Needs no server:
//   bash scripts/bench-one.sh window_query_load           (250 MB with CR LF line ends)
//   build/bench/bench_window_query_load MB crlf|lf|cp1252
#include "app/ui/UMain.h"
#include "common/ui/SqlEditor.h"
#include "support/ScriptedInteraction.h"
#include "workbench/ui/QueryFiles.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

long StatusKiB(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::stol(line.substr(std::string(field).size()));
    return 0;
}

// Lines like those of a data dump, each about 90 bytes.
bool WriteQueryFile(const QString& path, qint64 bytes, const QByteArray& style)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray lineEnd = style == "lf" ? "\n" : "\r\n";
    const QByteArray accented = style == "cp1252" ? "caf\xE9" : "cafe";
    QByteArray block;
    qint64 written = 0;
    for (qint64 row = 0; written < bytes; ++row) {
        block += "INSERT INTO orders (id, name, qty, note) VALUES (" + QByteArray::number(row) + ", '" +
                 accented + " " + QByteArray::number(row % 977) + "', " + QByteArray::number(row % 50) +
                 ", 'a note of some length');" + lineEnd;
        if (block.size() > (1 << 20) || written + block.size() >= bytes) {
            written += file.write(block);
            block.clear();
        }
    }
    return file.error() == QFileDevice::NoError;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const qint64 megabytes = argc > 1 ? std::atoll(argv[1]) : 250;
    const QByteArray style = argc > 2 ? QByteArray(argv[2]) : QByteArray("crlf");
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("big.sql"));
    if (!WriteQueryFile(path, megabytes * 1024 * 1024, style)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return 1;
    }
    const qint64 fileBytes = QFile(path).size();

    ScriptedInteraction user;
    TfrmMain window(user);
    window.show();
    QCoreApplication::processEvents();

    // The longest gap between two ticks of a 10 ms timer is the longest time the window stood still.
    QElapsedTimer sinceTick;
    qint64 longestGapMs = 0;
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestGapMs = std::max(longestGapMs, sinceTick.restart());
        ++ticks;
    });

    // Resetting the peak makes it the peak of the load alone.
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = StatusKiB("VmRSS:");
    user.fileAnswers.push_back(path);
    QElapsedTimer timer;
    timer.start();
    sinceTick.start();
    ticker.start(10);
    window.queryFiles().sbtnOpenQueryClick();
    const qint64 loadMs = timer.elapsed();
    longestGapMs = std::max(longestGapMs, sinceTick.elapsed());
    ticker.stop();
    const long peak = StatusKiB("VmHWM:");

    if (!user.messages().isEmpty()) {
        std::fprintf(stderr, "the load failed: %s\n", qPrintable(user.messages().join(QLatin1Char('\n'))));
        return 1;
    }
    const double fileMiB = double(fileBytes) / (1024 * 1024);
    const double addedMiB = double(peak - before) / 1024;
    std::printf("file: %.1f MiB (%s line ends), %d editor lines\n", fileMiB, style.constData(),
                window.widgets().MemoSQL->QsciScintilla::lines());
    std::printf("load: %lld ms; longest stretch without repaint: %lld ms (%d ticks of 10 ms ran)\n",
                qlonglong(loadMs), qlonglong(longestGapMs), ticks);
    std::printf("peak memory added by the load: %.0f MiB = %.2f x the file\n", addedMiB, addedMiB / fileMiB);
    std::printf("peak memory of the process: %.0f MiB\n", double(peak) / 1024);
    return 0;
}
