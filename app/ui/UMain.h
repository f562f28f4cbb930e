#pragma once

#include "app/ui/MainWidgets.h"

#include <QMainWindow>
#include <QString>
#include <functional>
#include <memory>

class Interaction;
class TDMdb;
class QKeyEvent;
class QToolButton;
class Workbench;
class ResultsBrowser;
class QueryFiles;
class PlanCommands;
class SchemaBrowser;
class ConnectionCommands;
class TableScripts;
class ObjectMaintenance;
class DefinitionViewers;
class ToolCommands;
class HelpCommands;
class InputGuard;
class RunningInstance;
class QueryHistory;
class EditorKeeper;
class HistoryWindow;
class RecoveryBar;
struct KeepingStart;

// The main window, the top of the house: it builds the layout, the menus and the tool bar, creates
// the window side of each subsystem and connects them. The subsystems own their handlers and state.
class TfrmMain final : public QMainWindow {
    Q_OBJECT
public:
    // `openKeeping` hands over the state folder and this instance's lock when the caller has them made
    // elsewhere (the program's start: on a thread); without it the window makes them itself.
    explicit TfrmMain(Interaction& interaction, QWidget* parent = nullptr,
                      const std::function<KeepingStart()>& openKeeping = {});
    ~TfrmMain() override;

    // The database module is created after the window and bound to it and its subsystems here.
    void bindDatabase(TDMdb& database);

    void FormShow();
    void FormClose();
    void mnuQuitClick();
    bool MemoSQLKeyPress(QKeyEvent* event);
    void setStatusPanel(int panel, const QString& text);
    QString statusPanel(int panel) const;

    // The parts, for tests.
    const MainWidgets& widgets() const { return w_; }
    Workbench& workbench() const { return *workbench_; }
    ResultsBrowser& results() const { return *results_; }
    QueryFiles& queryFiles() const { return *queryFiles_; }
    PlanCommands& plans() const { return *plans_; }
    SchemaBrowser& schemaBrowser() const { return *schema_; }
    ConnectionCommands& connection() const { return *connection_; }
    TableScripts& tableScripts() const { return *tableScripts_; }
    ObjectMaintenance& objectMaintenance() const { return *objectMaintenance_; }
    DefinitionViewers& definitionViewers() const { return *definitionViewers_; }
    ToolCommands& tools() const { return *tools_; }
    HelpCommands& help() const { return *help_; }
    InputGuard& inputGuard() const { return *inputGuard_; }
    QueryHistory& history() const { return *history_; }
    EditorKeeper& editorKeeper() const { return *keeper_; }
    RecoveryBar& recoveryBar() const { return *recoveryBar_; }
    HistoryWindow& historyWindow();

    // "Query history" (Ctrl+H).
    void mnuQueryHistoryClick();
    void updatePendingCounts();

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildComponents();
    void createPopupMenus();
    void createSubsystems();
    void buildMenus();
    void setUpAccess();
    // The named colours on the desktop's palette (MainTheme.cpp).
    void applyTheme();
    void setUpKeeping(const std::function<KeepingStart()>& openKeeping);
    void bindKeeping(TDMdb& database);
    void closeKeeping();
    // What the keeping does that nothing on the screen waits for, once the window is first painted.
    void keepingAfterFirstPaint();
    void afterFirstPaint();
    // What the first screen does not show is finished just after it has been painted, or as soon as
    // something shows it: the pages behind the first tab (the Pascal lexer, the colours of both), and
    // the text colours of the tree and the record label, which stay empty until the user has connected.
    void finishUnshown();
    void themeUnshown();
    QToolButton* toolButton(const QString& name, const QString& hint, std::function<void()> handler);

    Interaction& interaction_;
    InputGuard* inputGuard_ = nullptr;
    TDMdb* database_ = nullptr;
    MainWidgets w_;
    Workbench* workbench_ = nullptr;
    ResultsBrowser* results_ = nullptr;
    QueryFiles* queryFiles_ = nullptr;
    PlanCommands* plans_ = nullptr;
    SchemaBrowser* schema_ = nullptr;
    ConnectionCommands* connection_ = nullptr;
    TableScripts* tableScripts_ = nullptr;
    ObjectMaintenance* objectMaintenance_ = nullptr;
    DefinitionViewers* definitionViewers_ = nullptr;
    ToolCommands* tools_ = nullptr;
    HelpCommands* help_ = nullptr;
    std::unique_ptr<RunningInstance> instance_;
    QueryHistory* history_ = nullptr;
    EditorKeeper* keeper_ = nullptr;
    RecoveryBar* recoveryBar_ = nullptr;
    HistoryWindow* historyWindow_ = nullptr;
    bool shown_ = false;
    bool painted_ = false;
    bool unshownFinished_ = false;
    bool closed_ = false;
};
