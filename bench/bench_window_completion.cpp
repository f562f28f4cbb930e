// Ctrl+Space after "tab" in the main window's editor to the pop-up painted, on schemas of 100, 1,000
// and 5,000 tables (the databases tables_N of scripts/bench.sh), alternated (medians). Each press is
// followed at once by the key "l", queued as a user typing ahead would: the pop-up must then offer
// the entries of "tabl" and the editor hold it, or the key was lost. Run under
// QT_QPA_PLATFORM=offscreen, connecting as bench_cases does:
//   bench_window_completion [rounds] [sizes...]
// Prints one line per size: tables median_ms min_ms max_ms entries lost_keys; exits with 3 when a key was
// lost.
#include "BenchSupport.h"
#include "app/ui/UMain.h"
#include "common/ui/SqlEditor.h"
#include "db/DbError.h"
#include "db/UDMdb.h"
#include "schema/ui/SchemaBrowser.h"
#include "support/ScriptedInteraction.h"
#include "workbench/ui/CompletionPopup.h"
#include "workbench/ui/Workbench.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Counts the paints of the completion list, a window of its own, and of the widgets in it.
class PopupPaints final : public QObject {
public:
    PopupPaints() { qApp->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window()->objectName() == QLatin1String("CompletionList"))
            ++paints;
        return false;
    }
};

struct Schema {
    int tables = 0;
    std::unique_ptr<TDMdb> database;
    std::unique_ptr<TfrmMain> window;
    std::unique_ptr<PopupPaints> paints;
    std::vector<double> times;
    int lost = 0;
    qsizetype entries = 0;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 9;
    const std::vector<int> sizes = TableCounts(argc, argv, 2);
    ScriptedInteraction user;
    try {
        std::vector<Schema> schemas;
        for (const int tables : sizes) {
            Schema s;
            s.tables = tables;
            s.database = std::make_unique<TDMdb>();
            s.window = std::make_unique<TfrmMain>(user);
            s.window->bindDatabase(*s.database);
            s.window->resize(1200, 800);
            s.window->show();
            if (!QTest::qWaitForWindowExposed(s.window.get()))
                return 1;
            ConnectAsBench(s.database->DBConnection, QStringLiteral("tables_%1").arg(tables));
            s.window->schemaBrowser().sBtnRefreshClick();
            s.paints = std::make_unique<PopupPaints>();
            schemas.push_back(std::move(s));
        }
        for (int round = 0; round < rounds; ++round) {
            for (Schema& s : schemas) {
                s.window->activateWindow();
                SqlEditor& editor = *s.window->widgets().MemoSQL;
                CompletionPopup& popup = s.window->workbench().completion();
                editor.setFocus();
                editor.replaceText(QStringLiteral("select * from tab"));
                editor.SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
                QTest::qWait(30);
                const int before = s.paints->paints;
                QElapsedTimer timer;
                timer.start();
                // The press and the next key are queued together, as the window system delivers keys
                // typed quickly.
                QCoreApplication::postEvent(&editor, new QKeyEvent(QEvent::KeyPress, Qt::Key_Space,
                                                                   Qt::ControlModifier, QStringLiteral(" ")));
                QCoreApplication::postEvent(&editor, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Space,
                                                                   Qt::ControlModifier, QStringLiteral(" ")));
                bool timed = false;
                QCoreApplication::postEvent(
                    &editor, new QKeyEvent(QEvent::KeyPress, Qt::Key_L, Qt::NoModifier, QStringLiteral("l")));
                QCoreApplication::postEvent(&editor, new QKeyEvent(QEvent::KeyRelease, Qt::Key_L,
                                                                   Qt::NoModifier, QStringLiteral("l")));
                QElapsedTimer bound;
                bound.start();
                while (bound.elapsed() < 10000) {
                    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
                    if (!timed && s.paints->paints > before && popup.isShowing()) {
                        s.times.push_back(double(timer.nsecsElapsed()) / 1e6);
                        timed = true;
                    }
                    if (timed && editor.allText().endsWith(QLatin1String("tabl")))
                        break;
                }
                QTest::qWait(30);
                if (!timed)
                    s.times.push_back(double(timer.nsecsElapsed()) / 1e6);
                const bool typed = editor.allText() == QLatin1String("select * from tabl");
                const bool followed =
                    popup.isShowing() && !popup.entries().isEmpty() &&
                    std::all_of(popup.entries().begin(), popup.entries().end(), [](const QString& e) {
                        return e.startsWith(QLatin1String("tabl"), Qt::CaseInsensitive);
                    });
                if (!typed || !followed)
                    ++s.lost;
                s.entries = popup.entries().size();
                popup.cancel();
                QTest::qWait(10);
            }
        }
        int lost = 0;
        for (const Schema& s : schemas) {
            std::printf("%d %.1f %.1f %.1f %lld %d\n", s.tables, Median(s.times),
                        *std::min_element(s.times.begin(), s.times.end()),
                        *std::max_element(s.times.begin(), s.times.end()), qlonglong(s.entries), s.lost);
            lost += s.lost;
        }
        if (lost > 0)
            return 3; // a key typed behind Ctrl+Space did not reach the editor, or the list did not follow it
    } catch (const DbError& error) {
        std::fprintf(stderr, "%s\n", qPrintable(error.message()));
        return 1;
    }
    return 0;
}
