// The window's commands with the keyboard alone, against the real server: the tree's menus through the
// Menu key and Shift+F10, the keys of the file buttons and of Quit, and the access keys of every menu.
#include "WindowFixture.h"

#include "support/Files.h"

#include <QMenu>
#include <QMenuBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTreeWidget>

namespace {

QMenu* OpenPopup()
{
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

void CloseEveryPopup()
{
    while (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
}

} // namespace

class KeyboardCommandsTest final : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDatabase> db;
    std::unique_ptr<WindowFixture> f;

    QTreeWidget* tree() const { return f->window->widgets().treeInfo; }
    // Walks to the first node of a group as a keyboard user does: onto the group, open it, one down.
    void walkToFirstOf(const QString& group)
    {
        tree()->setFocus();
        tree()->setCurrentItem(tree()->topLevelItem(0));
        while (tree()->currentItem()->text(0) != group) {
            const QTreeWidgetItem* before = tree()->currentItem();
            QTest::keyClick(tree(), Qt::Key_Down);
            QVERIFY2(tree()->currentItem() != before, qPrintable(group));
        }
        QTest::keyClick(tree(), Qt::Key_Right);
        QTest::keyClick(tree(), Qt::Key_Down);
    }

private Q_SLOTS:
    void initTestCase()
    {
        db = std::make_unique<TestDatabase>(QStringLiteral("keyboardcommands"));
        db->exec(QStringLiteral("CREATE TABLE items(id int, name text); CREATE VIEW v_items AS SELECT * FROM items"));
    }
    void cleanupTestCase() { db.reset(); }
    void init()
    {
        f = std::make_unique<WindowFixture>();
        f->connectTo(*db);
        f->window->schemaBrowser().sBtnRefreshClick();
        f->user.clear();
        f->window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f->window.get()));
    }
    void cleanup()
    {
        CloseEveryPopup();
        f.reset();
    }

    void menuKeysOpenTheSelectedNodesMenu_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("group"); // empty: the database node stays selected
        QTest::addColumn<QString>("menu");  // empty: none opens
        const int none = Qt::NoModifier, shift = Qt::ShiftModifier;
        QTest::newRow("Menu key on a table") << int(Qt::Key_Menu) << none << "Tables" << "pupForTbls";
        QTest::newRow("Shift+F10 on a table") << int(Qt::Key_F10) << shift << "Tables" << "pupForTbls";
        QTest::newRow("Shift+F10 on a view") << int(Qt::Key_F10) << shift << "Views" << "pupForViews";
        QTest::newRow("Menu key on the database node") << int(Qt::Key_Menu) << none << "" << "";
    }
    void menuKeysOpenTheSelectedNodesMenu()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, group);
        QFETCH(QString, menu);
        if (group.isEmpty()) {
            tree()->setFocus();
            tree()->setCurrentItem(tree()->topLevelItem(0));
        } else {
            walkToFirstOf(group);
        }
        QTest::keyClick(tree(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QMenu* opened = OpenPopup();
        QCOMPARE(opened ? opened->objectName() : QString(), menu);
        if (opened) // under the node (the screen may push it sideways), not wherever the pointer rests
            QCOMPARE(opened->y(),
                     tree()->viewport()->mapToGlobal(tree()->visualItemRect(tree()->currentItem()).bottomLeft()).y());
    }

    // The whole way without the mouse: to the table, its menu, the script sub-menu by its access key,
    // "Select" by its own.
    void aTableScriptReachesTheEditorFromTheKeyboard()
    {
        walkToFirstOf(QStringLiteral("Tables"));
        QCOMPARE(tree()->currentItem()->text(0), QStringLiteral("items"));
        QTest::keyClick(tree(), Qt::Key_F10, Qt::ShiftModifier);
        QVERIFY(OpenPopup());
        QTest::keyClick(OpenPopup(), Qt::Key_S);
        QTRY_VERIFY(OpenPopup() && OpenPopup()->objectName() == QStringLiteral("MenuItem3"));
        QTest::keyClick(OpenPopup(), Qt::Key_S);
        QTRY_COMPARE(f->window->widgets().MemoSQL->text(),
                     QStringLiteral("SELECT\r\n  id,\r\n  name\r\nFROM\r\n  items\r\nWHERE \r\n"));
        QVERIFY(!OpenPopup());
    }

    // Ctrl+S and Ctrl+O do what "Save query" and "Load query" do, Ctrl+Q what "Quit" does.
    void fileAndQuitKeys()
    {
        QTemporaryDir folder;
        const QString saved = folder.filePath(QStringLiteral("saved.sql"));
        SqlEditor* editor = f->window->widgets().MemoSQL;
        editor->setFocus();
        editor->setText(QStringLiteral("select 1"));
        f->user.fileAnswers.push_back(saved);
        QTest::keyClick(editor, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(f->user.messages(), QStringList{"Success!"});
        QCOMPARE(FileBytes(saved), QByteArray("select 1\r\n"));
        QCOMPARE(editor->text(), QStringLiteral("select 1")); // nothing typed

        const QString loaded = folder.filePath(QStringLiteral("loaded.sql"));
        QVERIFY(PutFile(loaded, "select 2"));
        f->user.clear();
        f->user.fileAnswers.push_back(loaded);
        QTest::keyClick(f->window->widgets().DBGresults, Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(f->user.fileRequests.size(), 1);
        QCOMPARE(editor->text(), QStringLiteral("select 2"));

        f->user.clipboard = QStringLiteral("left behind");
        QTest::keyClick(tree(), Qt::Key_Q, Qt::ControlModifier);
        QVERIFY(!f->window->isVisible());
        QCOMPARE(f->user.clipboard, QString()); // the window's own close ran
    }

    // Each menu's items carry access keys of their own (Alt+key on the menu bar), the captions
    // otherwise as they were.
    void everyMenuHasAccessKeys()
    {
        QList<QMenu*> menus{f->window->widgets().pupForTbls, f->window->widgets().pupForViews,
                            f->window->widgets().pupForFunctions, f->window->widgets().pupForDomain,
                            f->window->widgets().pupForMemoSQL, f->window->widgets().pupForDBGresults};
        QSet<QKeySequence> barKeys;
        for (QAction* top : f->window->menuBar()->actions()) {
            const QKeySequence key = QKeySequence::mnemonic(top->text());
            QVERIFY2(!key.isEmpty() && !barKeys.contains(key), qPrintable(top->text()));
            barKeys.insert(key);
            menus << top->menu();
            QTest::keyClick(f->window.get(), key[0].key(), Qt::AltModifier);
            QTRY_COMPARE(OpenPopup(), top->menu());
            CloseEveryPopup();
        }
        for (qsizetype i = 0; i < menus.size(); ++i) {
            QSet<QKeySequence> keys;
            for (QAction* item : menus[i]->actions()) {
                if (item->isSeparator())
                    continue;
                const QKeySequence key = QKeySequence::mnemonic(item->text());
                QVERIFY2(!key.isEmpty() && !keys.contains(key), qPrintable(item->text()));
                keys.insert(key);
                if (item->menu())
                    menus << item->menu();
            }
        }
    }
};

TOVALIN_WINDOW_TEST_MAIN(KeyboardCommandsTest)
#include "tst_keyboard_commands.moc"
