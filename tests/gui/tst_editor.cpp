// The editor's commands in the window: query files, the clipboard, the Pascal code page, and
// completion on the real server.
#include "WindowFixture.h"

#include "common/GeneralError.h"
#include "db/DbError.h"
#include "workbench/CompletionList.h"
#include "workbench/QueryFile.h"
#include "workbench/ui/CompletionPopup.h"

#include <QAccessible>
#include <QFile>
#include <QListView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <utility>

class EditorTest final : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDatabase> db;
    std::unique_ptr<WindowFixture> f;
    QTemporaryDir folder;

    QByteArray read(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Types `text` and presses Ctrl+Space with the caret at its end.
    void complete(const QString& text)
    {
        f->window->widgets().MemoSQL->setText(text);
        f->window->widgets().MemoSQL->setCursorPosition(0, int(text.toUtf8().size()));
        f->window->widgets().MemoSQL->setFocus();
        QTest::keyClick(f->window->widgets().MemoSQL, Qt::Key_Space, Qt::ControlModifier);
    }
    CompletionPopup& popup() { return f->window->workbench().completion(); }
    SqlEditor* editor() { return f->window->widgets().MemoSQL; }
    QListView* list() { return editor()->findChild<QListView*>(QStringLiteral("CompletionList")); }
    // The rows of the pop-up's list as it shows them.
    QStringList rows()
    {
        QStringList shown;
        for (int row = 0; row < list()->model()->rowCount(); ++row)
            shown.append(list()->model()->index(row, 0).data().toString());
        return shown;
    }
    int currentRow() { return list()->currentIndex().row(); }
    void press(Qt::Key key, int times = 1)
    {
        for (int i = 0; i < times; ++i)
            QTest::keyClick(editor(), key);
    }

private Q_SLOTS:
    void initTestCase()
    {
        db = std::make_unique<TestDatabase>(QStringLiteral("editor"));
        db->exec(QStringLiteral("CREATE TABLE orders(qty int, id int)"));
        db->exec(QStringLiteral("CREATE SCHEMA other"));
        db->exec(QStringLiteral("CREATE TABLE other.orders(zone text)"));
        db->exec(QStringLiteral("CREATE TABLE selection(pick int)"));
        db->exec(QStringLiteral("CREATE VIEW ordview AS SELECT 1 AS one"));
        db->exec(QStringLiteral("CREATE TABLE \"lin\nbreak\"(a int)"));
    }
    void cleanupTestCase() { db.reset(); }
    void init() { f = std::make_unique<WindowFixture>(); }
    void cleanup() { f.reset(); }

    void saveQuery()
    {
        const QString path = folder.filePath(QStringLiteral("query"));
        f->window->widgets().MemoSQL->setText(QStringLiteral("1234567"));
        f->window->queryFiles().sbtnSaveQueryClick();
        QCOMPARE(f->user.messages(), QStringList{"There is nothing to save."});
        QVERIFY(f->user.fileRequests.isEmpty());

        f->window->widgets().MemoSQL->setText(QStringLiteral("select 1\nfrom t"));
        f->user.fileAnswers.push_back(path);
        f->user.clear();
        f->window->queryFiles().sbtnSaveQueryClick();
        QCOMPARE(f->user.messages(), QStringList{"Success!"});
        QCOMPARE(f->user.fileRequests.last().title, QStringLiteral("Save sql"));
        QCOMPARE(f->user.fileRequests.last().filter, QStringLiteral("sql|*.sql; *.SQL"));
        QCOMPARE(read(path), QByteArray("select 1\r\nfrom t\r\n"));

        f->user.clear();
        f->window->queryFiles().sbtnSaveQueryClick(); // cancelled
        QCOMPARE(f->user.messages(), QStringList{});

        f->user.fileAnswers.push_back(folder.filePath(QStringLiteral("missing/query.sql")));
        f->window->queryFiles().sbtnSaveQueryClick();
        QCOMPARE(f->user.messages().size(), 1);
        QVERIFY(f->user.messages()[0] != QStringLiteral("Success!"));
    }

    void loadQueryKeepsTheGridAndPanes()
    {
        f->connectTo(*db);
        f->run(QStringLiteral("select 1 as one"));
        const QString path = folder.filePath(QStringLiteral("lf.sql"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("\xEF\xBB\xBFselect 'é'\nfrom t\n");
        file.close();
        f->user.fileAnswers.push_back(path);
        f->user.clear();
        f->window->queryFiles().sbtnOpenQueryClick();
        QCOMPARE(f->user.messages(), QStringList{});
        QCOMPARE(f->window->widgets().MemoSQL->lines(), (QStringList{"select 'é'", "from t"}));
        QVERIFY(f->recordLabel().isEmpty());
        QCOMPARE(f->database->DSGeneral.rowCount(), 1);
        QVERIFY(!f->window->widgets().MemoMsg->toPlainText().isEmpty());
        QVERIFY(f->user.fileRequests.last().title.isEmpty());

        f->user.fileAnswers.push_back(folder.filePath(QStringLiteral("nope.sql")));
        f->window->queryFiles().sbtnOpenQueryClick();
        QCOMPARE(f->user.messages().size(), 1);
        QCOMPARE(f->window->widgets().MemoSQL->lines(), (QStringList{"select 'é'", "from t"}));
        // The dialog remembers the last folder and file.
        QCOMPARE(f->user.fileRequests.last().directory, folder.path());
    }

    // The editor takes a loaded file piece by piece; it ends up holding exactly what the file's lines give.
    void loadedFileIsTheEditorTextOfItsLines_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty file") << QByteArray();
        QTest::newRow("one line break") << QByteArray("\r\n");
        QTest::newRow("LF and CR") << QByteArray("a\nb\rc");
        QTest::newRow("trailing empty lines") << QByteArray("a\r\n\r\n\r\n");
        QTest::newRow("second mark is text") << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBFx\n");
        QTest::newRow("Windows-1252") << QByteArray("caf\xE9 \x80\r\n");
    }
    void loadedFileIsTheEditorTextOfItsLines()
    {
        QFETCH(QByteArray, bytes);
        const QString path = folder.filePath(QStringLiteral("pieces.sql"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        file.close();
        SqlEditor& editor = *f->window->widgets().MemoSQL;
        editor.setText(QStringLiteral("old text"));
        QSignalSpy changes(&editor, &QsciScintilla::textChanged);
        f->user.fileAnswers.push_back(path);
        f->window->queryFiles().sbtnOpenQueryClick();
        QCOMPARE(f->user.messages(), QStringList{});
        SqlEditor reference;
        reference.setLines(QueryFileLines(bytes));
        QCOMPARE(editor.text(), reference.text());
        QCOMPARE(editor.lines(), QueryFileLines(bytes));
        QCOMPARE(changes.count(), 1);
        QVERIFY(!editor.isUndoAvailable());
        QVERIFY(!QApplication::overrideCursor());
    }

    // Another program rewrites the file while it loads (the load lets the window repaint, and timers run
    // then): the user is told, and the editor is not left with part of it.
    void fileChangedDuringTheLoad()
    {
        const QString path = folder.filePath(QStringLiteral("changing.sql"));
        auto write = [&](const QByteArray& bytes) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        };
        write("SELECT * FROM orders WHERE id = 1\r\n");
        f->window->widgets().MemoSQL->setText(QStringLiteral("old text"));
        bool rewritten = false;
        QTimer rewrite;
        QObject::connect(&rewrite, &QTimer::timeout, [&] {
            if (!rewritten)
                write("DELETE FROM orders\r\n");
            rewritten = true;
        });
        rewrite.start(0);
        f->user.fileAnswers.push_back(path);
        f->window->queryFiles().sbtnOpenQueryClick();
        rewrite.stop();
        QVERIFY(rewritten);
        QCOMPARE(f->user.messages(), QStringList{"The file changed while it was read."});
        QCOMPARE(f->window->widgets().MemoSQL->text(), QString());
        QVERIFY(!f->anyBoxWithWaitCursor());
    }

    // A piece may end inside a CR LF pair: the editor still counts one break.
    void piecesCutInsideALineBreak()
    {
        SqlEditor& editor = *f->window->widgets().MemoSQL;
        QByteArrayList pieces{"a\r", "\nb\r", "\n\r", "\n"};
        int calls = 0;
        editor.takeText(
            9, [&] { return pieces.isEmpty() ? QByteArray() : pieces.takeFirst(); }, [&] { ++calls; });
        QCOMPARE(editor.lines(), (QStringList{"a", "b", ""}));
        QCOMPARE(editor.QsciScintilla::lines(), 4);
        QCOMPARE(calls, 4);
    }

    void copyToClipboard()
    {
        f->window->widgets().MemoSQL->setText(QStringLiteral("select 1\nfrom t"));
        f->window->queryFiles().mnuCopySQLClick();
        QCOMPARE(f->user.clipboard, QStringLiteral("select 1\r\nfrom t\r\n"));
        f->window->widgets().MemoSQL->clear();
        f->window->queryFiles().mnuCopySQLClick();
        QCOMPARE(f->user.clipboard, QString());
        QVERIFY(f->user.shown.isEmpty());
    }

    void pascalCode()
    {
        f->window->widgets().MemoSQL->setText(
            QStringLiteral("SELECT id, name\n  FROM customer\n WHERE id > 10"));
        f->window->queryFiles().mnuGetPasClick();
        QCOMPARE(f->window->widgets().MemoPas->text(),
                 QStringLiteral(
                     "sql_query:= 'SELECT id, name ' +\r\n'  FROM customer ' +\r\n' WHERE id > 10 ' +\r\n"));
        QCOMPARE(f->page(), 2);
        f->window->widgets().MemoSQL->clear();
        f->window->queryFiles().mnuGetPasClick();
        QCOMPARE(f->user.messages(), QStringList{"SQL text missing."});
        QVERIFY(f->window->widgets().MemoPas->text().isEmpty());
        QCOMPARE(f->page(), 0);
    }

    // Ctrl+Space opens the list below the caret with the entries in their order and the first selected,
    // and the editor keeps the keyboard: the keys move through the list without moving the caret, typing
    // and deleting rebuild it, Return and Tab take the entry selected, Escape closes it.
    void completionOffersKeywordsThenObjects()
    {
        f->connectTo(*db);
        f->window->schemaBrowser().sBtnRefreshClick();
        const QStringList ord{"ORD",         "ORDER",       "ORDINALITYORGANIZATION",
                              "orders",      "orders.id",   "orders.qty",
                              "orders.zone", "orders",      "orders.id",
                              "orders.qty",  "orders.zone", "ordview"};
        complete(QStringLiteral("select * from ord"));
        QVERIFY(popup().isShowing());
        QVERIFY(list()->isVisible());
        QCOMPARE(popup().entries(), ord);
        QCOMPARE(rows(), ord);
        QCOMPARE(currentRow(), 0);
        QVERIFY(editor()->hasFocus());
        QVERIFY(list()->geometry().top() > editor()->viewport()->mapToGlobal(QPoint(0, 0)).y());

        // Assistive tools find it among the application's windows, as a list with its current item.
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(list());
        QCOMPARE(face->role(), QAccessible::List);
        QAccessibleInterface* application = QAccessible::queryAccessibleInterface(qApp);
        bool listed = false;
        for (int i = 0; i < application->childCount(); ++i)
            listed = listed || application->child(i)->object() == list();
        QVERIFY(listed);
        QCOMPARE(face->childCount(), ord.size());
        QCOMPARE(face->child(0)->text(QAccessible::Name), QStringLiteral("ORD"));
        QVERIFY(face->child(0)->state().selected);

        const QList<std::pair<Qt::Key, int>> moves{
            {Qt::Key_Down, 1},  {Qt::Key_Down, 2},   {Qt::Key_Up, 1},
            {Qt::Key_End, 11},  {Qt::Key_Home, 0},   {Qt::Key_PageDown, 11},
            {Qt::Key_Down, 11}, {Qt::Key_PageUp, 0}, {Qt::Key_Up, 0}};
        for (const auto& [key, row] : moves) {
            press(key);
            QCOMPARE(currentRow(), row);
        }
        QCOMPARE(editor()->text(), QStringLiteral("select * from ord"));
        QVERIFY(popup().isShowing());

        press(Qt::Key_E);
        const QStringList orde{"ORDER",  "orders",    "orders.id",  "orders.qty", "orders.zone",
                               "orders", "orders.id", "orders.qty", "orders.zone"};
        QTRY_COMPARE(popup().entries(), orde);
        QCOMPARE(rows(), orde);
        QCOMPARE(currentRow(), 0);
        press(Qt::Key_Backspace);
        QTRY_COMPARE(rows(), ord);
        QVERIFY(popup().isShowing());
        press(Qt::Key_Down, 3);
        press(Qt::Key_Return);
        QCOMPARE(editor()->text(), QStringLiteral("select * from orders"));
        QVERIFY(!popup().isShowing());

        complete(QStringLiteral("x ord"));
        press(Qt::Key_Down);
        press(Qt::Key_Tab);
        QCOMPARE(editor()->text(), QStringLiteral("x ORDER"));
        QVERIFY(!popup().isShowing());

        complete(QStringLiteral("x ord"));
        press(Qt::Key_Escape);
        QVERIFY(!popup().isShowing());
        QCOMPARE(editor()->text(), QStringLiteral("x ord"));
    }

    // Keys typed right behind Ctrl+Space, still queued while the list opens, land in the editor in their
    // order, and the list follows the word they made.
    void keysTypedWhileItOpensReachTheEditor()
    {
        f->connectTo(*db);
        f->window->schemaBrowser().sBtnRefreshClick();
        editor()->setText(QStringLiteral("select * from o"));
        editor()->setCursorPosition(0, 15);
        editor()->setFocus();
        auto post = [&](Qt::Key key, Qt::KeyboardModifiers modifiers, const QString& text) {
            QCoreApplication::postEvent(editor(), new QKeyEvent(QEvent::KeyPress, key, modifiers, text));
            QCoreApplication::postEvent(editor(), new QKeyEvent(QEvent::KeyRelease, key, modifiers, text));
        };
        post(Qt::Key_Space, Qt::ControlModifier, QStringLiteral(" "));
        post(Qt::Key_R, Qt::NoModifier, QStringLiteral("r"));
        post(Qt::Key_D, Qt::NoModifier, QStringLiteral("d"));
        post(Qt::Key_V, Qt::NoModifier, QStringLiteral("v"));
        QTRY_COMPARE(editor()->text(), QStringLiteral("select * from ordv"));
        QTRY_COMPARE(popup().entries(), QStringList{"ordview"});
        QVERIFY(popup().isShowing());
        QCOMPARE(rows(), QStringList{"ordview"});
    }

    // The fill may wait for the server, and its waits let typing through to the editor: the keys typed
    // meanwhile land there, and the list that opens follows the word they made, also when the fill waits
    // more than once (the second wait runs what the keys asked for while the list is not up yet).
    void keysTypedWhileTheFillWaitsReachTheList_data()
    {
        QTest::addColumn<int>("waits");
        QTest::newRow("one wait") << 1;
        QTest::newRow("two waits") << 2;
    }

    void keysTypedWhileTheFillWaitsReachTheList()
    {
        QFETCH(int, waits);
        SqlEditor editor;
        editor.show();
        int fills = 0;
        CompletionPopup waiting(editor, [&](const QString& word, QStringList& entries) {
            if (fills++ == 0)
                for (int i = 0; i < waits; ++i)
                    QCoreApplication::processEvents(); // as a wait for the server's answer does
            for (const QString candidate : {"ORD", "ORDER", "orders", "ordview"})
                if (CompletionPrefixMatches(word, candidate))
                    entries.append(candidate);
        });
        editor.setText(QStringLiteral("select * from o"));
        editor.setCursorPosition(0, 15);
        for (const auto& [key, text] : {std::pair{Qt::Key_R, "r"}, {Qt::Key_D, "d"}, {Qt::Key_V, "v"}}) {
            QCoreApplication::postEvent(&editor, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
            QCoreApplication::postEvent(&editor,
                                        new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, text));
        }
        waiting.open();
        QCOMPARE(editor.text(), QStringLiteral("select * from ordv"));
        QTRY_COMPARE(waiting.entries(), QStringList{"ordview"});
        QVERIFY(waiting.isShowing());
    }

    // Return typed while the rebuild of the open list waits for the server accepts the entry shown, and
    // the list that rebuild was filling does not open again over the accepted text.
    void anEntryAcceptedWhileTheRebuildWaitsStaysAccepted()
    {
        SqlEditor editor;
        editor.show();
        bool wait = false;
        CompletionPopup waiting(editor, [&](const QString& word, QStringList& entries) {
            if (std::exchange(wait, false)) {
                for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
                    QCoreApplication::postEvent(&editor, new QKeyEvent(type, Qt::Key_Return, Qt::NoModifier,
                                                                       QStringLiteral("\r")));
                QCoreApplication::processEvents();
            }
            for (const QString candidate : {"ORD", "ORDER", "orders", "ordview"})
                if (CompletionPrefixMatches(word, candidate))
                    entries.append(candidate);
        });
        editor.setText(QStringLiteral("select * from o"));
        editor.setCursorPosition(0, 15);
        waiting.open();
        QVERIFY(waiting.isShowing());
        wait = true;
        QTest::keyClick(&editor, Qt::Key_R);
        QTRY_VERIFY(!wait);
        QTest::qWait(20);
        QCOMPARE(editor.text(), QStringLiteral("select * from ORD"));
        QVERIFY(!waiting.isShowing());
    }

    // The list closes when the caret leaves the word or the editor's place on the screen changes, the
    // text staying as it was.
    void listCloses_data()
    {
        QTest::addColumn<int>("how");
        QTest::addColumn<QString>("text");
        QTest::newRow("caret before the word") << 0 << "x ord";
        QTest::newRow("blank typed") << 1 << "x ord ";
        QTest::newRow("click in the editor") << 2 << "x ord";
        QTest::newRow("focus elsewhere") << 3 << "x ord";
        QTest::newRow("editor hidden") << 4 << "x ord";
        QTest::newRow("window moved") << 5 << "x ord";
    }
    void listCloses()
    {
        QFETCH(int, how);
        QFETCH(QString, text);
        complete(QStringLiteral("x ord"));
        QVERIFY(popup().isShowing());
        switch (how) {
        case 0:
            press(Qt::Key_Left); // still in the word, which is now "or"
            QTRY_COMPARE(popup().entries().first(), QStringLiteral("OR"));
            QVERIFY(popup().isShowing());
            press(Qt::Key_Left, 2);
            break;
        case 1:
            press(Qt::Key_Space);
            break;
        case 2:
            QTest::mouseClick(editor()->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
            break;
        case 3:
            f->window->widgets().treeInfo->setFocus();
            break;
        case 4:
            editor()->hide();
            break;
        case 5:
            f->window->move(f->window->pos() + QPoint(20, 20));
            break;
        }
        QTRY_VERIFY(!popup().isShowing());
        QCOMPARE(editor()->text(), text);
    }

    // A rebuild whose column listing fails while the list is up keeps the entries added before the
    // failure, and the failure reaches the general error display.
    void failingRebuildKeepsTheEntriesBefore()
    {
        f->connectTo(*db);
        f->window->schemaBrowser().sBtnRefreshClick();
        complete(QStringLiteral("select * from ord"));
        QVERIFY(popup().isShowing());
        PgConnection& connection = f->database->DBConnection;
        QVERIFY_THROWS_EXCEPTION(DbError, connection.execute(QStringLiteral("select 1/0")));
        connection.noteSchemaMayHaveChanged();
        auto* app = static_cast<TovalinApplication*>(qApp);
        app->setInteraction(&f->user);
        f->user.clear();
        press(Qt::Key_E);
        QTRY_COMPARE(f->user.shown.size(), 1);
        app->setInteraction(nullptr);
        QVERIFY2(f->user.shown.first().text.contains(QLatin1String("current transaction is aborted")),
                 qPrintable(f->user.shown.first().kind + ": " + f->user.shown.first().text));
        QCOMPARE(popup().entries(), QStringList{"ORDER"});
        QCOMPARE(rows(), QStringList{"ORDER"});
        QVERIFY(popup().isShowing());
    }

    // The columns come from a cache that lives until the schema may have changed: a refresh, the
    // user's own statement other than a plain select, or a rollback. A change made by another session
    // shows from the next refresh on.
    void completionColumnsFollowTheSchema()
    {
        db->exec(QStringLiteral("CREATE TABLE cached(a int)"));
        f->connectTo(*db);
        f->window->schemaBrowser().sBtnRefreshClick();
        auto columns = [&] {
            complete(QStringLiteral("select * from cach"));
            QStringList named;
            for (const QString& entry : popup().entries())
                if (entry.startsWith(QLatin1String("cached.")))
                    named.append(entry);
            popup().cancel();
            return named;
        };
        QCOMPARE(columns(), QStringList{"cached.a"});
        db->exec(QStringLiteral("ALTER TABLE cached ADD COLUMN b int"));
        f->run(QStringLiteral("select * from cached"));
        QCOMPARE(columns(), QStringList{"cached.a"});
        f->window->schemaBrowser().sBtnRefreshClick();
        QCOMPARE(columns(), (QStringList{"cached.a", "cached.b"}));
        f->run(QStringLiteral("alter table cached add column c int"));
        QCOMPARE(columns(), (QStringList{"cached.a", "cached.b", "cached.c"}));
        f->window->workbench().sbtnRollbackClick();
        QCOMPARE(columns(), (QStringList{"cached.a", "cached.b"}));
        f->database->DBConnection.close();
        db->exec(QStringLiteral("DROP TABLE cached"));
    }

    // A name holding a line break is one entry of the pop-up, shown with the line break's picture, and
    // picking it inserts the name itself.
    void nameWithALineBreakIsOneEntry()
    {
        f->connectTo(*db);
        f->window->schemaBrowser().sBtnRefreshClick();
        complete(QStringLiteral("select lin"));
        QVERIFY(popup().isShowing());
        const int row = int(popup().entries().indexOf(QStringLiteral("lin\nbreak.a")));
        QVERIFY(row > 0);
        QCOMPARE(rows().at(row), QStringLiteral("lin\u240Abreak.a"));
        press(Qt::Key_Down, row);
        press(Qt::Key_Return);
        QCOMPARE(editor()->text(), QStringLiteral("select lin\nbreak.a"));
    }

    // A long list opens on its first entry, 12 lines high and as wide as its widest entry; the keys move
    // through it by place and Return picks the entry there.
    void longListOpensOnItsFirstEntry()
    {
        db->exec(QStringLiteral(
            "DO $$ BEGIN FOR i IN 1..650 LOOP "
            "EXECUTE format('CREATE TABLE wide_%s(a int, b int, c int, longest_column_name int)', i); "
            "END LOOP; END $$"));
        f->connectTo(*db);
        f->window->schemaBrowser().sBtnRefreshClick();
        complete(QStringLiteral("select wide"));
        QVERIFY(popup().isShowing());
        const QStringList entries = popup().entries();
        QCOMPARE(entries.size(), 650 * 5);
        QCOMPARE(rows(), entries);
        QCOMPARE(currentRow(), 0);
        const int line = list()->sizeHintForRow(0);
        QCOMPARE(list()->viewport()->height() / line, 12);
        QVERIFY(list()->viewport()->width() >=
                list()->fontMetrics().horizontalAdvance(QStringLiteral("wide_650.longest_column_name")));
        press(Qt::Key_End);
        QCOMPARE(currentRow(), int(entries.size()) - 1);
        press(Qt::Key_Home);
        press(Qt::Key_PageDown, 2);
        QCOMPARE(currentRow(), 22);
        press(Qt::Key_Down, 50);
        QCOMPARE(currentRow(), 72);
        press(Qt::Key_Return);
        QCOMPARE(editor()->text(), QStringLiteral("select ") + entries[72]);
        QVERIFY(!popup().isShowing());
        db->exec(QStringLiteral("DO $$ BEGIN FOR i IN 1..650 LOOP "
                                "EXECUTE format('DROP TABLE wide_%s', i); END LOOP; END $$"));
    }

    void singleMatchIsInsertedAtOnce()
    {
        complete(QStringLiteral("x unnes"));
        QVERIFY(!popup().isShowing());
        QCOMPARE(f->window->widgets().MemoSQL->text(), QStringLiteral("x UNNEST"));
        complete(QStringLiteral("select"));
        QCOMPARE(f->window->widgets().MemoSQL->text(), QStringLiteral("SELECT"));
    }

    // Accepting replaces exactly the word that was completed, walking code points: characters outside
    // the Basic Multilingual Plane (two UTF-16 units, four UTF-8 bytes) around it stay as they are.
    void acceptingReplacesTheTypedWord_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("entry");
        QTest::newRow("emoji in the word")
            << QStringLiteral("select \U0001F600t") << QString() << QStringLiteral("\U0001F600tab");
        QTest::newRow("emoji before the word")
            << QStringLiteral("select (\U0001F600) or") << QString() << QStringLiteral("ORDER");
        QTest::newRow("emoji after the word")
            << QStringLiteral("x or") << QStringLiteral(" \U0001F600") << QStringLiteral("ORDER");
        QTest::newRow("rest of the word")
            << QStringLiteral("x or") << QStringLiteral("d\U0001D49C, 1") << QStringLiteral("ORDER");
        QTest::newRow("accented") << QStringLiteral("\u00e9t\u00e9 or") << QString()
                                  << QStringLiteral("ORDER");
    }
    void acceptingReplacesTheTypedWord()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(QString, entry);
        SqlEditor* editor = f->window->widgets().MemoSQL;
        editor->setText(before + after);
        editor->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, long(before.toUtf8().size()));
        const QString word = popup().currentWord();
        popup().accept(entry);
        QString rest = after;
        if (rest.startsWith(QLatin1Char('d')))
            rest = rest.mid(3); // the letters that continue the word go with it
        QCOMPARE(editor->text(), before.chopped(word.size()) + entry + rest);
    }

    void nothingOpensWithoutAWord_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("blank") << "select ";
        QTest::newRow("parenthesis") << "count(";
        QTest::newRow("full stop") << "orders.";
        QTest::newRow("no match") << "xml";
    }
    void nothingOpensWithoutAWord()
    {
        QFETCH(QString, text);
        complete(text);
        QVERIFY(!popup().isShowing());
        QCOMPARE(f->window->widgets().MemoSQL->text(), text);
    }

    // Without a connection (closed, or dropped by the server) completion offers the keywords only, and
    // no box appears.
    void withoutAConnectionOnlyKeywords_data()
    {
        QTest::addColumn<bool>("terminated");
        QTest::newRow("closed") << false;
        QTest::newRow("terminated by the server") << true;
    }
    void withoutAConnectionOnlyKeywords()
    {
        QFETCH(bool, terminated);
        f->connectTo(*db);
        f->window->schemaBrowser().sBtnRefreshClick();
        if (terminated)
            db->exec(
                QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '%1' "
                               "AND pid <> pg_backend_pid()")
                    .arg(db->name()));
        else
            f->database->DBConnection.close();
        auto* app = static_cast<TovalinApplication*>(qApp);
        app->setInteraction(&f->user);
        f->user.clear();
        complete(QStringLiteral("ord"));
        app->setInteraction(nullptr);
        QCOMPARE(f->user.shown.size(), 0);
        QCOMPARE(popup().entries(), (QStringList{"ORD", "ORDER", "ORDINALITYORGANIZATION"}));
    }
};

TOVALIN_WINDOW_TEST_MAIN(EditorTest)
#include "tst_editor.moc"
