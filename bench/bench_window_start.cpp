// Start to the first painted window: the program's own start (`MainProgram`, as app/main.cpp makes
// it) beside a bare Qt 6 main window, each a fresh process of this binary, alternated (medians). The
// time runs from just before the process is started to the line it writes at its window's first
// paint, so it holds the loading of the libraries and the window system's round trips. Runs on the
// display it is given
// (QT_QPA_PLATFORM=offscreen or an X server):
//   bench_window_start [pairs] [text]
// Prints: ours_ms bare_ms, and with `text` also text_ms: the bare window with one line of text in it,
// which pays for the first use of a font (the font configuration, the font list, the first face) as
// any window with text does, and the bare one does not.
#include "BenchSupport.h"
#include "app/ui/MainProgram.h"
#include "app/ui/TovalinApplication.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Says so at the first paint of the window and ends the process at once.
class PaintedThenQuit final : public QObject {
public:
    explicit PaintedThenQuit(QWidget* window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            std::fputs("painted\n", stdout);
            std::fflush(stdout);
            std::_Exit(0);
        }
        return false;
    }
};

int Ours(int argc, char** argv)
{
    TovalinApplication application(argc, argv);
    MainProgram program(application);
    PaintedThenQuit painted(&program.window());
    program.window().show();
    return application.exec();
}

int Bare(int argc, char** argv, bool withText)
{
    QApplication application(argc, argv);
    QMainWindow window;
    window.resize(800, 600);
    if (withText)
        window.setCentralWidget(new QLabel(QStringLiteral("Tovalin PostgreSQL query builder")));
    PaintedThenQuit painted(&window);
    window.show();
    return application.exec();
}

double StartToPaint(const char* self, const char* mode)
{
    QProcess child;
    QElapsedTimer timer;
    timer.start();
    child.start(QString::fromLocal8Bit(self), {QString::fromLatin1(mode)});
    if (!child.waitForReadyRead(30000) || !child.readAll().startsWith("painted"))
        std::fprintf(stderr, "%s: no paint\n", mode);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    child.waitForFinished(10000);
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "ours") == 0)
        return Ours(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "bare") == 0)
        return Bare(argc, argv, false);
    if (argc > 1 && std::strcmp(argv[1], "text") == 0)
        return Bare(argc, argv, true);
    QCoreApplication app(argc, argv);
    // The starts keep their journals and history in a state folder of their own, never the user's.
    QTemporaryDir state;
    qputenv("XDG_STATE_HOME", QFile::encodeName(state.path()));
    const int pairs = argc > 1 ? std::atoi(argv[1]) : 15;
    const bool withText = argc > 2 && std::strcmp(argv[2], "text") == 0;
    std::vector<double> ours, bare, text;
    // One start of each first, so that all find the libraries in the page cache.
    StartToPaint(argv[0], "ours");
    StartToPaint(argv[0], "bare");
    if (withText)
        StartToPaint(argv[0], "text");
    for (int i = 0; i < pairs; ++i) {
        ours.push_back(StartToPaint(argv[0], "ours"));
        bare.push_back(StartToPaint(argv[0], "bare"));
        if (withText)
            text.push_back(StartToPaint(argv[0], "text"));
    }
    if (withText)
        std::printf("%.1f %.1f %.1f\n", Median(ours), Median(bare), Median(text));
    else
        std::printf("%.1f %.1f\n", Median(ours), Median(bare));
    return 0;
}
