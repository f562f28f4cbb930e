// What keeping the user's work costs the window, and whether it holds when the program is killed:
//   search of a history of 100,000 entries for a word that 1,000 of them hold, to the first screen;
//   appending one entry on the window's thread; the longest stretch without a repaint while typing
//   into a 50 MB text whose journal is written; and kill trials: the real main window types a script
//   (scripted, at a random pace), is killed with SIGKILL at a random moment, and the journal must
//   hold exactly the editor's text of some moment in the last second before the kill.
//     scripts/bench-one.sh bench_window_keeping [kill trials, 200 by default | "journal": the 50 MB case
//     alone]
#include "BenchSupport.h"
#include "RepaintProbe.h"
#include "app/ui/TovalinApplication.h"
#include "app/ui/UMain.h"
#include "common/ui/SqlEditor.h"
#include "db/UDMdb.h"
#include "support/ScriptedInteraction.h"
#include "workbench/EditorJournal.h"
#include "workbench/QueryHistory.h"
#include "workbench/ui/EditorKeeper.h"
#include "workbench/ui/HistoryWindow.h"
#include "workbench/ui/Workbench.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {
qint64 MonotonicMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

double Largest(const std::vector<double>& values)
{
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

struct Window {
    ScriptedInteraction user;
    TfrmMain frmMain{user};
    TDMdb database;
    Window()
    {
        frmMain.bindDatabase(database);
        frmMain.show();
        QCoreApplication::processEvents();
    }
};

const QString kScript = QStringLiteral(
    "select o.id, o.placed_at, c.name, sum(l.quantity * l.price) as total\n"
    "from orders o\n  join customers c on c.id = o.customer_id\n  join order_lines l on l.order_id = o.id\n"
    "where o.placed_at >= date '2024-01-01' and c.country = 'NZ'\n"
    "group by o.id, o.placed_at, c.name\nhaving sum(l.quantity * l.price) > 100\norder by total desc;\n");

// The child of a kill trial: the main window, typed into at a random pace; after each key it says on
// stdout when (the monotonic clock, which the parent shares) and how long the text has become.
int Typer()
{
    Window w;
    SqlEditor* editor = w.frmMain.widgets().MemoSQL;
    editor->setFocus();
    std::printf("ready\n");
    std::fflush(stdout);
    int typed = 0;
    QTimer pace;
    pace.setSingleShot(true);
    QObject::connect(&pace, &QTimer::timeout, [&] {
        const QChar c = kScript[typed % kScript.size()];
        if (c == QLatin1Char('\n'))
            QTest::keyClick(editor, Qt::Key_Return);
        else
            QTest::keyClicks(editor, QString(c));
        ++typed;
        std::printf("%lld %d\n", MonotonicMs(), int(editor->SendScintilla(QsciScintilla::SCI_GETTEXTLENGTH)));
        std::fflush(stdout);
        pace.start(int(QRandomGenerator::global()->bounded(2, 40)));
    });
    pace.start(1);
    return QCoreApplication::exec();
}

// The editor's text as the child reported it: lengths grow one key at a time and the text is always
// the start of what the script types (with the editor's CR LF line breaks).
QByteArray Typed(int length)
{
    QByteArray all;
    while (all.size() < length)
        all += kScript.toUtf8().replace("\n", "\r\n");
    return all.left(length);
}

int KillTrials(int trials)
{
    int held = 0;
    std::vector<double> staleness;
    for (int trial = 0; trial < trials; ++trial) {
        QTemporaryDir home;
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_STATE_HOME"), home.path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--typer")});
        std::vector<std::pair<qint64, int>> reports;
        QByteArray pending;
        const auto readReports = [&] {
            pending += child.readAllStandardOutput();
            qsizetype end;
            while ((end = pending.indexOf('\n')) >= 0) {
                const QList<QByteArray> fields = pending.left(end).split(' ');
                pending.remove(0, end + 1);
                if (fields.size() == 2)
                    reports.emplace_back(fields[0].toLongLong(), fields[1].toInt());
            }
        };
        while (reports.empty() && child.waitForReadyRead(30000))
            readReports();
        const qint64 killAt = MonotonicMs() + QRandomGenerator::global()->bounded(200, 2500);
        while (MonotonicMs() < killAt) {
            child.waitForReadyRead(int(std::max<qint64>(1, killAt - MonotonicMs())));
            readReports();
        }
        const qint64 killed = MonotonicMs();
        ::kill(pid_t(child.processId()), SIGKILL);
        child.waitForFinished();
        readReports();

        // The text of one second before the kill, and the last one the child reported.
        int before = 0, last = 0;
        for (const auto& [at, length] : reports) {
            if (at <= killed - 1000)
                before = length;
            if (at <= killed)
                last = length;
        }
        const QString folder = home.filePath(QStringLiteral("tovalin"));
        const QList<KeptText> kept = EditorJournal::Kept(folder, QStringLiteral("reader"));
        const std::optional<QByteArray> text =
            kept.isEmpty() ? std::optional<QByteArray>(QByteArray()) : EditorJournal::Read(kept.first().path);
        const bool ok =
            text && text->size() >= before && text->size() <= last && *text == Typed(int(text->size()));
        if (ok) {
            ++held;
            // How old the kept text was at the kill: the time of the first report past its length.
            qint64 staleSince = killed;
            for (const auto& [at, length] : reports)
                if (length > text->size()) {
                    staleSince = at;
                    break;
                }
            staleness.push_back(double(killed - staleSince));
        } else {
            std::fprintf(stderr,
                         "trial %d: kept %lld bytes, typed %d a second before the kill and %d at it\n", trial,
                         text ? qint64(text->size()) : -1LL, before, last);
        }
    }
    std::printf(
        "| %d kills (SIGKILL) at random moments while text is typed | restored text equals the editor's "
        "text of <= 1 s before | %d of %d held; the kept text was %.0f ms old at the median, %.0f ms at "
        "most |\n",
        trials, held, trials, Median(staleness), Largest(staleness));
    return held == trials ? 0 : 1;
}

void SearchAndAppend()
{
    QTemporaryDir folder;
    RunningInstance me(folder.path());
    QueryHistory history(folder.path(), me.id());
    history.flush();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fill"));
        db.setDatabaseName(history.path());
        db.open();
        QSqlQuery q(db);
        q.exec(QStringLiteral("BEGIN"));
        q.prepare(QStringLiteral(
            "INSERT INTO entry (instance, started, duration, server, database, user_name, "
            "statement, outcome, fate) VALUES ('bench', ?, 5, 'localhost', 'shop', 'clerk', ?, "
            "'SELECT 20', 1)"));
        for (int i = 0; i < QueryHistory::kKeptEntries; ++i) {
            q.addBindValue(qint64(1700000000000) + i * 1000);
            q.addBindValue(i % 100 == 0
                               ? QStringLiteral("select * from zanzibar_orders where id = %1").arg(i)
                               : QStringLiteral("select name, price from products p%1 where price > %2 "
                                                "order by name")
                                     .arg(i % 977)
                                     .arg(i));
            q.exec();
        }
        q.exec(QStringLiteral("COMMIT"));
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fill"));

    Window w;
    HistoryWindow window(history, w.frmMain.editorKeeper(), w.frmMain.workbench(), w.user, nullptr);
    window.show();
    QCoreApplication::processEvents();
    std::vector<double> firstScreen;
    int found = 0;
    for (int run = 0; run < 21; ++run) {
        QElapsedTimer timer;
        timer.start();
        window.model().search(run % 2 ? QStringLiteral("zanzibar") : QStringLiteral("products"));
        window.list()->viewport()->repaint();
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        if (run % 2) {
            firstScreen.push_back(ms);
            found = window.model().rowCount();
        }
    }
    QElapsedTimer whole;
    whole.start();
    int all = int(history.search(QStringLiteral("zanzibar"), 100000).size());
    const double allMs = double(whole.nsecsElapsed()) / 1e6;
    std::printf(
        "| search the history at 100,000 entries (a word that matches %d of them) | <= 20 ms to the first "
        "screen | %.1f ms median, %.1f ms at most (first %d rows, the list painted); all %d matches in %.1f "
        "ms |\n",
        all, Median(firstScreen), Largest(firstScreen), found, all, allMs);

    std::vector<double> appends;
    HistoryEntry entry;
    entry.statement = QStringLiteral("insert into orders values (1, now())");
    entry.server = QStringLiteral("localhost");
    entry.database = QStringLiteral("shop");
    entry.outcome = QStringLiteral("INSERT 0 1");
    QElapsedTimer written;
    written.start();
    for (int i = 0; i < 2000; ++i) {
        QElapsedTimer timer;
        timer.start();
        history.append(entry);
        appends.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    history.flush();
    std::printf(
        "| appending one entry, on the GUI thread | <= 1 ms | %.3f ms median, %.3f ms at most (the writer "
        "thread stored 2,000 in %lld ms) |\n",
        Median(appends), Largest(appends), written.elapsed());
}

void LoadBigText(Window& w)
{
    SqlEditor* editor = w.frmMain.widgets().MemoSQL;
    const QByteArray line = "insert into measurements values (1, 'abcdefghijklmnopqrstuvwxyz', 3.14159);\r\n";
    QByteArray text;
    text.reserve(50 << 20);
    while (text.size() < (50 << 20))
        text += line;
    editor->setText(QString::fromUtf8(text));
    editor->setFocus();
}

// The longest stretch without a repaint while a key is typed every 25 ms for 6 s; the time of each key.
qint64 LongestWhileTyping(Window& w, int& keys, std::vector<double>& perKey)
{
    SqlEditor* editor = w.frmMain.widgets().MemoSQL;
    RepaintProbe probe(w.frmMain.widgets().lblRecords);
    probe.start();
    QElapsedTimer typing;
    typing.start();
    keys = 0;
    while (typing.elapsed() < 6000) {
        QElapsedTimer key;
        key.start();
        QTest::keyClicks(editor, QStringLiteral("x"));
        perKey.push_back(double(key.nsecsElapsed()) / 1e6);
        ++keys;
        QTest::qWait(25);
    }
    w.frmMain.editorKeeper().journal().waitUntilWritten();
    return probe.stop();
}

void BigJournal()
{
    Window w;
    SqlEditor* editor = w.frmMain.widgets().MemoSQL;
    LoadBigText(w);
    w.frmMain.editorKeeper().keepNow();
    w.frmMain.editorKeeper().journal().waitUntilWritten();

    std::vector<double> copies;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer timer;
        timer.start();
        w.frmMain.editorKeeper().keepNow();
        copies.push_back(double(timer.nsecsElapsed()) / 1e6);
        w.frmMain.editorKeeper().journal().waitUntilWritten();
    }

    // The same typing three times. First a pass in which the editor settles: the first keys after a
    // 50 MB text was loaded cost the editor itself about 100 ms once (a window without the journal
    // below measures it too). Then with the journal kept as the window keeps it, and with the keeper
    // deaf to the editor, so that the journal's share of the longest stretch is told from the editor's.
    int keys = 0, keysWithout = 0, keysFirst = 0;
    std::vector<double> perKey, perKeyWithout, perKeyFirst;
    const qint64 longestFirst = LongestWhileTyping(w, keysFirst, perKeyFirst);
    const qint64 longest = LongestWhileTyping(w, keys, perKey);
    const qint64 size = QFileInfo(w.frmMain.editorKeeper().journal().path()).size();
    QObject::disconnect(editor, &QsciScintilla::textChanged, &w.frmMain.editorKeeper(), nullptr);
    const qint64 longestWithout = LongestWhileTyping(w, keysWithout, perKeyWithout);

    int keysBare = 0;
    std::vector<double> perKeyBare;
    qint64 longestBare = 0;
    {
        Window bare;
        QObject::disconnect(bare.frmMain.widgets().MemoSQL, &QsciScintilla::textChanged,
                            &bare.frmMain.editorKeeper(), nullptr);
        LoadBigText(bare);
        longestBare = LongestWhileTyping(bare, keysBare, perKeyBare);
    }
    std::printf(
        "| journal of a 50 MB editor text | no stretch without a repaint over 50 ms | %lld ms at most while "
        "%d keys were typed in 6 s, a key %.1f ms median, %.1f ms at most (without the journal: %lld ms at "
        "most, a key %.1f ms median, %.1f ms at most; the copy for the journal: %.1f ms median, %.1f ms at "
        "most; journal %lld bytes). The first 6 s of typing after the text was loaded, the editor's own: "
        "%lld ms at most, a key %.1f ms at most (without the journal: %lld ms, a key %.1f ms) |\n",
        longest, keys, Median(perKey), Largest(perKey), longestWithout, Median(perKeyWithout),
        Largest(perKeyWithout), Median(copies), Largest(copies), size, longestFirst, Largest(perKeyFirst),
        longestBare, Largest(perKeyBare));
}
} // namespace

int main(int argc, char** argv)
{
    TovalinApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.contains(QStringLiteral("--typer")))
        return Typer();
    QTemporaryDir state;
    qputenv("XDG_STATE_HOME", QFile::encodeName(state.path()));
    const int trials = arguments.size() > 1 ? arguments[1].toInt() : 200;
    std::printf("| case | goal | measured |\n|---|---|---|\n");
    // "journal" alone: the 50 MB case only.
    if (arguments.size() > 1 && arguments[1] == QLatin1String("journal")) {
        BigJournal();
        return 0;
    }
    SearchAndAppend();
    BigJournal();
    return KillTrials(trials);
}
