// The editor's commands in the window: query files, the clipboard, the Pascal code page, and
// completion on the real server.
#include "WindowFixture.h"

#include "common/GeneralError.h"
#include "workbench/ui/CompletionPopup.h"

#include <QFile>
#include <QTemporaryDir>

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

    void singleMatchIsInsertedAtOnce()
    {
        complete(QStringLiteral("x unnes"));
        QVERIFY(!popup().isShowing());
        QCOMPARE(f->window->widgets().MemoSQL->text(), QStringLiteral("x UNNEST"));
        complete(QStringLiteral("select"));
        QCOMPARE(f->window->widgets().MemoSQL->text(), QStringLiteral("SELECT"));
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

    // A failing column listing reaches the general error display, and nothing opens.
    void failingListingReachesTheGeneralErrorDisplay()
    {
        f->connectTo(*db);
        f->window->schemaBrowser().sBtnRefreshClick();
        f->database->DBConnection.close();
        auto* app = static_cast<TovalinApplication*>(qApp);
        app->setInteraction(&f->user);
        f->user.clear();
        complete(QStringLiteral("sel"));
        app->setInteraction(nullptr);
        QCOMPARE(f->user.shown.size(), 1);
        QCOMPARE(f->user.shown[0].text, GeneralErrorText(QStringLiteral("no connection to the server")));
        QVERIFY(!popup().isShowing());
        QCOMPARE(f->window->widgets().MemoSQL->text(), QStringLiteral("sel"));
    }
};

TOVALIN_WINDOW_TEST_MAIN(EditorTest)
#include "tst_editor.moc"
