// One "Refresh all" of the main window (lists, tree, every lookup of its nodes) against the server's
// own time for the same statements (pg_stat_statements), and the round trips it took as the delaying
// proxy counted them (scripts/bench.sh). Run under QT_QPA_PLATFORM=offscreen:
//   bench_refresh COUNT_FILE     connects as bench_cases does; PGPORT may name the proxy
//   (SERVER_PORT names the server itself, for the statistics)
// Prints one line: ours_ms reference_ms peak_kib round_trips
#include "PeakMemory.h"
#include "app/ui/UMain.h"
#include "db/DbError.h"
#include "db/UDMdb.h"
#include "schema/ui/SchemaBrowser.h"
#include "support/ScriptedInteraction.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

long RoundTrips(const QString& countFile)
{
    QFile file(countFile);
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLong() : -1;
}

void Connect(PgConnection& connection)
{
    connection.setHostName(qEnvironmentVariable("PGHOST"));
    connection.setUserName(qEnvironmentVariable("PGUSER"));
    connection.setPassword(qEnvironmentVariable("TOVALIN_TEST_PASSWORD"));
    connection.setDatabaseName(qEnvironmentVariable("PGDATABASE"));
    connection.open();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString countFile = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const QByteArray throughPort = qgetenv("PGPORT");
    try {
        // The statistics go straight to the server, past the proxy.
        if (qEnvironmentVariableIsSet("SERVER_PORT"))
            qputenv("PGPORT", qgetenv("SERVER_PORT"));
        PgConnection statistics;
        Connect(statistics);
        qputenv("PGPORT", throughPort);

        ScriptedInteraction user;
        TfrmMain window(user);
        TDMdb database;
        window.bindDatabase(database);
        window.show();
        QCoreApplication::processEvents();
        Connect(database.DBConnection);

        const QString serverTime = QStringLiteral(
            "SELECT coalesce(sum(total_exec_time + total_plan_time), 0) FROM pg_stat_statements "
            "WHERE dbid = (SELECT oid FROM pg_database WHERE datname = current_database()) "
            "AND query NOT LIKE '%pg_stat_statements%'");
        std::vector<double> ours, reference, trips;
        for (int round = 0; round < 3; ++round) {
            statistics.executeRaw(QStringLiteral("SELECT pg_stat_statements_reset()"));
            const long tripsBefore = RoundTrips(countFile);
            QElapsedTimer timer;
            timer.start();
            window.schemaBrowser().sBtnRefreshClick();
            ours.push_back(double(timer.nsecsElapsed()) / 1e6);
            trips.push_back(double(RoundTrips(countFile) - tripsBefore));
            const StatementOutcome outcome = statistics.executeRaw(serverTime);
            reference.push_back(QByteArray(PQgetvalue(outcome.result.get(), 0, 0)).toDouble());
            if (!user.messages().isEmpty())
                qFatal("the refresh showed a box: %s", qPrintable(user.messages().join(u'\n')));
        }
        std::printf("%.1f %.1f %ld %.0f\n", Median(ours), Median(reference), PeakKiB(), Median(trips));
    } catch (const DbError& error) {
        std::fprintf(stderr, "%s\n", qPrintable(error.message()));
        return 1;
    }
    return 0;
}
