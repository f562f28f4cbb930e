// The cases of scripts/bench.sh that need no window, each against its peer in the same run:
//   bench_cases open ROWS        our open of a stored table against psql -A printing it
//   bench_cases sort ROWS COLUMN our client-side order against the server's ORDER BY (same collation)
//   bench_cases export ROWS      open and CSV file, end to end, against psql's \copy
//   bench_cases completion TABLES a completion rebuild from the column cache, and the first one
// Connects to the database named by PGDATABASE on the server of PGHOST/PGPORT/PGUSER with the password
// in TOVALIN_TEST_PASSWORD (what scripts/bench.sh sets up). Prints one line:
//   ours_ms reference_ms peak_kib
// Ours and the peer run alternately, three times each; the medians are printed.
#include "BenchSupport.h"
#include "PeakMemory.h"
#include "db/DbError.h"
#include "db/ResultOrder.h"
#include "db/UDMdb.h"
#include "schema/ColumnCache.h"
#include "workbench/CompletionList.h"
#include "workbench/CsvWriter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

// The time psql takes for one command, from start to exit.
double Psql(const QStringList& arguments)
{
    QProcess psql;
    psql.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    psql.start(QStringLiteral("psql"), QStringList{"-X", "-q", "-v", "ON_ERROR_STOP=1"} + arguments);
    if (!psql.waitForFinished(-1) || psql.exitCode() != 0)
        qFatal("psql failed: %s", psql.readAllStandardError().constData());
    return double(timer.nsecsElapsed()) / 1e6;
}

double Timed(const std::function<void()>& work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

// The server's execution time of a statement, from EXPLAIN ANALYZE (no rows travel).
double ServerTime(PgConnection& connection, const QString& statement)
{
    const StatementOutcome outcome =
        connection.execute(QStringLiteral("EXPLAIN (ANALYZE, TIMING OFF) ") + statement);
    static const QRegularExpression executionTime(QStringLiteral("Execution Time: ([0-9.]+) ms"));
    for (int row = 0; row < PQntuples(outcome.result.get()); ++row) {
        const auto match = executionTime.match(QString::fromUtf8(PQgetvalue(outcome.result.get(), row, 0)));
        if (match.hasMatch())
            return match.captured(1).toDouble();
    }
    qFatal("no execution time in the plan");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_cases open|sort|export|completion SIZE [COLUMN]\n");
        return 2;
    }
    const QString kind = QString::fromLatin1(argv[1]);
    const int size = std::atoi(argv[2]);
    const QString table = QStringLiteral("rows_%1").arg(size);
    const int rounds = 3;
    std::vector<double> ours, peer;
    try {
        TDMdb module;
        ConnectAsBench(module.DBConnection);
        PgQuery& query = module.QGeneral;
        if (kind == QLatin1String("open")) {
            for (int round = 0; round < rounds; ++round) {
                ours.push_back(Timed([&] {
                    query.setSql(QStringLiteral("SELECT * FROM ") + table);
                    query.open();
                }));
                peer.push_back(Psql({"-A", "-c", QStringLiteral("SELECT * FROM ") + table}));
            }
        } else if (kind == QLatin1String("sort")) {
            const QString column = QString::fromLatin1(argc > 3 ? argv[3] : "t");
            // The same collation on both sides: ICU's en-US.
            QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
            const QString collate =
                column == QLatin1String("t") ? QStringLiteral(" COLLATE \"en-US-x-icu\"") : QString();
            query.setSql(QStringLiteral("SELECT %1 FROM %2").arg(column, table));
            query.open();
            for (int round = 0; round < rounds; ++round) {
                ours.push_back(Timed([&] { AscendingRowOrder(query.rows(), 0); }));
                peer.push_back(ServerTime(
                    module.DBConnection,
                    QStringLiteral("SELECT %1 FROM %2 ORDER BY %1%3").arg(column, table, collate)));
            }
        } else if (kind == QLatin1String("export")) {
            const QString ourFile = QStringLiteral("/tmp/tovalin-bench-ours.csv");
            const QString peerFile = QStringLiteral("/tmp/tovalin-bench-psql.csv");
            for (int round = 0; round < rounds; ++round) {
                ours.push_back(Timed([&] {
                    query.setSql(QStringLiteral("SELECT * FROM ") + table);
                    query.open();
                    QFile out(ourFile);
                    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
                        qFatal("cannot write %s", qPrintable(ourFile));
                    CsvWriter writer(out);
                    writer.writeHeader(*query.rows());
                    for (int row = 0; row < query.rows()->rowCount(); ++row)
                        writer.writeRow(*query.rows(), row);
                    writer.finish();
                }));
                query.close();
                peer.push_back(
                    Psql({"-c", QStringLiteral("\\copy %1 TO '%2' CSV HEADER").arg(table, peerFile)}));
            }
            QFile::remove(ourFile);
            QFile::remove(peerFile);
        } else if (kind == QLatin1String("completion")) {
            PgConnection& connection = module.DBConnection;
            ColumnCache cache(connection);
            const QStringList names = connection.tableNames();
            QualifiedColumnTexts texts;
            auto rebuild = [&] {
                QStringList entries;
                const std::vector<QStringList>* qualified = nullptr;
                FillCompletionList(
                    QStringLiteral("tab"), names,
                    [&](int table) {
                        if (!qualified)
                            qualified = &texts.of(names, cache.columnNamesOfEach(names));
                        return (*qualified)[std::size_t(table)];
                    },
                    {}, {}, {}, entries);
            };
            // Ours: a rebuild from the cache; the reference: the first rebuild after a refresh, which
            // reads the cache in one exchange and builds the "table.column" texts.
            for (int round = 0; round < rounds; ++round) {
                cache.forget();
                texts = QualifiedColumnTexts();
                peer.push_back(Timed(rebuild));
                ours.push_back(Timed(rebuild));
            }
        } else {
            std::fprintf(stderr, "unknown case %s\n", argv[1]);
            return 2;
        }
    } catch (const DbError& error) {
        std::fprintf(stderr, "%s\n", qPrintable(error.message()));
        return 1;
    }
    std::printf("%.1f %.1f %ld\n", Median(ours), Median(peer), PeakKiB());
    return 0;
}
