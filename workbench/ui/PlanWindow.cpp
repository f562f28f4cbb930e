/*
 * Builds a window around one query plan: summary text on top, the node tree and a property tree
 * side by side, and a copy button with a status line below. A change of row in the node tree goes
 * through the model to a node number, from which showProperties rebuilds the property tree. The
 * copy button runs the callback given to the constructor and ends with either the text on the
 * clipboard or the database error in a message. The model shares ownership of the plan, so the
 * plan lives as long as the window does.
 */
#include "workbench/ui/PlanWindow.h"

#include "common/Interaction.h"
#include "common/ui/AccessibleRole.h"
#include "common/ui/Busy.h"
#include "db/DbError.h"
#include "workbench/QueryPlan.h"
#include "workbench/ui/PlanTreeModel.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Widths in characters of the window's font, so that the columns fit at any scale.
constexpr int kColumnChars[] = {34, 26, 7, 10, 14, 12, 12, 13, 30};
// A column added to PlanColumn without a width here stops the build, where the constructor's loop
// would otherwise read past the array.
static_assert(std::size(kColumnChars) == std::size_t(PlanColumn::Count));

// Adds one row for the value and calls itself for what the value holds. An object is opened
// whatever its text, but an array only when PlanValueText gave it none, so that an array already
// written out in its own row is not listed twice. Elements are numbered from 1: a two-element
// array without text gets child rows "1" and "2".
void AddProperty(QTreeWidgetItem* parent, const QString& key, const QJsonValue& value)
{
    auto* item = new QTreeWidgetItem(parent, {key, PlanValueText(value)});
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            AddProperty(item, it.key(), it.value());
    } else if (value.isArray() && item->text(1).isEmpty()) {
        const QJsonArray array = value.toArray();
        for (qsizetype i = 0; i < array.size(); ++i)
            AddProperty(item, QString::number(i + 1), array.at(i));
    }
}

} // namespace

PlanWindow::PlanWindow(std::shared_ptr<const QueryPlan> plan, const QString& title,
                       std::function<QString()> fetchText, Interaction& interaction, QWidget* parent)
    : QWidget(parent, Qt::Window), interaction_(interaction), fetchText_(std::move(fetchText))
{
    setObjectName(QStringLiteral("frmPlan"));
    // Closing the window destroys it, so a caller that keeps a pointer must watch for its
    // destruction.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(title);
    // A window of its own, announced as one (a plain widget is a "filler" to a screen reader).
    SetAccessibleRole(this, QAccessible::Window);

    summary_ = new QLabel(plan->summary().join(QLatin1Char('\n')));
    summary_->setObjectName(QStringLiteral("lblPlanSummary"));
    summary_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    summary_->setWordWrap(true);

    model_ = new PlanTreeModel(plan, this);
    tree_ = new QTreeView;
    tree_->setObjectName(QStringLiteral("treePlan"));
    tree_->setAccessibleName(QStringLiteral("Plan nodes"));
    tree_->setUniformRowHeights(true);
    tree_->setAlternatingRowColors(true);
    tree_->setAllColumnsShowFocus(true);
    tree_->setSelectionBehavior(QAbstractItemView::SelectRows);
    tree_->setSelectionMode(QAbstractItemView::SingleSelection);
    tree_->setModel(model_);
    tree_->expandAll();
    const int charWidth = fontMetrics().horizontalAdvance(QLatin1Char('0'));
    // With digits 8 pixels wide, the first column gets 34 * 8 = 272 pixels.
    for (int column = 0; column < int(PlanColumn::Count); ++column)
        tree_->header()->resizeSection(column, kColumnChars[column] * charWidth);

    properties_ = new QTreeWidget;
    properties_->setObjectName(QStringLiteral("treePlanProperties"));
    properties_->setAccessibleName(QStringLiteral("Node properties"));
    properties_->setHeaderLabels({QStringLiteral("Property"), QStringLiteral("Value")});
    properties_->setUniformRowHeights(true);
    properties_->header()->resizeSection(0, 22 * charWidth);

    auto* splitter = new QSplitter(Qt::Horizontal);
    splitter->addWidget(tree_);
    splitter->addWidget(properties_);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 1);

    copy_ = new QPushButton(QStringLiteral("Copy as text"));
    copy_->setObjectName(QStringLiteral("btnCopyText"));
    copy_->setToolTip(QStringLiteral("Asks the server for its own text form of this plan, the same way, "
                                     "and puts it on the clipboard"));
    connect(copy_, &QPushButton::clicked, this, [this] { btnCopyTextClick(); });
    status_ = new QLabel;
    status_->setObjectName(QStringLiteral("lblPlanStatus"));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(copy_);
    buttons->addWidget(status_, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(summary_);
    layout->addWidget(splitter, 1);
    layout->addLayout(buttons);

    // This has to follow setModel, which gives the tree a new selection model, and precede
    // setCurrentIndex below, whose row change fills the properties for the first node.
    connect(tree_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { showProperties(model_->nodeAt(current)); });
    if (!plan->nodes().empty())
        tree_->setCurrentIndex(model_->indexOf(0));

    // Most of the screen it opens on, never more than it holds.
    const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    const QRect room = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    resize(qMin(room.width() * 4 / 5, 150 * charWidth), qMin(room.height() * 3 / 4, 50 * fontMetrics().height()));
}

PlanWindow::~PlanWindow() = default;

void PlanWindow::showProperties(int node)
{
    properties_->clear();
    if (node < 0)
        return;
    const QJsonObject& properties = model_->plan().nodes()[node].properties;
    auto* root = properties_->invisibleRootItem();
    for (auto it = properties.begin(); it != properties.end(); ++it)
        AddProperty(root, it.key(), it.value());
    properties_->expandAll();
}

void PlanWindow::btnCopyTextClick()
{
    // The method is public and can be called without the button, so the button's state also serves
    // as the mark that a fetch is under way.
    if (!copy_->isEnabled())
        return;
    copy_->setEnabled(false);
    status_->clear();
    SetWaitCursor();
    QString text;
    try {
        text = fetchText_();
    } catch (const DbError& error) {
        RestoreCursor();
        copy_->setEnabled(true);
        interaction_.message(error.message());
        return;
    }
    RestoreCursor();
    copy_->setEnabled(true);
    interaction_.setClipboardText(text);
    status_->setText(QStringLiteral("The plan as the server writes it is on the clipboard."));
}
