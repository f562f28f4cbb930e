// One "Refresh all" of the main window (lists, tree, every lookup of its nodes) against the server's
// own time for the same statements, and the round trips it took as the delaying proxy counted them
// (scripts/bench.sh). The server's time is read two ways: what pg_stat_statements counts (planning and
// executing), and the CPU time of the backend that served the refresh (everything the server did for
// it: parsing, analysing and rewriting the views, the extended protocol's statements and portals,
// sending), from the kernel's scheduler statistics of that process. Run under QT_QPA_PLATFORM=offscreen
// on the server's machine:
//   bench_refresh COUNT_FILE     connects as bench_cases does; PGPORT may name the proxy
//   (SERVER_PORT names the server itself, for the statistics)
// Prints one line: ours_ms counted_ms peak_kib round_trips backend_cpu_ms
#include "BenchSupport.h"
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

// Milliseconds the process has run on a CPU (se.sum_exec_runtime of /proc/PID/sched); -1 when the
// kernel does not tell.
double CpuMs(int pid)
{
    std::ifstream sched("/proc/" + std::to_string(pid) + "/sched");
    std::string line;
    while (std::getline(sched, line))
        if (line.rfind("se.sum_exec_runtime", 0) == 0)
            return std::stod(line.substr(line.find(':') + 1));
    return -1;
}

long RoundTrips(const QString& countFile)
{
    QFile file(countFile);
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLong() : -1;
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
        ConnectAsBench(statistics);
        qputenv("PGPORT", throughPort);

        ScriptedInteraction user;
        TfrmMain window(user);
        TDMdb database;
        window.bindDatabase(database);
        window.show();
        QCoreApplication::processEvents();
        ConnectAsBench(database.DBConnection);

        const QString serverTime = QStringLiteral(
            "SELECT coalesce(sum(total_exec_time + total_plan_time), 0) FROM pg_stat_statements "
            "WHERE dbid = (SELECT oid FROM pg_database WHERE datname = current_database()) "
            "AND query NOT LIKE '%pg_stat_statements%'");
        const int backend = PQbackendPID(database.DBConnection.handle());
        std::vector<double> ours, reference, trips, backendCpu;
        for (int round = 0; round < 3; ++round) {
            statistics.executeRaw(QStringLiteral("SELECT pg_stat_statements_reset()"));
            const long tripsBefore = RoundTrips(countFile);
            const double cpuBefore = CpuMs(backend);
            QElapsedTimer timer;
            timer.start();
            window.schemaBrowser().sBtnRefreshClick();
            ours.push_back(double(timer.nsecsElapsed()) / 1e6);
            backendCpu.push_back(cpuBefore < 0 ? -1 : CpuMs(backend) - cpuBefore);
            trips.push_back(double(RoundTrips(countFile) - tripsBefore));
            const StatementOutcome outcome = statistics.executeRaw(serverTime);
            reference.push_back(QByteArray(PQgetvalue(outcome.result.get(), 0, 0)).toDouble());
            if (!user.messages().isEmpty())
                qFatal("the refresh showed a box: %s", qPrintable(user.messages().join(u'\n')));
        }
        std::printf("%.1f %.1f %ld %.0f %.1f\n", Median(ours), Median(reference), PeakKiB(), Median(trips),
                    Median(backendCpu));
    } catch (const DbError& error) {
        std::fprintf(stderr, "%s\n", qPrintable(error.message()));
        return 1;
    }
    return 0;
}
