// The editor's commands in the window: query files, the clipboard, the Pascal code page, and
// completion on the real server.
#include "WindowFixture.h"

#include "common/GeneralError.h"
#include "workbench/QueryFile.h"
#include "workbench/ui/CompletionPopup.h"

#include <QFile>
#include <QListWidget>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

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

    void completionOffersKeywordsThenObjects()
    {
        f->connectTo(*db);
        f->window->schemaBrowser().sBtnRefreshClick();
        complete(QStringLiteral("select * from ord"));
        QVERIFY(popup().isShowing());
        QCOMPARE(popup().entries(),
                 (QStringList{"ORD", "ORDER", "ORDINALITYORGANIZATION", "orders", "orders.id", "orders.qty",
                              "orders.zone", "orders", "orders.id", "orders.qty", "orders.zone", "ordview"}));
        // Typing narrows the word; the list is rebuilt for it.
        QTest::keyClick(f->window->widgets().MemoSQL, Qt::Key_E);
        QTRY_COMPARE(popup().entries(),
                     (QStringList{"ORDER", "orders", "orders.id", "orders.qty", "orders.zone", "orders",
                                  "orders.id", "orders.qty", "orders.zone"}));
        QVERIFY(popup().isShowing());
        QTest::keyClick(f->window->widgets().MemoSQL, Qt::Key_Backspace);
        QTRY_COMPARE(popup().entries().size(), 12);
        QVERIFY(popup().isShowing());
        popup().accept(QStringLiteral("ORDER"));
        QCOMPARE(f->window->widgets().MemoSQL->text(), QStringLiteral("select * from ORDER"));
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

    // A name holding a line break is one entry of the pop-up, and picking it inserts the name itself.
    void nameWithALineBreakIsOneEntry()
    {
        f->connectTo(*db);
        f->window->schemaBrowser().sBtnRefreshClick();
        complete(QStringLiteral("select lin"));
        QVERIFY(popup().isShowing());
        QVERIFY(popup().entries().contains(QStringLiteral("lin\nbreak.a")));
        SqlEditor* editor = f->window->widgets().MemoSQL;
        editor->SendScintilla(QsciScintillaBase::SCI_AUTOCSELECT, static_cast<unsigned long>(0),
                              QStringLiteral("lin\u240Abreak.a").toUtf8().constData());
        QCOMPARE(editor->SendScintilla(QsciScintillaBase::SCI_AUTOCGETCURRENT),
                 long(popup().entries().indexOf(QStringLiteral("lin\nbreak.a"))));
        editor->SendScintilla(QsciScintillaBase::SCI_AUTOCCOMPLETE);
        QTRY_COMPARE(editor->text(), QStringLiteral("select lin\nbreak.a"));
    }

    // A long list goes to the pop-up in its own order and opens on its first entry; the keys move
    // through it by place and Return picks the entry there.
    void longListOpensOnItsFirstEntry()
    {
        db->exec(QStringLiteral("DO $$ BEGIN FOR i IN 1..450 LOOP "
                                "EXECUTE format('CREATE TABLE wide_%s(a int, b int, c int, d int)', i); "
                                "END LOOP; END $$"));
        f->connectTo(*db);
        f->window->schemaBrowser().sBtnRefreshClick();
        complete(QStringLiteral("select wide"));
        QVERIFY(popup().isShowing());
        const QStringList entries = popup().entries();
        QCOMPARE(entries.size(), 450 * 5);
        SqlEditor* editor = f->window->widgets().MemoSQL;
        const QList<QListWidget*> lists = editor->findChildren<QListWidget*>();
        QVERIFY(!lists.isEmpty());
        const QListWidget* shown = lists.last();
        QCOMPARE(shown->count(), entries.size());
        for (const int row : {0, 1, 5, 1234, int(entries.size()) - 1})
            QCOMPARE(shown->item(row)->text(), entries[row]);
        QCOMPARE(editor->SendScintilla(QsciScintillaBase::SCI_AUTOCGETCURRENT), 0L);
        QTest::keyClick(editor, Qt::Key_Down);
        QTest::keyClick(editor, Qt::Key_Down);
        QCOMPARE(editor->SendScintilla(QsciScintillaBase::SCI_AUTOCGETCURRENT), 2L);
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_COMPARE(editor->text(), QStringLiteral("select ") + entries[2]);
        QVERIFY(!popup().isShowing());
        db->exec(QStringLiteral("DO $$ BEGIN FOR i IN 1..450 LOOP "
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
