// Long statements in the window, measured side by side with psql in one run: the first screen and the
// whole of a million-row result, the memory it takes next to its value bytes, the longest stretch
// without a repaint during a long statement and during the fetch, Escape to idle again, and Page Down
// through megabyte values. Needs the server of the test command; scripts/bench.sh builds, starts one
// and runs it:  scripts/bench-one.sh bench_window_statements [runs] [seconds of the long statement]
#include "BenchSupport.h"
#include "RepaintProbe.h"
#include "app/ui/TovalinApplication.h"
#include "app/ui/UMain.h"
#include "common/ui/InputGuard.h"
#include "common/ui/SqlEditor.h"
#include "db/UDMdb.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"

#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QProcess>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <sys/resource.h>
#include <vector>

namespace {

// PsqlSeconds, ServerFirstRowMs and the window all run this same text, so their figures compare.
// The row count is repeated as 1000000 in the check after each window run; change both together.
const QString kMillionRows =
    QStringLiteral("select g, g::text, now(), g*1.5, md5(g::text) from generate_series(1,1000000) g");

// Resident memory now, taken from the VmRSS line; -1 when the file cannot be opened or has no such
// line. The callers use the difference of two readings.
long ResidentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Processor time of this process so far, user and system.
double CpuSeconds()
{
    rusage usage{};
    // RUSAGE_SELF covers all threads of this process but no child process, so the psql runs do not
    // count.
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// When the grid first paints with rows in it.
class FirstRowsProbe final : public QObject {
public:
    // The clock is held by reference and may be started after the probe is built, but it must
    // outlive the probe.
    FirstRowsProbe(QTableView* grid, const QElapsedTimer& clock) : grid_(grid), clock_(clock)
    {
        grid_->viewport()->installEventFilter(this);
    }
    // Milliseconds on the clock at the first paint with rows; -1 as long as there was none.
    qint64 at = -1;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // The filter sees the event before the viewport handles it, so this is the moment painting
        // begins. Paints of an empty grid are passed over, and once a time is set later paints
        // leave it alone.
        if (event->type() == QEvent::Paint && at < 0 && grid_->model()->rowCount() > 0)
            at = clock_.elapsed();
        return false;
    }

private:
    QTableView* grid_;
    const QElapsedTimer& clock_;
};

struct Window {
    // Declared before the main window because that window's constructor takes it by reference.
    ScriptedInteraction user;
    TfrmMain frmMain{user};
    TDMdb module;

    explicit Window(const TestDatabase& db)
    {
        frmMain.bindDatabase(module);
        frmMain.resize(1200, 800);
        frmMain.show();
        QCoreApplication::processEvents();
        db.connect(module.DBConnection);
    }
    // Runs a statement as a user would, by a click on the button. click() calls the connected
    // slots directly, and the measurements read their clocks as soon as this returns, so they
    // count on the statement being over by then.
    void run(const QString& sql)
    {
        user.clear();
        frmMain.widgets().MemoSQL->setText(sql);
        frmMain.widgets().sbtnRunQuery->click();
    }
};

// Wall time of a whole psql process: its start, its connection, the query and the writing of
// unaligned rows to /dev/null. -X keeps a user's psqlrc from changing the run. A failure or more
// than ten minutes ends the benchmark.
double PsqlSeconds(const TestDatabase& db, const QString& sql)
{
    QProcess psql;
    QElapsedTimer timer;
    timer.start();
    psql.start(QStringLiteral("psql"),
               {QStringLiteral("-X"), QStringLiteral("-A"), QStringLiteral("-t"), QStringLiteral("-o"),
                QStringLiteral("/dev/null"), QStringLiteral("-d"), db.name(), QStringLiteral("-c"), sql});
    if (!psql.waitForFinished(600000) || psql.exitCode() != 0)
        qFatal("psql failed: %s", psql.readAllStandardError().constData());
    return double(timer.nsecsElapsed()) / 1e9;
}

// How long the server itself takes to the first row of `sql`, read by plain blocking libpq: the part of
// the first screen that no client can save.
double ServerFirstRowMs(const TestDatabase& db, const QString& sql)
{
    const QByteArray name = db.name().toUtf8(), password = db.server().password.toUtf8(), text = sql.toUtf8();
    const char* keywords[] = {"dbname", "password", nullptr};
    const char* values[] = {name.constData(), password.constData(), nullptr};
    PgConnHandle conn(PQconnectdbParams(keywords, values, 0));
    if (PQstatus(conn.get()) != CONNECTION_OK)
        qFatal("cannot connect: %s", PQerrorMessage(conn.get()));
    // Started only after the connection is made, so the figure holds the query alone.
    QElapsedTimer timer;
    timer.start();
    // Single-row mode has to be asked for right after sending and before the first PQgetResult.
    // Without it libpq would gather all million rows before handing over a result, and the time
    // would be that of the whole fetch.
    if (!PQsendQuery(conn.get(), text.constData()) || !PQsetSingleRowMode(conn.get()))
        qFatal("cannot send");
    AdoptResult(PQgetResult(conn.get()));
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    char error[256];
    PgCancelHandle cancel(PQgetCancel(conn.get()));
    PQcancel(cancel.get(), error, int(sizeof error));
    // After the cancel request, results are still read and freed until libpq returns null, which
    // marks the end of the command.
    while (PGresult* rest = PQgetResult(conn.get()))
        PQclear(rest);
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    TovalinApplication app(argc, argv);
    // At least one run, also when the argument is 0 or not a number (atoi gives 0 for both), so
    // that the medians have a value to work on.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const int sleepSeconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
    TestDatabase db(QStringLiteral("benchwindow"));
    Window w(db);
    RepaintProbe repaints(w.frmMain.widgets().lblRecords);

    // The million rows: psql and the window in turn, so that both see the same machine.
    std::vector<double> psqlSeconds, windowSeconds, firstScreenMs, firstRowsMs, serverFirstRowMs, fetchGapMs,
        cpuSeconds;
    double memoryRatio = 0, storeRatio = 0, valueMiB = 0, residentMiB = 0;
    for (int run = 0; run < runs; ++run) {
        psqlSeconds.push_back(PsqlSeconds(db, kMillionRows));
        serverFirstRowMs.push_back(ServerFirstRowMs(db, kMillionRows));

        // The previous run's result is let go before the baseline is read. malloc_trim then hands
        // freed heap pages back to the system; pages still resident would raise the baseline and
        // make the growth look too small.
        w.module.QGeneral.close();
        malloc_trim(0);
        const long before = ResidentKiB();
        QElapsedTimer clock;
        FirstRowsProbe firstRows(w.frmMain.widgets().DBGresults, clock);
        qint64 arrived = -1;
        // The slot notes only the first arrival. It refers to locals of this round, hence the
        // disconnect further down, before they go out of scope.
        const QMetaObject::Connection arrival =
            QObject::connect(&w.module.QGeneral, &PgQuery::rowsArrived, [&] {
                if (arrived < 0)
                    arrived = clock.elapsed();
            });
        repaints.start();
        const double cpuBefore = CpuSeconds();
        clock.start();
        w.run(kMillionRows);
        windowSeconds.push_back(double(clock.nsecsElapsed()) / 1e9);
        cpuSeconds.push_back(CpuSeconds() - cpuBefore);
        fetchGapMs.push_back(double(repaints.stop()));
        firstScreenMs.push_back(double(firstRows.at));
        firstRowsMs.push_back(double(arrived));
        QObject::disconnect(arrival);
        if (w.module.QGeneral.recordCount() != 1000000)
            qFatal("the window did not get the million rows");
        const RowStore& rows = *w.module.QGeneral.rows();
        // The memory figures are overwritten in each round, so the report shows those of the last
        // one, while the times are medians. For example, 99 MiB of growth for 90 MiB of values
        // gives a ratio of 1.10.
        valueMiB = double(rows.valueBytes()) / (1024 * 1024);
        residentMiB = double(ResidentKiB() - before) / 1024;
        memoryRatio = residentMiB / valueMiB;
        storeRatio = double(rows.memoryBytes()) / double(rows.valueBytes());
    }
    // Drops the million rows so that the cases below do not run with them loaded.
    w.module.QGeneral.close();

    // A long statement: the window goes on repainting.
    repaints.start();
    w.run(QStringLiteral("select pg_sleep(%1)").arg(sleepSeconds));
    const qint64 sleepGap = repaints.stop();

    // Escape during a statement: until the window takes input again.
    std::vector<double> escapeMs;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer sinceEscape;
        // The timer fires while run() is still waiting for the statement, one second in. The clock
        // starts just before the key press, so that second is not part of the figure.
        QTimer::singleShot(1000, [&] {
            sinceEscape.start();
            QTest::keyClick(w.frmMain.widgets().MemoSQL, Qt::Key_Escape);
        });
        w.run(QStringLiteral("select pg_sleep(60)"));
        // An invalid clock means the statement ended before Escape was ever pressed; an engaged
        // guard means the window still refuses input. Either way there is no time worth reporting.
        if (w.frmMain.inputGuard().engaged() || !sinceEscape.isValid())
            qFatal("the statement did not end by Escape");
        escapeMs.push_back(double(sinceEscape.nsecsElapsed()) / 1e6);
    }

    // Two hundred values of a megabyte each: a screen further down.
    w.run(QStringLiteral("select g, repeat('x', 1000000) as big from generate_series(1, 200) g"));
    QTableView* grid = w.frmMain.widgets().DBGresults;
    grid->setFocus();
    std::vector<double> pageDownMs;
    for (int page = 0; page < 5; ++page) {
        QElapsedTimer timer;
        timer.start();
        QTest::keyClick(grid, Qt::Key_PageDown);
        // repaint() paints at once instead of queueing an update, so the cost of drawing the new
        // page falls inside the timing.
        grid->viewport()->repaint();
        QCoreApplication::processEvents();
        pageDownMs.push_back(double(timer.nsecsElapsed()) / 1e6);
    }

    const double psqlS = Median(psqlSeconds), windowS = Median(windowSeconds);
    std::printf("median of %d runs; values of the result %.1f MiB; the window's own processor time for the "
                "1M rows %.2f s\n\n",
                runs, valueMiB, Median(cpuSeconds));
    std::printf("| case | goal | measured |\n|---|---|---|\n");
    std::printf("| first screen of the 1M-row query shown | <= 100 ms after the click | %.0f ms (psql shows "
                "nothing until %.2f s) |\n",
                Median(firstScreenMs), psqlS);
    // The ratio is window time over psql time: 1.2 s against 1.5 s prints 0.80x, and below 1 the
    // window was faster.
    std::printf(
        "| the whole 1M-row result complete | <= 1.0x psql | %.2f s against psql's %.2f s (%.2fx) |\n",
        windowS, psqlS, windowS / psqlS);
    std::printf("| memory of the complete result | <= 1.2x the value bytes | %.2fx (+%.0f MiB resident for "
                "%.0f MiB of values, grid included; the store alone %.2fx) |\n",
                memoryRatio, residentMiB, valueMiB, storeRatio);
    std::printf("| longest stretch without a repaint | <= 50 ms | %lld ms during a %d s statement, %.0f ms "
                "during the 1M-row fetch |\n",
                qlonglong(sleepGap), sleepSeconds, Median(fetchGapMs));
    std::printf("| Escape to cancelled, window idle again | <= 200 ms | %.0f ms |\n", Median(escapeMs));
    std::printf(
        "\nThe first rows of the 1M-row query reached the window after %.0f ms; the server alone takes "
        "%.0f ms to its first row.\n",
        Median(firstRowsMs), Median(serverFirstRowMs));
    std::printf("Page Down through 200 values of 1 MB: %.1f ms a page (slowest %.1f ms)\n",
                Median(pageDownMs), *std::max_element(pageDownMs.begin(), pageDownMs.end()));
    return 0;
}
