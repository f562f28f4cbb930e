#pragma once

#include <QWidget>
#include <functional>
#include <memory>

class Interaction;
class PlanTreeModel;
class QLabel;
class QPushButton;
class QTreeView;
class QTreeWidget;
class QueryPlan;

// The plan of one statement: a window of its own beside the main window, not modal, one per plan. The
// tree of nodes, with the costliest marked and the misestimates flagged; the properties of the node
// selected; what the server says of the statement as a whole at the top. "Copy as text" puts the
// server's own text form of the plan on the clipboard, asked for through `fetchText`.
class PlanWindow final : public QWidget {
    Q_OBJECT
public:
    PlanWindow(std::shared_ptr<const QueryPlan> plan, const QString& title, std::function<QString()> fetchText,
               Interaction& interaction, QWidget* parent = nullptr);
    ~PlanWindow() override;

    QTreeView* tree() const { return tree_; }
    QTreeWidget* properties() const { return properties_; }
    QLabel* summary() const { return summary_; }
    QPushButton* copyButton() const { return copy_; }
    const PlanTreeModel& model() const { return *model_; }

    void btnCopyTextClick();

private:
    void showProperties(int node);

    Interaction& interaction_;
    std::function<QString()> fetchText_;
    PlanTreeModel* model_ = nullptr;
    QTreeView* tree_ = nullptr;
    QTreeWidget* properties_ = nullptr;
    QLabel* summary_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* copy_ = nullptr;
};
