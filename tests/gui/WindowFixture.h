#pragma once

// A main window wired to a scripted user and, when asked, to a database of its own on the test
// server: what every window test starts from.
#include "app/ui/SqlEditor.h"
#include "app/ui/TovalinApplication.h"
#include "app/ui/UMain.h"
#include "db/UDMdb.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>
#include <memory>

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
        window->MemoSQL->setText(sql);
        window->sbtnRunQuery->click();
        return user.messages();
    }
    QStringList paneLines() const { return window->MemoMsg->toPlainText().split(QLatin1Char('\n')); }
    QString recordLabel() const { return window->lblRecords->text(); }
    int page() const { return window->PageControl1->currentIndex(); }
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
