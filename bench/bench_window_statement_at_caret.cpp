// Finding the statement at the caret in the SQL editor, as Ctrl+Enter does before anything is sent:
// a 10,000-line script with the caret at its end (goal: 5 ms), and a 10 MB script, where the whole of
// the program's work before the statement goes out (finding it, taking its text from the editor,
// preparing what is sent) must not stall the window for more than 50 ms. Needs no server.
//   scripts/bench-one.sh bench_window_statement_at_caret
#include "common/ui/SqlEditor.h"
#include "workbench/SentStatement.h"
#include "workbench/StatementSplitter.h"
#include "workbench/ui/EditorStatement.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

// A script of the kinds of statement a user keeps: queries over several lines, a function with a
// dollar-quoted body, comments, quoted text with semicolons, a multi-byte name.
QString Script(qsizetype lines)
{
    const QString block =
        QStringLiteral("-- monthly figures for région %1\n"
                       "select r.name, sum(o.total) as total, 'a;b' as note\n"
                       "  from orders o join regions r on r.id = o.region_id\n"
                       " where o.placed >= date '2024-01-01' /* the year; so far */\n"
                       " group by r.name;\n"
                       "create or replace function f%1(x int) returns int language plpgsql as $body$\n"
                       "begin\n"
                       "  return x + 1; -- one more\n"
                       "end $body$;\n"
                       "insert into audit values (%1, E'it\\'s done');\n");
    constexpr qsizetype blockLines = 10;
    QString script;
    for (qsizetype line = 0; line < lines; line += blockLines)
        script += block.arg(line);
    return script;
}

// Best of a few runs, in milliseconds.
double Milliseconds(const std::function<void()>& work, int runs = 5)
{
    double best = 0;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        work();
        const double elapsed = double(timer.nsecsElapsed()) / 1e6;
        best = run == 0 ? elapsed : std::min(best, elapsed);
    }
    return best;
}

void Measure(SqlEditor& editor, const QString& script, const char* name)
{
    editor.setText(script);
    const long end = editor.SendScintilla(SqlEditor::SCI_GETLENGTH);
    editor.SendScintilla(SqlEditor::SCI_GOTOPOS, static_cast<unsigned long>(end));
    StatementChoice choice;
    const double find = Milliseconds([&] { choice = ChooseStatement(editor, {}); });
    qsizetype sent = 0;
    // What Ctrl+Enter does before the statement goes out: find it, take its text, prepare it.
    const double whole = Milliseconds([&] {
        const StatementChoice found = ChooseStatement(editor, {});
        sent = SentStatement(editor.textBetween(found.from, found.to)).statement().size();
    });
    const QString text = script;
    const double utf16 = Milliseconds([&] { PieceAtCaret(text, text.size()); });
    std::printf("%-28s %9lld bytes %7lld lines: at the caret %7.2f ms (the lexer on UTF-16 %7.2f ms), "
                "up to the text sent %7.2f ms (%lld characters)\n",
                name, qlonglong(end), qlonglong(editor.SendScintilla(SqlEditor::SCI_GETLINECOUNT)), find,
                utf16, whole, qlonglong(sent));
    if (!choice.refusal.isEmpty() || choice.to <= choice.from)
        std::printf("  unexpected: %s\n", qPrintable(choice.refusal));
    // For comparison: Run query prepares the whole text the same way.
    const double wholeText =
        Milliseconds([&] { sent = SentStatement(editor.allText()).statement().size(); }, 3);
    std::printf("%-28s Run query's preparation of the whole text: %7.2f ms\n", "", wholeText);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    SqlEditor editor;
    Measure(editor, Script(10'000), "10,000-line script");
    Measure(editor, Script(10'000) + QStringLiteral("\n\n  \n"), "  ... blank lines after it");
    qsizetype lines = 10'000;
    while (Script(lines).toUtf8().size() < 10 * 1024 * 1024)
        lines *= 2;
    QString big = Script(lines);
    big.truncate(big.lastIndexOf(QStringLiteral("-- monthly"), 10 * 1024 * 1024));
    Measure(editor, big, "10 MB script");
    return 0;
}
