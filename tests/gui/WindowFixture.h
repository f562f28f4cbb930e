#pragma once

// A main window wired to a scripted user and, when asked, to a database of its own on the test
// server: what every window test starts from.
#include "about/ui/HelpCommands.h"
#include "app/ui/TovalinApplication.h"
#include "app/ui/UMain.h"
#include "common/ui/SqlEditor.h"
#include "connection/ui/ConnectionCommands.h"
#include "db/UDMdb.h"
#include "schema/ui/SchemaBrowser.h"
#include "scripting/ui/DefinitionViewers.h"
#include "scripting/ui/ObjectMaintenance.h"
#include "scripting/ui/TableScripts.h"
#include "scripting/ui/USpDDL.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"
#include "tools/ui/ToolCommands.h"
#include "workbench/ui/QueryFiles.h"
#include "workbench/ui/ResultsBrowser.h"
#include "workbench/ui/Workbench.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

// The group node of the schema tree with that text ("Tables", "Views"...), or null.
inline QTreeWidgetItem* Group(TfrmMain& w, const QString& name)
{
    for (int i = 0; i < w.widgets().treeInfo->topLevelItemCount(); ++i)
        if (w.widgets().treeInfo->topLevelItem(i)->text(0) == name)
            return w.widgets().treeInfo->topLevelItem(i);
    return nullptr;
}

// A menu item's caption as the user reads it, without the mark of its access key.
inline QString Caption(const QAction* action)
{
    return QString(action->text()).remove(QLatin1Char('&'));
}

// Chooses one of the window's menu items by its name, as a click on it does.
inline void triggerMenuItem(TfrmMain& w, const QString& name)
{
    QAction* item = w.findChild<QAction*>(name);
    QVERIFY2(item, qPrintable(name));
    item->trigger();
}

struct WindowFixture {
    ScriptedInteraction user;
    std::unique_ptr<TfrmMain> window;
    std::unique_ptr<TDMdb> database;

    WindowFixture()
    {
        user.waitCursorProbe = [] { return QApplication::overrideCursor() != nullptr; };
        window = std::make_unique<TfrmMain>(user);
        database = std::make_unique<TDMdb>();
        window->bindDatabase(*database);
        window->show();
        QCoreApplication::processEvents();
    }
    ~WindowFixture()
    {
        window.reset();
        database.reset();
    }

    void connectTo(const TestDatabase& db) { db.connect(database->DBConnection); }

    // Types the editor's text and presses "Run query"; returns the boxes shown.
    QStringList run(const QString& sql)
    {
        user.clear();
        window->widgets().MemoSQL->setText(sql);
        window->widgets().sbtnRunQuery->click();
        return user.messages();
    }
    QStringList paneLines() const
    {
        return window->widgets().MemoMsg->toPlainText().split(QLatin1Char('\n'));
    }
    QString recordLabel() const { return window->widgets().lblRecords->text(); }
    int page() const { return window->widgets().PageControl1->currentIndex(); }
    bool anyBoxWithWaitCursor() const
    {
        for (const auto& shown : user.shown)
            if (shown.waitCursor)
                return true;
        return false;
    }
};

// Window tests run under the program's own application object, so that the general error display
// is the one the program uses.
#define TOVALIN_WINDOW_TEST_MAIN(TestClass)                                                                  \
    int main(int argc, char** argv)                                                                          \
    {                                                                                                        \
        TovalinApplication app(argc, argv);                                                                  \
        app.setApplicationDisplayName(QStringLiteral("Tovalin"));                                            \
        TestClass test;                                                                                      \
        return QTest::qExec(&test, argc, argv);                                                              \
    }
