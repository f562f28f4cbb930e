// Sorting a million-row result by each column type, and exporting it as CSV: time and peak memory.
// Run by hand: bench_results [rows]
#include "db/PgHandles.h"
#include "db/PgTypes.h"
#include "db/ResultOrder.h"
#include "db/RowStore.h"
#include "workbench/CsvWriter.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QTemporaryFile>

#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <random>
#include <string>
#include <vector>

namespace {

// Resident and peak resident memory in KiB, from /proc/self/status.
long statusKiB(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // The colon makes the field name match whole. A line such as "VmHWM:   123456 kB" is cut after
    // the key, trimmed and split at the space, giving 123456.
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLong();
    // Reached when no line carries the field; an unreadable status file gives the same -1.
    return -1;
}

// Lets the next peak reading start from the memory in use now (Linux 4.0 and later); the heap is
// trimmed first so that memory freed by the step before does not hide this step's growth.
void resetPeak()
{
    malloc_trim(0);
    // Where this file cannot be opened the peak is not reset, and later readings still include the
    // highest point of earlier steps.
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (clearRefs.open(QIODevice::WriteOnly))
        clearRefs.write("5");
}

// Covers one step: construct it just before the work and call report() right after. The
// constructor starts the clock last, so trimming the heap and reading /proc are not timed.
struct Measure {
    QElapsedTimer timer;
    long rssBefore = 0;
    Measure()
    {
        resetPeak();
        rssBefore = statusKiB("VmRSS");
        timer.start();
    }
    void report(const char* what) const
    {
        // Read before the memory figures, so that parsing /proc does not count as part of the
        // step.
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        // The growth is the peak less the resident size at the start: 500000 KiB before and a peak
        // of 620000 print as "+120000 KiB over 500000 KiB".
        std::printf("%-28s %9.1f ms   peak +%ld KiB over %ld KiB\n", what, ms, statusKiB("VmHWM") - rssBefore,
                    rssBefore);
    }
};

// Mixed case, accents and inner spaces give the collation more to decide than plain byte order
// would.
std::string word(std::mt19937_64& random)
{
    static const char* const syllables[] = {"an", "Be", "cor", "dé", "el", "fu", "Gra", "hü", "is", "ja",
                                            "ko", "lu", "Mé",  "no", "ø",  "pa", "qu",  "ré", "sa", "ti"};
    std::string text;
    // The remainder is 0 to 4, so a word has 2 to 6 syllables.
    const int count = 2 + int(random() % 5);
    for (int i = 0; i < count; ++i) {
        text += syllables[random() % 20];
        if (random() % 8 == 0)
            text += ' ';
    }
    return text;
}

// Fills a libpq result in memory, with no server, and copies it into a row store. A failed
// allocation aborts, since timings on partial data would mean nothing.
std::unique_ptr<RowStore> makeResult(int rows)
{
    PgResultHandle result = AdoptResult(PQmakeEmptyPGresult(nullptr, PGRES_TUPLES_OK));
    // Writable arrays, because the name member of PGresAttDesc is a plain char pointer that a
    // string literal cannot initialise.
    char id[] = "id", label[] = "label", amount[] = "amount", at[] = "at", ok[] = "ok";
    // The fourth member is the format, 0 for text, so the cells below are written as text whatever
    // their type.
    PGresAttDesc columns[] = {{id, 0, 0, 0, PgType::Int4, 4, -1},
                              {label, 0, 0, 0, PgType::Text, -1, -1},
                              {amount, 0, 0, 0, PgType::Numeric, -1, -1},
                              {at, 0, 0, 0, PgType::TimestampTz, 8, -1},
                              {ok, 0, 0, 0, PgType::Bool, 1, -1}};
    if (!result || !PQsetResultAttrs(result.get(), 5, columns))
        std::abort();
    // The fixed seed gives the same rows on every run with the same row count, which keeps timings
    // comparable.
    std::mt19937_64 random(20240131);
    static const char* const offsets[] = {"+00", "+01", "-05", "+05:30", "+14", "-03:30"};
    char text[96];
    auto set = [&](int row, int column, const std::string& value) {
        // PQsetvalue copies the bytes, so the shared buffer can be reused at once. It adds a row
        // only when the index equals the current count, so rows must be filled in ascending order.
        if (!PQsetvalue(result.get(), row, column, const_cast<char*>(value.c_str()), int(value.size())))
            std::abort();
    };
    for (int row = 0; row < rows; ++row) {
        set(row, 0, std::to_string(long(random() % 2'000'000'001) - 1'000'000'000));
        set(row, 1, word(random));
        // About one amount in four is negative, and the cents are padded to two digits: 42 and 7
        // give 42.07, not 42.7.
        std::snprintf(text, sizeof text, "%s%llu.%02llu", random() % 4 ? "" : "-",
                      (unsigned long long)(random() % 100'000'000), (unsigned long long)(random() % 100));
        set(row, 2, text);
        // Days stop at 28 so that every month is valid. The mixed offsets make text order differ
        // from time order: 10:00+14 is 20:00 UTC the day before, earlier than 09:00-05 on the same
        // date, which is 14:00 UTC.
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%06d%s", 1900 + int(random() % 200),
                      1 + int(random() % 12), 1 + int(random() % 28), int(random() % 24), int(random() % 60),
                      int(random() % 60), int(random() % 1'000'000), offsets[random() % 6]);
        set(row, 3, text);
        // About one row in twenty is NULL; the length of -1 is what tells libpq NULL rather than
        // an empty string.
        if (random() % 20 == 0)
            PQsetvalue(result.get(), row, 4, nullptr, -1);
        else
            set(row, 4, random() % 2 ? "t" : "f");
    }
    auto store = std::make_unique<RowStore>();
    store->setColumns(result.get());
    store->appendRows(result.get());
    store->finish();
    return store;
}

} // namespace

int main(int argc, char** argv)
{
    // Set before any sorting, so that the text order does not depend on the language of the
    // environment.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const int rows = argc > 1 ? std::atoi(argv[1]) : 1'000'000;
    std::printf("%d rows, five columns (int4, text, numeric, timestamptz, bool)\n", rows);

    QElapsedTimer building;
    building.start();
    const std::unique_ptr<RowStore> result = makeResult(rows);
    std::printf("%-28s %9.1f ms   resident %ld KiB\n", "build the result",
                double(building.nsecsElapsed()) / 1e6, statusKiB("VmRSS"));

    {
        // Opened before the measurement starts, and removed at the end of this block, before the
        // sorts.
        QTemporaryFile file;
        if (!file.open())
            return 1;
        const Measure measure;
        CsvWriter writer(file);
        writer.writeHeader(*result);
        for (int row = 0; row < rows; ++row)
            writer.writeRow(*result, row);
        writer.finish();
        measure.report("CSV export");
        std::printf("%-28s %9.1f MiB\n", "  file size", double(file.size()) / (1024 * 1024));
    }

    // In the column order of makeResult; the loop below uses one index for both.
    const char* const names[] = {"sort int4", "sort text (collation)", "sort numeric", "sort timestamptz",
                                 "sort bool"};
    for (int column = 0; column < 5; ++column) {
        const Measure measure;
        const std::vector<int> order = AscendingRowOrder(result.get(), column);
        measure.report(names[column]);
        // An order must hold one entry per row; any other length ends the run with 1.
        if (order.size() != std::size_t(rows))
            return 1;
    }

    // What the window feels: the longest stretch without a chance to repaint during the text sort.
    QElapsedTimer sinceLastPause;
    qint64 longestMs = 0;
    int pauses = 0;
    sinceLastPause.start();
    // Each call ends one stretch and starts the next. Calls at 30, 75 and 90 ms in a sort of 100
    // ms give stretches of 30, 45, 15 and 10, so 45 is reported.
    AscendingRowOrder(result.get(), 1, [&] {
        longestMs = std::max(longestMs, sinceLastPause.elapsed());
        sinceLastPause.restart();
        ++pauses;
    });
    // Counts the stretch after the last call too; with no calls at all this is the whole sort.
    longestMs = std::max(longestMs, sinceLastPause.elapsed());
    std::printf("%-28s %9lld ms longest stretch, %d pauses\n", "sort text, window repaints",
                qlonglong(longestMs), pauses);
    return 0;
}
