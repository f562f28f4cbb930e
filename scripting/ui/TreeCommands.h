/*
 * Declares one object with a click handler for each tree menu command, given its collaborators at
 * construction and its database later through bindDatabase. The handlers take no arguments, so the
 * menu passes no object to them.
 */
#pragma once

#include <QObject>

class Interaction;
class QWidget;
class SchemaPort;
class TDMdb;
class WorkbenchPort;

// The commands of the tree's pop-up menus that script, show or change a table, view, function or
// domain through the server.
class TreeCommands final : public QObject {
    Q_OBJECT
public:
    TreeCommands(QWidget* dialogParent, Interaction& interaction, WorkbenchPort& workbench,
                 SchemaPort& schema, QObject* parent = nullptr);

    // Keeps only the address, so the database must outlive its use here; until this call db_ is
    // null.
    void bindDatabase(TDMdb& database) { db_ = &database; }

    void mnuSelectScriptClick();
    void mnuDeleteScriptClick();
    void mnuInsertScriptClick();
    void mnuUpdateScriptClick();
    void mnuSelectClipboardClick();
    void mnuDeleteClipboardClick();
    void mnuInsertClipboardClick();
    void mnuUpdateClipboardClick();
    void mnuTruncateTblClick();
    void mnuTruncateTblCascadedClick();
    void mnuDropTableClick();
    void mnuDropViewClick();
    void mnuViewDataClick();
    void MenuItem7Click();
    void mnuDomainConstraintClick();

private:
    void notYetAvailable();

    QWidget* dialogParent_;
    // References cannot be reseated, so these three must outlive this object.
    Interaction& interaction_;
    WorkbenchPort& workbench_;
    SchemaPort& schema_;
    TDMdb* db_ = nullptr;
};
