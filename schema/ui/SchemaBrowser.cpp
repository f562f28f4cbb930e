// The schema browser: the refresh, the tree build and the clicks on the tree.
#include "schema/ui/SchemaBrowser.h"

#include "common/Interaction.h"
#include "common/ui/Busy.h"
#include "common/ui/Icons.h"
#include "db/DbError.h"
#include "db/UDMdb.h"
#include "schema/CatalogQueries.h"
#include "schema/CatalogRunner.h"
#include "schema/ui/SchemaNodes.h"
#include "workbench/WorkbenchPort.h"

#include <QCursor>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QToolButton>
#include <QTreeWidget>

namespace {
const QString kNoConnection = QStringLiteral("There is no connection...");
} // namespace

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

// Every row of the auxiliary query's current result, first to last.
template <typename Read> void ForEachRow(PgQuery& query, Read read)
{
    if (query.isEmpty())
        return;
    for (query.first();; query.next()) {
        read();
        if (query.position() >= query.recordCount() - 1)
            break;
    }
}

QString BareName(const QString& rendered)
{
    const qsizetype arrow = rendered.indexOf(QLatin1String(" ->"));
    return arrow < 0 ? rendered : rendered.left(arrow);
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
    for (int i = 0; i < 12; ++i)
        ImageList1_.append(TreeImage(i));
    connect(w_.sBtnRefresh, &QToolButton::clicked, this, &SchemaBrowser::sBtnRefreshClick);
    connect(w_.treeInfo, &QTreeWidget::itemDoubleClicked, this, [this] { treeInfoDblClick(); });
    // A right click opens the menu of the node selected before; it must not move the selection.
    treeViewport_ = w_.treeInfo->viewport();
    treeViewport_->installEventFilter(this);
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
    return QObject::eventFilter(watched, event);
}

void SchemaBrowser::clearObjectLists()
{
    viewSchemas_.clear();
    functionOids_.clear();
    for (ObjectList* list : {&lstDomains_, &lstSequences_, &lstTables_, &lstTypes_, &lstViews_, &lstTriggers_,
                             &lstFunctions_, &lstColumns_})
        list->clear();
    tableObjects_.clear();
}

SchemaObjectLists SchemaBrowser::objectLists() const
{
    return {lstTables_, lstFunctions_, lstViews_, lstTypes_};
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
    if (schemaBuildRunning_)
        return;
    if (!db().DBConnection.connected()) {
        interaction_.message(kNoConnection);
        return;
    }
    SchemaBuildGuard guard(*this);
    ClearSchema();
    ProcessMessages();
    LoadObjectLists();
    ProcessMessages();
    BuildSchemaTree();
}

void SchemaBrowser::RefreshSchemaAfterConnect()
{
    SchemaBuildGuard guard(*this);
    LoadObjectLists();
    ProcessMessages();
    BuildSchemaTree();
}

void SchemaBrowser::ClearSchema()
{
    w_.treeInfo->clear();
    clearObjectLists();
}

void SchemaBrowser::LoadObjectLists()
{
    if (!db().DBConnection.connected()) {
        interaction_.message(kNoConnection);
        return;
    }
    SchemaBuildGuard guard(*this);
    ClearSchema();
    ObjectCount_ = 0;
    lookupsStopped_ = false;
    db().DBConnection.forgetColumnCache();
    PgQuery& any = db().SQLAny;

    // The lists go out together; only the lookups of the tree's nodes need them first.
    const QuoteStyle style = db().DBConnection.quoteStyle();
    CatalogLookups lookups(db(), {{DomainsQuery()},
                                  {SequencesQuery()},
                                  {PgConnection::tableListing(), false},
                                  {TypesQuery()},
                                  {ViewsWithSchemaQuery()},
                                  {TriggersQuery()},
                                  {SchemaFunctionsWithOidQuery(QStringLiteral("public"), style)}});

    // Each list query: a failure shows its message and ends the loading; the lists filled so far stay.
    auto load = [&](ObjectList& list, const std::function<QString()>& entry) {
        try {
            lookups.next();
        } catch (const DbError& error) {
            interaction_.message(error.message());
            noteFailedLookup(error);
            return false;
        }
        ForEachRow(any, [&] { list.append(entry()); });
        ObjectCount_ += int(list.count());
        return true;
    };
    auto first = [&] { return any.asString(0); };
    auto second = [&] { return any.asString(1); };

    if (!load(lstDomains_, [&] { return RenderedDataType(ColumnTypeRowOf(any)); }))
        return;
    if (!load(lstSequences_, first))
        return;

    // A failing table listing is not caught here: it ends the refresh at the general error display.
    // A cancelled one, or one that found the connection gone, ends the loading as such a lookup does,
    // so the tree still shows the lists loaded before.
    try {
        tableObjects_ = PgConnection::listedTables(lookups.nextResult().get());
        QStringList names;
        names.reserve(qsizetype(tableObjects_.size()));
        for (const ListedTable& table : tableObjects_) {
            lstTables_.append(table.listed);
            names.append(table.listed);
        }
        workbench_.setHighlightedTables(names);
    } catch (const DbError& error) {
        // Setting the names makes the editor read its text again: once per refresh, not twice.
        workbench_.setHighlightedTables({});
        if (!error.cancelled() && db().DBConnection.connected())
            throw;
        interaction_.message(error.message());
        noteFailedLookup(error);
        return;
    }
    ObjectCount_ += int(lstTables_.count());

    if (!load(lstTypes_, second))
        return;
    viewSchemas_.clear();
    if (!load(lstViews_, [&] {
            viewSchemas_.append(any.asString(1));
            return any.asString(0);
        }))
        return;
    if (!load(lstTriggers_, first))
        return;
    // Each overload is a node of its own, found again by its oid: by name, an overloaded function's
    // lookups would fail on the server.
    functionOids_.clear();
    load(lstFunctions_, [&] {
        functionOids_.push_back(quint32(any.asInteger(1)));
        return any.asString(0);
    });
}

void SchemaBrowser::BuildSchemaTree()
{
    SchemaBuildGuard guard(*this);
    PgConnection& connection = db().DBConnection;
    PgQuery& any = db().SQLAny;

    // Every lookup of the nodes goes out at once; the answers are taken as the nodes are built, so the
    // progress bar still moves per object.
    std::vector<Lookup> texts;
    if (!lookupsStopped_) {
        const QuoteStyle style = connection.quoteStyle();
        for (qsizetype i = 0; i < lstTables_.count(); ++i)
            texts.push_back({TableColumnsQuery(QStringLiteral("public"), lstTables_.at(i), style)});
        for (qsizetype i = 0; i < lstTypes_.count(); ++i)
            texts.push_back({TypeAttributesQuery(lstTypes_.at(i), style)});
        for (qsizetype i = 0; i < lstFunctions_.count(); ++i)
            texts.push_back(
                {FunctionResultQuery(i < qsizetype(functionOids_.size()) ? functionOids_[i] : 0)});
    }
    CatalogLookups lookups(db(), std::move(texts));

    w_.ProgressBar1->setRange(0, ObjectCount_);
    w_.ProgressBar1->setValue(0);
    w_.ProgressBar1->show();
    ProcessMessages();
    auto advance = [&] {
        w_.ProgressBar1->setValue(w_.ProgressBar1->value() + 1);
        ProcessMessages();
    };

    AddNode(nullptr, w_.treeInfo, connection.databaseName() + QStringLiteral(" -h ") + connection.hostName(),
            ImageList1_[3], SchemaNodeKind::Database);

    QTreeWidgetItem* group =
        AddNode(nullptr, w_.treeInfo, QStringLiteral("Domains"), ImageList1_[2], SchemaNodeKind::Group);
    for (qsizetype i = 0; i < lstDomains_.count(); ++i) {
        AddNode(group, nullptr, lstDomains_.at(i), ImageList1_[8], SchemaNodeKind::Domain,
                BareName(lstDomains_.at(i)));
        advance();
    }

    group = AddNode(nullptr, w_.treeInfo, QStringLiteral("Sequences"), ImageList1_[1], SchemaNodeKind::Group);
    for (qsizetype i = 0; i < lstSequences_.count(); ++i) {
        AddNode(group, nullptr, lstSequences_.at(i), ImageList1_[10], SchemaNodeKind::Sequence);
        advance();
    }

    group = AddNode(nullptr, w_.treeInfo, QStringLiteral("Tables"), ImageList1_[0], SchemaNodeKind::Group);
    for (qsizetype i = 0; i < lstTables_.count(); ++i) {
        const QString table = lstTables_.at(i);
        const bool known = i < qsizetype(tableObjects_.size());
        QTreeWidgetItem* node =
            AddNode(group, nullptr, table, ImageList1_[0], SchemaNodeKind::Table,
                    known ? tableObjects_[i].name : table, known ? tableObjects_[i].schema : QString());
        // Same-named tables of two schemas look alike in the tree; the tooltip tells them apart.
        if (known)
            node->setToolTip(0, tableObjects_[i].schema + QLatin1Char('.') + tableObjects_[i].name);
        QStringList columns;
        try {
            if (!lookupsStopped_) {
                lookups.next();
                ForEachRow(any, [&] { columns.append(RenderedDataType(ColumnTypeRowOf(any))); });
            }
        } catch (const DbError& error) {
            interaction_.message(error.message());
            noteFailedLookup(error);
        }
        for (const QString& column : columns) {
            lstColumns_.append(column);
            AddNode(node, nullptr, column, ImageList1_[10], SchemaNodeKind::Column, BareName(column));
        }
        advance();
    }

    group = AddNode(nullptr, w_.treeInfo, QStringLiteral("Types"), ImageList1_[4], SchemaNodeKind::Group);
    for (qsizetype i = 0; i < lstTypes_.count(); ++i) {
        const QString type = lstTypes_.at(i);
        QTreeWidgetItem* node = AddNode(group, nullptr, type, ImageList1_[4], SchemaNodeKind::Type);
        QStringList attributes;
        try {
            if (!lookupsStopped_) {
                lookups.next();
                ForEachRow(any, [&] {
                    attributes.append(any.asString(1) + QStringLiteral(" ->") + any.asString(2));
                });
            }
        } catch (const DbError& error) {
            interaction_.message(error.message());
            noteFailedLookup(error);
        }
        for (const QString& attribute : attributes)
            AddNode(node, nullptr, attribute, ImageList1_[10], SchemaNodeKind::Attribute);
        advance();
    }

    group = AddNode(nullptr, w_.treeInfo, QStringLiteral("Views"), ImageList1_[5], SchemaNodeKind::Group);
    for (qsizetype i = 0; i < lstViews_.count(); ++i) {
        const QString schema = i < viewSchemas_.size() ? viewSchemas_.at(i) : QString();
        QTreeWidgetItem* node =
            AddNode(group, nullptr, lstViews_.at(i), ImageList1_[5], SchemaNodeKind::View, {}, schema);
        if (!schema.isEmpty())
            node->setToolTip(0, schema + QLatin1Char('.') + lstViews_.at(i));
        advance();
    }

    group = AddNode(nullptr, w_.treeInfo, QStringLiteral("Triggers"), ImageList1_[6], SchemaNodeKind::Group);
    for (qsizetype i = 0; i < lstTriggers_.count(); ++i) {
        AddNode(group, nullptr, lstTriggers_.at(i), ImageList1_[6], SchemaNodeKind::Trigger);
        advance();
    }

    group = AddNode(nullptr, w_.treeInfo, QStringLiteral("Functions"), ImageList1_[7], SchemaNodeKind::Group);
    for (qsizetype i = 0; i < lstFunctions_.count(); ++i) {
        const QString function = lstFunctions_.at(i);
        QTreeWidgetItem* node = AddNode(group, nullptr, function, ImageList1_[7], SchemaNodeKind::Function);
        const quint32 oid = i < qsizetype(functionOids_.size()) ? functionOids_[i] : 0;
        node->setData(0, kNodeOidRole, oid);
        QString resultType;
        try {
            if (!lookupsStopped_) {
                lookups.next();
                resultType = any.asString(0);
            }
        } catch (const DbError& error) {
            interaction_.message(error.message());
            noteFailedLookup(error);
        }
        AddNode(node, nullptr, QStringLiteral("Returns: ") + resultType, ImageList1_[10],
                SchemaNodeKind::FunctionResult);
        advance();
    }

    w_.ProgressBar1->setValue(0);
    w_.ProgressBar1->hide();
    ProcessMessages();
}

QStringList SchemaBrowser::columnNames(const SchemaObject& table)
{
    PgConnection& connection = db().DBConnection;
    RunCatalogQuery(db(), ColumnNamesQuery(table.schema, table.name, connection.quoteStyle()));
    QStringList columns;
    PgQuery& any = db().SQLAny;
    ForEachRow(any, [&] { columns.append(any.asString(0)); });
    return columns;
}

QString SchemaBrowser::functionDefinition(const SchemaObject& function)
{
    RunCatalogQuery(db(), FunctionDefinitionQuery(function.oid));
    PgQuery& any = db().SQLAny;
    return any.isEmpty() ? QString() : any.asString(0);
}

QString SchemaBrowser::domainConstraint(const SchemaObject& domain)
{
    RunCatalogQuery(db(), DomainConstraintQuery(domain.name, db().DBConnection.quoteStyle()));
    PgQuery& any = db().SQLAny;
    return any.isEmpty() ? QString() : any.asString(0);
}

void SchemaBrowser::noteFailedLookup(const DbError& error)
{
    if (error.cancelled() || !db().DBConnection.connected())
        lookupsStopped_ = true;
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
