// The window's commands with the keyboard alone, against the real server: the tree's menus through the
// Menu key and Shift+F10, the keys of the file buttons and of Quit, and the access keys of every menu.
#include "WindowFixture.h"

#include "support/Files.h"

#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>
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

    // The window's keys: none taken twice, none of the keys the editor, the grid and the find bar handle
    // themselves, and none that the focused editor, grid or tree claims for itself (Qt asks the focus
    // first and hands a key it claims to no menu item), QScintilla's own key map included.
    void noKeyIsTakenTwice()
    {
        QHash<QKeySequence, QString> owners;
        for (const QAction* action : f->window->findChildren<QAction*>())
            for (const QKeySequence& key : action->shortcuts()) {
                QVERIFY2(!owners.contains(key), qPrintable(key.toString() + QStringLiteral(": ") + owners.value(key) +
                                                           QStringLiteral(" and ") + action->objectName()));
                owners.insert(key, action->objectName());
            }
        for (const char* key : {"Ctrl+S", "Ctrl+O", "Ctrl+Q", "Ctrl+Shift+F", "Ctrl+H", "F7", "Shift+F7", "F10"})
            QVERIFY2(owners.contains(QKeySequence(QString::fromLatin1(key))), key);

        const QList<QKeySequence> handledInPlace{
            QKeySequence(Qt::CTRL | Qt::Key_R),     QKeySequence(Qt::CTRL | Qt::Key_Return),
            QKeySequence(Qt::CTRL | Qt::Key_Enter), QKeySequence(Qt::CTRL | Qt::Key_Space),
            QKeySequence(Qt::CTRL | Qt::Key_F),     QKeySequence(Qt::Key_F3),
            QKeySequence(Qt::SHIFT | Qt::Key_F3),   QKeySequence(Qt::CTRL | Qt::Key_Z),
            QKeySequence(Qt::CTRL | Qt::Key_Y),     QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z),
            QKeySequence(Qt::CTRL | Qt::Key_C),     QKeySequence(Qt::CTRL | Qt::Key_Tab),
            QKeySequence(Qt::Key_Escape),           QKeySequence(Qt::SHIFT | Qt::Key_F10),
            QKeySequence(Qt::Key_Menu)};
        for (const QKeySequence& key : handledInPlace)
            QVERIFY2(!owners.contains(key), qPrintable(key.toString() + QStringLiteral(" is ") + owners.value(key)));
        SqlEditor* editor = f->window->widgets().MemoSQL;
        for (const QsciCommand* command : editor->standardCommands()->commands())
            for (const int key : {command->key(), command->alternateKey()})
                QVERIFY2(key == 0 || !owners.contains(QKeySequence(key)),
                         qPrintable(QKeySequence(key).toString() + QStringLiteral(": the editor's ") +
                                    command->description() + QStringLiteral(" and ") + owners.value(QKeySequence(key))));

        const QList<QWidget*> focused{editor, f->window->widgets().DBGresults, tree()};
        for (QWidget* widget : focused)
            for (auto it = owners.cbegin(); it != owners.cend(); ++it) {
                QKeyEvent override(QEvent::ShortcutOverride, it.key()[0].key(), it.key()[0].keyboardModifiers());
                override.ignore();
                QApplication::sendEvent(widget, &override);
                QVERIFY2(!override.isAccepted(), qPrintable(widget->objectName() + QStringLiteral(" claims ") +
                                                            it.key().toString() + QStringLiteral(" of ") + it.value()));
            }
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
