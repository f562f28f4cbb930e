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
    struct Subject {
        QString text;
        bool metaCommand = false; // the caret stands on a psql meta-command, which is no SQL
    };
    // The selection, else the statement at the caret, else the whole text.
    Subject subject() const;

    Workbench& workbench_;
    WorkbenchWidgets w_;
    Interaction& interaction_;
    QWidget* windowParent_;
    TDMdb* db_ = nullptr;
    QList<QPointer<PlanWindow>> windows_;
    bool running_ = false;
};
