// What a user waits for at the keyboard, in the main window's editor: a key ("a", Return, Backspace)
// to the editor's next paint, at the end and at the start of a 10 MB script, beside the same key in a
// 9-character script and in a script of one screen (80 lines), alternated (medians). No server is
// needed:
//   build/bench/bench_window_typing [MB] [pairs]
// Accessibility on (QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 and a bus) or off changes what the editor
// reports per change; the figures are for the environment it runs in.
#include "BenchSupport.h"
#include "app/ui/TovalinApplication.h"
#include "app/ui/UMain.h"
#include "common/ui/SqlEditor.h"
#include "db/UDMdb.h"
#include "support/ScriptedInteraction.h"

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Counts the paints of the editor's viewport.
class PaintSeen final : public QObject {
public:
    explicit PaintSeen(QWidget* viewport) { viewport->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

QString Script(qint64 bytes)
{
    QString text;
    text.reserve(bytes + 200);
    for (int i = 0; text.size() < bytes; ++i)
        text +=
            QStringLiteral("select id, name, created_at from customers where id = %1 and name <> 'x';\r\n")
                .arg(i);
    return text;
}

// Milliseconds from the key's arrival to the end of the editor's next paint.
double KeyToPaint(SqlEditor& editor, PaintSeen& seen, int key, const QString& text)
{
    const int before = seen.paints;
    QElapsedTimer timer;
    timer.start();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(&editor, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(&editor, &release);
    while (seen.paints == before)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    return double(timer.nsecsElapsed()) / 1e6;
}

struct Key {
    const char* name;
    int key;
    QString text;
};

} // namespace

int main(int argc, char** argv)
{
    TovalinApplication app(argc, argv);
    const double megabytes = argc > 1 ? std::atof(argv[1]) : 10;
    const int pairs = argc > 2 ? std::atoi(argv[2]) : 15;
    ScriptedInteraction user;
    TDMdb database;
    TfrmMain window{user};
    window.bindDatabase(database);
    window.resize(1200, 800);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    SqlEditor& editor = *window.widgets().MemoSQL;
    editor.setFocus();
    PaintSeen seen(editor.viewport());

    const QString big = Script(qint64(megabytes * 1024 * 1024));
    const QString small = QStringLiteral("select 1;");
    // A key that moves the lines below it repaints the whole screen of them: a script that just fills
    // the editor shows that cost apart from the script's length.
    const QString screen = Script(80 * 75);
    const Key keys[] = {{"a", Qt::Key_A, QStringLiteral("a")},
                        {"Return", Qt::Key_Return, QStringLiteral("\r")},
                        {"Backspace", Qt::Key_Backspace, QString()}};
    enum class Where { End, Start };
    auto place = [&](const QString& text, Where where) {
        editor.replaceText(text);
        if (where == Where::End)
            editor.SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
        else
            editor.SendScintilla(QsciScintillaBase::SCI_DOCUMENTSTART);
        QCoreApplication::processEvents();
        QTest::qWait(20);
    };

    std::printf("%-34s %10s %10s %7s %10s %7s\n", "case", "ours ms", "9 chars", "ratio", "1 screen", "ratio");
    for (const Where where : {Where::End, Where::Start}) {
        for (const Key& key : keys) {
            std::vector<double> large, tiny, full;
            for (int i = 0; i < pairs; ++i) {
                place(big, where);
                large.push_back(KeyToPaint(editor, seen, key.key, key.text));
                place(small, where);
                tiny.push_back(KeyToPaint(editor, seen, key.key, key.text));
                place(screen, where);
                full.push_back(KeyToPaint(editor, seen, key.key, key.text));
            }
            const double l = Median(large), t = Median(tiny), f = Median(full);
            std::printf(
                "%-34s %10.2f %10.2f %7.2f %10.2f %7.2f\n",
                qPrintable(QStringLiteral("key %1 at the %2 of %3 MB")
                               .arg(QLatin1String(key.name),
                                    where == Where::End ? QStringLiteral("end") : QStringLiteral("start"))
                               .arg(megabytes)),
                l, t, t > 0 ? l / t : 0, f, f > 0 ? l / f : 0);
        }
    }
    return 0;
}
