// Opening a million-row result into the result query, and what the grid then pays per screen of
// rows. Needs the server of the test command: source <cluster>/env && build/bench/bench_open
#include "PeakMemory.h"
#include "db/UDMdb.h"
#include "support/TestDatabase.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    TestDatabase db(QStringLiteral("benchopen"));
    TDMdb module;
    db.connect(module.DBConnection);
    const long before = PeakKiB();

    QElapsedTimer timer;
    timer.start();
    module.QGeneral.setSql(QStringLiteral(
        "SELECT g AS id, md5(g::text) AS hash, g * 1.5 AS amount, now() + g * interval '1 second' AS at "
        "FROM generate_series(1, 1000000) g"));
    module.QGeneral.open();
    const qint64 openMs = timer.elapsed();

    timer.restart();
    qsizetype characters = 0;
    for (int row = 0; row < 40; ++row) // one screen of the grid, far down the result
        for (int column = 0; column < 4; ++column)
            characters += module.DSGeneral.index(600000 + row, column).data().toString().size();
    const qint64 screenUs = timer.nsecsElapsed() / 1000;

    const RowStore& rows = *module.QGeneral.rows();
    std::printf("open 1,000,000 rows x 4 columns: %lld ms (server, transfer, libpq's parsing, the copy into "
                "the row store)\n",
                qlonglong(openMs));
    std::printf("one screen of 40 rows read by the grid: %lld us (%lld characters)\n", qlonglong(screenUs),
                qlonglong(characters));
    std::printf(
        "peak memory: +%ld KiB for %zu KiB of values; the row store holds %zu KiB (%.2fx the values)\n",
        PeakKiB() - before, rows.valueBytes() / 1024, rows.memoryBytes() / 1024,
        double(rows.memoryBytes()) / double(rows.valueBytes()));
    return 0;
}
