// The schema browser: the refresh, the tree build and the clicks on the tree.
#include "schema/ui/SchemaBrowser.h"

#include "common/Interaction.h"
#include "common/ui/Busy.h"
#include "common/ui/ConnectedCheck.h"
#include "common/ui/Icons.h"
#include "db/LookupsOnly.h"
#include "db/UDMdb.h"
#include "schema/RenderedType.h"
#include "schema/ui/SchemaNodes.h"
#include "workbench/WorkbenchPort.h"

#include <QCursor>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QToolButton>
#include <QTreeWidget>

namespace {

QTreeWidgetItem* AddNode(QTreeWidgetItem* parent, QTreeWidget* tree, const QString& text, const QIcon& icon,
                         SchemaNodeKind kind, const QString& name = {}, const QString& schema = {})
{
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
    item->setText(0, text);
    item->setIcon(0, icon);
    item->setData(0, kNodeKindRole, int(kind));
    item->setData(0, kNodeNameRole, name.isNull() ? text : name);
    if (!schema.isEmpty())
        item->setData(0, kNodeSchemaRole, schema);
    return item;
}

} // namespace

// Marks a running refresh: the build lets window events run, and a second refresh or a new
// connection started meanwhile must not run inside it.
class SchemaBuildGuard final {
public:
    explicit SchemaBuildGuard(SchemaBrowser& window)
        : window_(window), wasRunning_(window.schemaBuildRunning_)
    {
        window_.schemaBuildRunning_ = true;
        window_.w_.sBtnRefresh->setEnabled(false);
    }
    ~SchemaBuildGuard()
    {
        window_.schemaBuildRunning_ = wasRunning_;
        window_.w_.sBtnRefresh->setEnabled(!wasRunning_);
    }

private:
    SchemaBrowser& window_;
    bool wasRunning_;
};

SchemaBrowser::SchemaBrowser(const SchemaWidgets& widgets, Interaction& interaction, WorkbenchPort& workbench,
                             QObject* parent)
    : QObject(parent), w_(widgets), interaction_(interaction), workbench_(workbench)
{
    for (int i = 0; i < kTreeImageCount; ++i)
        ImageList1_.append(TreeImage(i));
    connect(w_.sBtnRefresh, &QToolButton::clicked, this, &SchemaBrowser::sBtnRefreshClick);
    connect(w_.treeInfo, &QTreeWidget::itemDoubleClicked, this, [this] { treeInfoDblClick(); });
    // A right click opens the menu of the node selected before; it must not move the selection.
    treeViewport_ = w_.treeInfo->viewport();
    treeViewport_->installEventFilter(this);
    w_.treeInfo->installEventFilter(this);
}

bool SchemaBrowser::eventFilter(QObject* watched, QEvent* event)
{
    // Compared with the viewport it was installed on: a tree being destroyed is no scroll area to ask.
    if (event->type() == QEvent::MouseButtonPress && watched == treeViewport_) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::RightButton) {
            treeInfoMouseDown(mouse->button(), QCursor::pos());
            return true;
        }
    }
    // The Menu key and Shift+F10 open the same menu from the keyboard, beside the selected node.
    if (event->type() == QEvent::KeyPress && watched == w_.treeInfo) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool menuKey = key->key() == Qt::Key_Menu && key->modifiers() == Qt::NoModifier;
        const bool shiftF10 = key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier;
        if (menuKey || shiftF10) {
            QPoint at = w_.treeInfo->viewport()->rect().topLeft();
            if (QTreeWidgetItem* node = w_.treeInfo->currentItem())
                at = w_.treeInfo->visualItemRect(node).bottomLeft();
            treeInfoMouseDown(Qt::RightButton, w_.treeInfo->viewport()->mapToGlobal(at));
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void SchemaBrowser::bindDatabase(TDMdb& database)
{
    db_ = &database;
    catalog_ = std::make_unique<SchemaCatalog>(database);
}

void SchemaBrowser::clearObjectLists()
{
    catalog().clear();
}

SchemaObjectLists SchemaBrowser::objectLists() const
{
    const SchemaSnapshot& s = catalog_->snapshot();
    return {s.lstTables, s.lstFunctions, s.lstViews, s.lstTypes};
}

const QIcon& SchemaBrowser::image(TreeImageIndex index) const
{
    return ImageList1_[int(index)];
}

std::optional<SchemaObject> SchemaBrowser::selectedObject() const
{
    const QTreeWidgetItem* node = w_.treeInfo->currentItem();
    if (!node)
        return std::nullopt;
    SchemaObject object;
    object.kind = SchemaNodeKind(node->data(0, kNodeKindRole).toInt());
    object.schema = node->data(0, kNodeSchemaRole).toString();
    object.name = node->data(0, kNodeNameRole).toString();
    object.text = node->text(0);
    object.oid = node->data(0, kNodeOidRole).toUInt();
    return object;
}

void SchemaBrowser::sBtnRefreshClick()
{
    const auto talk = db().serverTalk.begin();
    if (!talk || schemaBuildRunning_)
        return;
    if (!ConnectedOrSay(db().DBConnection, interaction_))
        return;
    SchemaBuildGuard guard(*this);
    const LookupsOnly lookups(db().DBConnection);
    // The tree is emptied, and the window repaints, while the lists are on their way (LoadObjectLists),
    // and it repaints again once the lookups of the nodes are (BuildSchemaTree): the server never waits
    // for the window.
    LoadObjectLists();
    BuildSchemaTree();
}

void SchemaBrowser::RefreshSchemaAfterConnect()
{
    const ServerTalk::Hold talk = db().serverTalk.join();
    SchemaBuildGuard guard(*this);
    const LookupsOnly lookups(db().DBConnection);
    LoadObjectLists();
    BuildSchemaTree();
}

void SchemaBrowser::ClearSchema()
{
    w_.treeInfo->clear();
    clearObjectLists();
}

void SchemaBrowser::LoadObjectLists()
{
    if (!ConnectedOrSay(db().DBConnection, interaction_))
        return;
    SchemaBuildGuard guard(*this);
    // The bar shows from the first list sent, busy until the build knows how many objects there are;
    // it is painted before the old tree goes, which on a large schema takes a while.
    auto listsSent = [this] {
        w_.ProgressBar1->setRange(0, 0);
        w_.ProgressBar1->show();
        w_.ProgressBar1->repaint();
        ClearSchema();
        ProcessMessages();
    };
    Outcome<> loaded;
    try {
        loaded = catalog().LoadObjectLists(
            [this](const QStringList& tables) { workbench_.setHighlightedTables(tables); }, listsSent);
    } catch (...) {
        // No build follows to hide it.
        w_.ProgressBar1->hide();
        throw;
    }
    if (!loaded)
        interaction_.message(loaded.failure().text);
}

namespace {
// One group of the tree: its root node, the list whose entries become its object nodes, and the lookup
// that gives each object node its detail nodes.
struct TreeGroup {
    QString caption;
    const ObjectList& list;
    TreeImageIndex groupImage, nodeImage;
    SchemaNodeKind kind;
    DetailLookup lookup;
};

SchemaNodeKind DetailKind(DetailLookup lookup)
{
    switch (lookup) {
    case DetailLookup::TableColumns:
        return SchemaNodeKind::Column;
    case DetailLookup::TypeAttributes:
        return SchemaNodeKind::Attribute;
    case DetailLookup::FunctionResult:
    case DetailLookup::None:
        break;
    }
    return SchemaNodeKind::FunctionResult;
}
} // namespace

void SchemaBrowser::BuildSchemaTree()
{
    SchemaBuildGuard guard(*this);
    PgConnection& connection = db().DBConnection;
    SchemaCatalog::TreeLookups lookups = catalog().sendTreeLookups();
    const SchemaSnapshot& s = catalog().snapshot();

    w_.ProgressBar1->setRange(0, s.ObjectCount);
    w_.ProgressBar1->setValue(0);
    w_.ProgressBar1->show();
    ProcessMessages();

    const PgConnection::Target target = connection.connectedTo();
    AddNode(nullptr, w_.treeInfo, target.database + QStringLiteral(" -h ") + target.host,
            image(TreeImageIndex::DatabaseCylinder), SchemaNodeKind::Database);

    using I = TreeImageIndex;
    using K = SchemaNodeKind;
    using L = DetailLookup;
    const TreeGroup groups[] = {
        {QStringLiteral("Domains"), s.lstDomains, I::StackedArrows, I::BlueTriangle, K::Domain, L::None},
        {QStringLiteral("Sequences"), s.lstSequences, I::GridWithArrow, I::SmallTriangle, K::Sequence, L::None},
        {QStringLiteral("Tables"), s.lstTables, I::TableGrid, I::TableGrid, K::Table, L::TableColumns},
        {QStringLiteral("Types"), s.lstTypes, I::LinkedDots, I::LinkedDots, K::Type, L::TypeAttributes},
        {QStringLiteral("Views"), s.lstViews, I::ServerStack, I::ServerStack, K::View, L::None},
        {QStringLiteral("Triggers"), s.lstTriggers, I::Gear, I::Gear, K::Trigger, L::None},
        {QStringLiteral("Functions"), s.lstFunctions, I::SquareRoot, I::SquareRoot, K::Function, L::FunctionResult},
    };
    for (const TreeGroup& group : groups) {
        QTreeWidgetItem* groupNode =
            AddNode(nullptr, w_.treeInfo, group.caption, image(group.groupImage), SchemaNodeKind::Group);
        for (qsizetype i = 0; i < group.list.count(); ++i) {
            const SchemaObject object = s.objectAt(group.kind, i);
            QTreeWidgetItem* node = AddNode(groupNode, nullptr, object.text, image(group.nodeImage), group.kind,
                                            object.name, object.schema);
            // Same-named tables or views of two schemas look alike in the tree; the tooltip tells them
            // apart.
            if (!object.schema.isEmpty())
                node->setToolTip(0, object.schema + QLatin1Char('.') + object.name);
            if (group.kind == SchemaNodeKind::Function)
                node->setData(0, kNodeOidRole, object.oid);
            if (group.lookup != DetailLookup::None)
                for (const QString& detail : takeDetails(lookups, group.lookup))
                    AddNode(node, nullptr, detail, image(TreeImageIndex::SmallTriangle), DetailKind(group.lookup),
                            group.lookup == DetailLookup::TableColumns ? BareName(detail) : QString());
            w_.ProgressBar1->setValue(w_.ProgressBar1->value() + 1);
            ProcessMessages();
        }
    }

    w_.ProgressBar1->setValue(0);
    w_.ProgressBar1->hide();
    ProcessMessages();
}

// The one place that takes a lookup's answer: a failure is shown and leaves the object without details,
// but a function's node always gets its one "Returns: " node.
QStringList SchemaBrowser::takeDetails(SchemaCatalog::TreeLookups& lookups, DetailLookup lookup)
{
    const Outcome<QStringList> details = lookups.next(lookup);
    QStringList texts;
    if (details)
        texts = *details;
    else
        interaction_.message(details.failure().text);
    if (lookup != DetailLookup::FunctionResult)
        return texts;
    return {QStringLiteral("Returns: ") + texts.value(0)};
}

void SchemaBrowser::treeInfoDblClick()
{
    QTreeWidgetItem* node = w_.treeInfo->currentItem();
    if (!node)
        return;
    const auto kind = SchemaNodeKind(node->data(0, kNodeKindRole).toInt());
    const QString name = node->data(0, kNodeNameRole).toString();
    switch (kind) {
    case SchemaNodeKind::Column:
    case SchemaNodeKind::Domain:
        workbench_.insertIntoEditor(name + QStringLiteral(",\r\n"));
        break;
    case SchemaNodeKind::View:
    case SchemaNodeKind::Function:
        workbench_.insertIntoEditor(name);
        break;
    default:
        break;
    }
}

void SchemaBrowser::treeInfoMouseDown(Qt::MouseButton button, const QPoint& globalPosition)
{
    lastOpenedPopup_ = nullptr;
    QTreeWidgetItem* node = w_.treeInfo->currentItem();
    if (button != Qt::RightButton || !node)
        return;
    QMenu* menu = nullptr;
    switch (SchemaNodeKind(node->data(0, kNodeKindRole).toInt())) {
    case SchemaNodeKind::Table:
        menu = w_.pupForTbls;
        break;
    case SchemaNodeKind::Function:
        menu = w_.pupForFunctions;
        break;
    case SchemaNodeKind::View:
        menu = w_.pupForViews;
        break;
    case SchemaNodeKind::Domain:
        menu = w_.pupForDomain;
        break;
    default:
        return;
    }
    lastOpenedPopup_ = menu;
    menu->popup(globalPosition);
}
