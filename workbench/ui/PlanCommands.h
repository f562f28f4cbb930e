#pragma once

#include "workbench/PlanStatement.h"
#include "workbench/ui/Workbench.h"

#include <QList>
#include <QObject>
#include <QPointer>

class Interaction;
class PlanWindow;
class TDMdb;
class QWidget;

// "Explain" and "Explain analyze": the plan of the editor's selection, else of the statement at the
// caret, else of the whole text, asked for inside a savepoint that takes back whatever it did, and
// shown in a plan window of its own.
class PlanCommands final : public QObject {
    Q_OBJECT
public:
    PlanCommands(Workbench& workbench, const WorkbenchWidgets& widgets, Interaction& interaction,
                 QWidget* windowParent, QObject* parent = nullptr);
    ~PlanCommands() override;

    void bindDatabase(TDMdb& database) { db_ = &database; }

    void mnuExplainClick();
    void mnuExplainAnalyzeClick();

    // The plan windows open now, the newest last.
    QList<PlanWindow*> windows() const;

private:
    void explain(PlanRun run);
    // The text the commands act on; empty when there is none.
    QString subject() const;

    Workbench& workbench_;
    WorkbenchWidgets w_;
    Interaction& interaction_;
    QWidget* windowParent_;
    TDMdb* db_ = nullptr;
    QList<QPointer<PlanWindow>> windows_;
    bool running_ = false;
};
