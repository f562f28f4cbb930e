// "Run statement" in the real window on the real server: the statement at the caret or the selection
// is what reaches the server (its log says so), the refusals, and the place of an error shown in the
// editor for both ways of running.
#include "WindowFixture.h"

#include <QMenuBar>

using namespace Qt::StringLiterals;

namespace {

constexpr int kRanIndicator = 8;
constexpr int kErrorIndicator = 9;

long Send(SqlEditor* editor, unsigned int message, long wParam = 0, long lParam = 0)
{
    return editor->SendScintilla(message, static_cast<unsigned long>(wParam), lParam);
}

bool Marked(SqlEditor* editor, int indicator, long position)
{
    return Send(editor, SqlEditor::SCI_INDICATORVALUEAT, indicator, position) != 0;
}

// Scintilla's position (bytes of UTF-8) of a UTF-16 index of the text.
long BytesBefore(const QString& text, qsizetype index)
{
    return long(text.first(index).toUtf8().size());
}

} // namespace

class RunStatementTest final : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDatabase> db;
    std::unique_ptr<WindowFixture> f;
    qint64 logFrom_ = 0; // the server log's size before the case's session began

    SqlEditor* editor() const { return f->window->widgets().MemoSQL; }

    // The editor holds `marked` without its "|", the caret where that stood; "[" and "]" around a part
    // select it instead. Returns the text.
    QString type(const QString& marked)
    {
        QString text = marked;
        const qsizetype caret = text.indexOf(u'|');
        if (caret >= 0)
            text.remove(caret, 1);
        const qsizetype from = text.indexOf(u'[');
        if (from >= 0)
            text.remove(from, 1);
        const qsizetype to = text.indexOf(u']');
        if (to >= 0)
            text.remove(to, 1);
        editor()->setText(text);
        if (from >= 0)
            Send(editor(), SqlEditor::SCI_SETSEL, BytesBefore(text, from), BytesBefore(text, to));
        else
            Send(editor(), SqlEditor::SCI_GOTOPOS, BytesBefore(text, std::max<qsizetype>(caret, 0)));
        return text;
    }
    void pressCtrlEnter()
    {
        f->user.clear();
        QTest::keyClick(editor(), Qt::Key_Return, Qt::ControlModifier);
    }

    // What this session sent, from the server's own log: each statement's text, its line breaks included,
    // without the transaction's own BEGIN and ROLLBACK.
    QStringList sent(int pid)
    {
        const QString log = db->serverLog(logFrom_);
        const QString mark = u"[%1] LOG:  statement: "_s.arg(pid);
        QStringList statements;
        bool inStatement = false;
        for (const QString& line : log.split(u'\n')) {
            if (inStatement && line.startsWith(u'\t')) {
                statements.last() += u'\n' + line.mid(1);
                continue;
            }
            const qsizetype at = line.indexOf(mark);
            inStatement = at >= 0;
            if (inStatement)
                statements << line.mid(at + mark.size());
        }
        statements.removeIf([](const QString& s) { return s == u"BEGIN"_s || s == u"ROLLBACK"_s; });
        return statements;
    }

private Q_SLOTS:
    void initTestCase()
    {
        db = std::make_unique<TestDatabase>(u"runstatement"_s);
        db->exec(u"ALTER DATABASE %1 SET log_statement = 'all'"_s.arg(db->name()));
        db->exec(u"CREATE TABLE t(a int, b text)"_s);
    }
    void cleanupTestCase() { db.reset(); }
    void init()
    {
        f = std::make_unique<WindowFixture>();
        logFrom_ = db->serverLogSize();
        f->connectTo(*db);
    }
    void cleanup() { f.reset(); }

    // Each statement of a script goes alone, wherever the caret stands on it, and is reported as the
    // only text of the editor would be; the range that ran is marked for a moment.
    void ctrlEnterSendsTheStatementAtTheCaretAlone()
    {
        const QString script = u"-- the first\nselect 1 as one;\n\nselect 2\n  as two; -- trailing\n"
                               u"/* between */\ninsert into t values (3, 'ж');\n"_s;
        struct Caret {
            QString before; // the caret stands right after the first occurrence of this
            QString statement;
            QString sentText;
            QStringList boxes;
        };
        const QList<Caret> carets{
            {u"sel"_s, u"select 1 as one;"_s, u"select 1 as one;\r\n"_s, {}},
            {u"as two;"_s, u"select 2\n  as two;"_s, u"select 2\r\n  as two;\r\n"_s, {}},
            {u"'ж')"_s,
             u"insert into t values (3, 'ж');"_s,
             u"insert into t values (3, 'ж');\r\n"_s,
             {u"Insert query ok."_s}},
            {u"one;\n"_s, u"select 1 as one;"_s, u"select 1 as one;\r\n"_s, {}},
        };
        const int pid = PQbackendPID(f->database->DBConnection.handle());
        QStringList expected;
        for (const Caret& caret : carets) {
            const qsizetype at = script.indexOf(caret.before) + caret.before.size();
            type(script.first(at) + u'|' + script.sliced(at));
            pressCtrlEnter();
            QCOMPARE(f->user.messages(), caret.boxes);
            expected << caret.sentText;
            const long start = BytesBefore(script, script.indexOf(caret.statement));
            const long end = start + long(caret.statement.toUtf8().size());
            QVERIFY(Marked(editor(), kRanIndicator, start));
            QVERIFY(Marked(editor(), kRanIndicator, end - 1));
            QVERIFY(!Marked(editor(), kRanIndicator, start - 1));
            QVERIFY(!Marked(editor(), kRanIndicator, end));
            QVERIFY2(f->window->widgets().MemoMsg->toPlainText().contains(caret.statement + u'\n'),
                     qPrintable(f->window->widgets().MemoMsg->toPlainText()));
            QTRY_VERIFY(!Marked(editor(), kRanIndicator, start));
        }
        QCOMPARE(editor()->text(), script); // the marks change no text
        QTRY_COMPARE_WITH_TIMEOUT(sent(pid), expected, 10000);
    }

    // A selection runs as it is, across statements or inside one; the tool button and the menu item run
    // what Ctrl+Enter runs.
    void theSelectionButtonAndMenuItem()
    {
        const int pid = PQbackendPID(f->database->DBConnection.handle());
        type(u"select 0;\n[select 1 as x; select 2\n  as y];\n"_s);
        pressCtrlEnter();
        QCOMPARE(f->user.messages(), QStringList());
        QCOMPARE(f->recordLabel(), u" Records: 1"_s);

        type(u"select 3; sel|ect 4;"_s);
        f->window->widgets().sbtnRunStatement->click();
        QCOMPARE(f->window->widgets().sbtnRunStatement->toolTip(),
                 u"Run the statement at the caret or the selection (Ctrl+Enter)"_s);

        type(u"select 5;\n|select 6;"_s);
        QMenuBar* bar = f->window->menuBar();
        QAction* queryMenu = nullptr;
        for (QAction* menu : bar->actions())
            if (Caption(menu) == u"Query"_s)
                queryMenu = menu;
        QVERIFY(queryMenu);
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(queryMenu).center());
        QTRY_VERIFY(queryMenu->menu()->isVisible());
        QAction* item = queryMenu->menu()->actions().first();
        QCOMPARE(Caption(item), u"Run statement\tCtrl+Enter"_s);
        QTest::mouseClick(queryMenu->menu(), Qt::LeftButton, {},
                          queryMenu->menu()->actionGeometry(item).center());
        QTRY_COMPARE_WITH_TIMEOUT(
            sent(pid),
            (QStringList{u"select 1 as x; select 2\r\n  as y\r\n"_s, u"select 4;\r\n"_s, u"select 6;\r\n"_s}),
            10000);
    }

    // Nothing is sent, and the box says why; the run command's own checks hold for the chosen text.
    void refusals_data()
    {
        QTest::addColumn<QString>("marked");
        QTest::addColumn<QString>("box");
        const QString noStatement = u"There is no statement at the caret."_s;
        QTest::newRow("an open string")
            << u"select 1;\nselect 'a;|\nb;\n"_s
            << u"The statement at the caret is not terminated: an open quote or comment starts at line 2."_s;
        QTest::newRow("an open comment further down")
            << u"select 1;\n\nselect 2 /* a\n/* b */ |\nselect 3;"_s
            << u"The statement at the caret is not terminated: an open quote or comment starts at line 3."_s;
        QTest::newRow("an open dollar quote")
            << u"do $$ begin| perform 1;\nend;"_s
            << u"The statement at the caret is not terminated: an open quote or "
               "comment starts at line 1."_s;
        QTest::newRow("in a comment between statements")
            << u"select 1;\n-- a |note\nselect 2;"_s << noStatement;
        QTest::newRow("blank lines at the top") << u"\n|\n\nselect 1;"_s << noStatement;
        QTest::newRow("an empty editor") << u"|"_s << noStatement;
        QTest::newRow("a selection of blanks and a comment")
            << u"select 1;[\n  -- c\n ]select 2;"_s << noStatement;
        QTest::newRow("a meta-command") << u"select 1;\n\\d|t t\n"_s
                                        << u"psql meta-commands such as \\dt are not SQL and are not sent."_s;
        QTest::newRow("too short") << u"a|;"_s << u"Missing SQL text?"_s;
        QTest::newRow("vacuum") << u"select 1;\nVACUUM| t;"_s << u"This action is not allowed."_s;
    }
    void refusals()
    {
        QFETCH(QString, marked);
        QFETCH(QString, box);
        f->window->widgets().MemoMsg->setPlainText(u"earlier report"_s);
        type(marked);
        pressCtrlEnter();
        QCOMPARE(f->user.messages(), QStringList{box});
        QCOMPARE(f->window->widgets().MemoMsg->toPlainText(), u"earlier report"_s);
    }

    void withoutAConnection()
    {
        f->database->DBConnection.close();
        type(u"select| 1;"_s);
        pressCtrlEnter();
        QCOMPARE(f->user.messages(), QStringList{u"There is no connection..."_s});
    }

    // The caret goes to the character the server names, counted in characters of what was sent, back
    // through the statement's place in the editor and the comments the run removed; the spot stays
    // marked until the next edit, and the messages pane keeps the server's text.
    void theErrorPlace_data()
    {
        QTest::addColumn<QString>("marked");
        QTest::addColumn<bool>("wholeText");
        QTest::addColumn<QString>("errorAt"); // the error's place is the first occurrence of this
        QTest::addColumn<QString>("error");
        const QString noSuch = u"ERROR:  column \"nosuch\" does not exist"_s;
        QTest::newRow("the third statement")
            << u"select 1;\nselect 2;\nselect 3, n|osuch from t;\n"_s << false << u"nosuch"_s << noSuch;
        QTest::newRow("multi-byte text before it")
            << u"select 'ж';\nselect 'жé😀' as \"ü\", '😀',\n  nosuch| from t;"_s << false << u"nosuch"_s
            << noSuch;
        QTest::newRow("a command") << u"select 1;\ninsert into t values (1, 'ö'), (nosuch|, 'x');"_s << false
                                   << u"nosuch"_s << noSuch;
        QTest::newRow("a selection") << u"select 1; [select 2, 'ж', nosuch]; select 3;"_s << false
                                     << u"nosuch"_s << noSuch;
        QTest::newRow("run query, comments removed before it")
            << u"-- héader ж\n-- and more 😀\nselect /* ö */ 1, /* 😀 */ 'é',\n  nosuch from t"_s << true
            << u"nosuch"_s << noSuch;
        QTest::newRow("run query, a later statement")
            << u"select 1;\n"_s.repeated(200) + u"select 'ж' from t;\nselect nosuch;"_s << true
            << u"nosuch;"_s << noSuch;
        QTest::newRow("a syntax error") << u"select 'ж' fro|m t where;\nselect 2;"_s << false
                                        << u";\nselect 2"_s << u"ERROR:  syntax error at or near \";\""_s;
    }
    void theErrorPlace()
    {
        QFETCH(QString, marked);
        QFETCH(bool, wholeText);
        QFETCH(QString, errorAt);
        QFETCH(QString, error);
        const QString text = type(marked);
        // Out of sight first, so that the line must be scrolled into view.
        editor()->setFixedHeight(60);
        f->user.clear();
        if (wholeText)
            QTest::keyClick(editor(), Qt::Key_R, Qt::ControlModifier);
        else
            pressCtrlEnter();
        QVERIFY2(f->window->widgets().MemoMsg->toPlainText().startsWith(error),
                 qPrintable(f->window->widgets().MemoMsg->toPlainText()));
        const long expected = BytesBefore(text, text.indexOf(errorAt));
        QCOMPARE(Send(editor(), SqlEditor::SCI_GETCURRENTPOS), expected);
        QVERIFY(Marked(editor(), kErrorIndicator, expected));
        QVERIFY(!Marked(editor(), kErrorIndicator, expected - 1));
        const long line = Send(editor(), SqlEditor::SCI_LINEFROMPOSITION, expected);
        const long firstVisible = Send(editor(), SqlEditor::SCI_GETFIRSTVISIBLELINE);
        QVERIFY(line >= firstVisible &&
                line < firstVisible + Send(editor(), SqlEditor::SCI_LINESONSCREEN) + 1);

        QTest::keyClick(editor(), Qt::Key_X);
        QVERIFY(!Marked(editor(), kErrorIndicator, expected));
    }
};

TOVALIN_WINDOW_TEST_MAIN(RunStatementTest)
#include "tst_run_statement.moc"
