// The main window's side of the schema browser: the refresh, the tree build and the clicks on it.
#include "app/ui/UMain.h"

#include "app/Interaction.h"
#include "app/ui/SqlEditor.h"
#include "app/ui/TableAwareSqlLexer.h"
#include "db/DbError.h"
#include "db/UDMdb.h"
#include "schema/CatalogQueries.h"
#include "schema/CatalogRunner.h"
#include "schema/ui/SchemaNodes.h"

#include <QCursor>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QToolButton>
#include <QTreeWidget>

namespace {
// Fills the main window's schema tree from the connected database and answers clicks on it. A
// refresh has two halves: LoadObjectLists runs the catalog queries into the window's lists, then
// BuildSchemaTree turns those lists into nodes and looks up columns, attributes and result types
// object by object. Both halves read rows through the one shared query SQLAny, so each result is
// copied out before the next query runs. AddNode stores kind, name and schema in the nodes, and
// the click handlers decide by that data, not by the visible text.
const QString kNoConnection = QStringLiteral("There is no connection...");
} // namespace

namespace {

// With a parent the node goes under it and `tree` is ignored; with a null parent it becomes a
// top-level node of `tree`. Either constructor attaches the item, which is then owned by the tree.
QTreeWidgetItem* AddNode(QTreeWidgetItem* parent, QTreeWidget* tree, const QString& text, const QIcon& icon,
                         SchemaNodeKind kind, const QString& name = {}, const QString& schema = {})
{
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
    item->setText(0, text);
    item->setIcon(0, icon);
    item->setData(0, kNodeKindRole, int(kind));
    // The test is for a null name, not an empty one: callers that pass no name get the visible
    // text as the name.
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
    // The end is tested after reading and before moving on, so next() is not called on the last
    // row. With 3 rows, read() runs at positions 0, 1 and 2, and the loop breaks at 2.
    for (query.first();; query.next()) {
        read();
        if (query.position() >= query.recordCount() - 1)
            break;
    }
}

// Cuts a rendered entry at its first " ->", so "id ->integer" gives "id"; text without an arrow
// comes back whole.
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
    explicit SchemaBuildGuard(TfrmMain& window) : window_(window), wasRunning_(window.schemaBuildRunning_)
    {
        window_.schemaBuildRunning_ = true;
        window_.sBtnRefresh->setEnabled(false);
    }
    // Guards nest, since the refresh holds one while LoadObjectLists and BuildSchemaTree take
    // their own. An inner guard puts back true and keeps the button disabled; the outermost one
    // puts back false and enables it. This also happens when an exception leaves the refresh.
    ~SchemaBuildGuard()
    {
        window_.schemaBuildRunning_ = wasRunning_;
        window_.sBtnRefresh->setEnabled(!wasRunning_);
    }

private:
    TfrmMain& window_;
    bool wasRunning_;
};

void TfrmMain::sBtnRefreshClick()
{
    // The flag is tested here as well as the button being disabled, because this method can also
    // be called without a click.
    if (schemaBuildRunning_)
        return;
    if (!DMdb().DBConnection.connected()) {
        ui().message(kNoConnection);
        return;
    }
    SchemaBuildGuard guard(*this);
    ClearSchema();
    processMessages();
    LoadObjectLists();
    processMessages();
    BuildSchemaTree();
}

// Needs no ClearSchema of its own: LoadObjectLists clears the tree and the lists once it has found
// the connection open.
void TfrmMain::RefreshSchemaAfterConnect()
{
    SchemaBuildGuard guard(*this);
    LoadObjectLists();
    processMessages();
    BuildSchemaTree();
}

void TfrmMain::ClearSchema()
{
    treeInfo->clear();
    clearObjectLists();
}

// Without a connection it returns before anything is cleared, so the old tree and lists stay. When
// a list query fails it returns normally, and the callers still build a tree from the lists loaded
// up to then.
void TfrmMain::LoadObjectLists()
{
    if (!DMdb().DBConnection.connected()) {
        ui().message(kNoConnection);
        return;
    }
    SchemaBuildGuard guard(*this);
    ClearSchema();
    // Must start from zero, as each list adds its count below. Lists of 2 domains, 1 sequence and
    // 5 tables give 8, the progress bar's maximum.
    ObjectCount = 0;
    PgQuery& any = DMdb().SQLAny;

    // Each list query: a failure shows its message and ends the loading; the lists filled so far stay.
    auto load = [&](const QString& text, ObjectList& list, const std::function<QString()>& entry) {
        try {
            RunCatalogQuery(DMdb(), text);
        } catch (const DbError& error) {
            ui().message(error.message());
            return false;
        }
        // `entry` takes no row argument; it reads whichever row SQLAny stands on, which ForEachRow
        // moves.
        ForEachRow(any, [&] { list.append(entry()); });
        ObjectCount += int(list.count());
        return true;
    };
    auto first = [&] { return any.asString(0); };
    auto second = [&] { return any.asString(1); };

    if (!load(DomainsQuery(), lstDomains, [&] { return RenderedDataType(ColumnTypeRowOf(any)); }))
        return;
    if (!load(SequencesQuery(), lstSequences, first))
        return;

    // A failing table listing is not caught here: it ends the refresh at the general error display.
    highlighterTables.clear();
    // Emptied before the listing, so that a listing that throws leaves no names of the previous
    // tables highlighted.
    SynSQLSyn1->setTableNames({});
    tableObjects = DMdb().DBConnection.tableList();
    // Filled in the order of tableObjects, because BuildSchemaTree finds a table's exact name and
    // schema by its position in lstTables.
    for (const ListedTable& table : tableObjects)
        lstTables.append(table.listed);
    highlighterTables = DMdb().DBConnection.tableNames();
    SynSQLSyn1->setTableNames(highlighterTables);
    MemoSQL->setLexer(SynSQLSyn1);
    ObjectCount += int(lstTables.count());

    if (!load(TypesQuery(), lstTypes, second))
        return;
    if (!load(ViewsQuery(), lstViews, first))
        return;
    if (!load(TriggersQuery(), lstTriggers, first))
        return;
    // The result is ignored because no list follows this one.
    load(SchemaFunctionsQuery(QStringLiteral("public")), lstFunctions, first);
}

// Adds to the tree without emptying it, so ClearSchema must have run before. Each table, type and
// function costs one more query, and a failed one shows its message and the build goes on with the
// next object.
void TfrmMain::BuildSchemaTree()
{
    SchemaBuildGuard guard(*this);
    PgConnection& connection = DMdb().DBConnection;
    PgQuery& any = DMdb().SQLAny;

    ProgressBar1->setRange(0, ObjectCount);
    ProgressBar1->setValue(0);
    ProgressBar1->show();
    processMessages();
    // Called once per counted object, after its detail nodes are added; columns and attributes are
    // not part of ObjectCount and do not move the bar. Window events run in here, so no rows still
    // to be read may be left in SQLAny.
    auto advance = [&] {
        ProgressBar1->setValue(ProgressBar1->value() + 1);
        processMessages();
    };

    AddNode(nullptr, treeInfo, connection.databaseName() + QStringLiteral(" -h ") + connection.hostName(),
            ImageList1[3], SchemaNodeKind::Database);

    QTreeWidgetItem* group =
        AddNode(nullptr, treeInfo, QStringLiteral("Domains"), ImageList1[2], SchemaNodeKind::Group);
    for (qsizetype i = 0; i < lstDomains.count(); ++i) {
        // The node shows the rendered entry but keeps the bare name, which is what a double click
        // inserts.
        AddNode(group, nullptr, lstDomains.at(i), ImageList1[8], SchemaNodeKind::Domain,
                BareName(lstDomains.at(i)));
        advance();
    }

    group = AddNode(nullptr, treeInfo, QStringLiteral("Sequences"), ImageList1[1], SchemaNodeKind::Group);
    for (qsizetype i = 0; i < lstSequences.count(); ++i) {
        AddNode(group, nullptr, lstSequences.at(i), ImageList1[10], SchemaNodeKind::Sequence);
        advance();
    }

    group = AddNode(nullptr, treeInfo, QStringLiteral("Tables"), ImageList1[0], SchemaNodeKind::Group);
    for (qsizetype i = 0; i < lstTables.count(); ++i) {
        const QString table = lstTables.at(i);
        // Guards the index into tableObjects; a table beyond its end keeps its listed text as name
        // and gets no schema.
        const bool known = i < qsizetype(tableObjects.size());
        QTreeWidgetItem* node =
            AddNode(group, nullptr, table, ImageList1[0], SchemaNodeKind::Table,
                    known ? tableObjects[i].name : table, known ? tableObjects[i].schema : QString());
        QStringList columns;
        try {
            RunCatalogQuery(DMdb(), TableColumnsQuery(QStringLiteral("public"), table));
            ForEachRow(any, [&] { columns.append(RenderedDataType(ColumnTypeRowOf(any))); });
        } catch (const DbError& error) {
            ui().message(error.message());
        }
        for (const QString& column : columns) {
            // lstColumns gathers the rendered columns of all tables in one list, without telling
            // which table each came from.
            lstColumns.append(column);
            AddNode(node, nullptr, column, ImageList1[10], SchemaNodeKind::Column, BareName(column));
        }
        advance();
    }

    group = AddNode(nullptr, treeInfo, QStringLiteral("Types"), ImageList1[4], SchemaNodeKind::Group);
    for (qsizetype i = 0; i < lstTypes.count(); ++i) {
        const QString type = lstTypes.at(i);
        QTreeWidgetItem* node = AddNode(group, nullptr, type, ImageList1[4], SchemaNodeKind::Type);
        QStringList attributes;
        try {
            RunCatalogQuery(DMdb(), TypeAttributesQuery(type));
            ForEachRow(any,
                       [&] { attributes.append(any.asString(1) + QStringLiteral(" ->") + any.asString(2)); });
        } catch (const DbError& error) {
            ui().message(error.message());
        }
        for (const QString& attribute : attributes)
            AddNode(node, nullptr, attribute, ImageList1[10], SchemaNodeKind::Attribute);
        advance();
    }

    group = AddNode(nullptr, treeInfo, QStringLiteral("Views"), ImageList1[5], SchemaNodeKind::Group);
    for (qsizetype i = 0; i < lstViews.count(); ++i) {
        AddNode(group, nullptr, lstViews.at(i), ImageList1[5], SchemaNodeKind::View);
        advance();
    }

    group = AddNode(nullptr, treeInfo, QStringLiteral("Triggers"), ImageList1[6], SchemaNodeKind::Group);
    for (qsizetype i = 0; i < lstTriggers.count(); ++i) {
        AddNode(group, nullptr, lstTriggers.at(i), ImageList1[6], SchemaNodeKind::Trigger);
        advance();
    }

    group = AddNode(nullptr, treeInfo, QStringLiteral("Functions"), ImageList1[7], SchemaNodeKind::Group);
    for (qsizetype i = 0; i < lstFunctions.count(); ++i) {
        const QString function = lstFunctions.at(i);
        QTreeWidgetItem* node = AddNode(group, nullptr, function, ImageList1[7], SchemaNodeKind::Function);
        // Stays empty when the lookup fails, so the function still gets its one "Returns: " node,
        // with no type after it.
        QString resultType;
        try {
            RunCatalogQuery(DMdb(), FunctionResultQuery(function));
            resultType = any.asString(0);
        } catch (const DbError& error) {
            ui().message(error.message());
        }
        AddNode(node, nullptr, QStringLiteral("Returns: ") + resultType, ImageList1[10],
                SchemaNodeKind::FunctionResult);
        advance();
    }

    ProgressBar1->setValue(0);
    ProgressBar1->hide();
    processMessages();
}

// Works on the current node, and only columns, domains, views and functions insert anything.
void TfrmMain::treeInfoDblClick()
{
    QTreeWidgetItem* node = treeInfo->currentItem();
    if (!node)
        return;
    const auto kind = SchemaNodeKind(node->data(0, kNodeKindRole).toInt());
    const QString name = node->data(0, kNodeNameRole).toString();
    switch (kind) {
    case SchemaNodeKind::Column:
    case SchemaNodeKind::Domain:
        // The comma and line break let several double clicks build up a list: columns "id" and
        // "name" give "id," and "name," on separate lines.
        MemoSQL->insertAtCaret(name + QStringLiteral(",\r\n"));
        break;
    case SchemaNodeKind::View:
    case SchemaNodeKind::Function:
        MemoSQL->insertAtCaret(name);
        break;
    default:
        break;
    }
}

// Opens the menu for the node that is already current, whichever node lies under the mouse.
void TfrmMain::treeInfoMouseDown(Qt::MouseButton button, const QPoint& globalPosition)
{
    // Reset first, so a click that opens no menu, such as one on a group node, leaves null here
    // and not the earlier menu.
    lastOpenedPopup = nullptr;
    QTreeWidgetItem* node = treeInfo->currentItem();
    if (button != Qt::RightButton || !node)
        return;
    QMenu* menu = nullptr;
    switch (SchemaNodeKind(node->data(0, kNodeKindRole).toInt())) {
    case SchemaNodeKind::Table:
        menu = pupForTbls;
        break;
    case SchemaNodeKind::Function:
        menu = pupForFunctions;
        break;
    case SchemaNodeKind::View:
        menu = pupForViews;
        break;
    case SchemaNodeKind::Domain:
        menu = pupForDomain;
        break;
    default:
        return;
    }
    // Recorded before popup(), which shows the menu and returns without waiting for a choice.
    lastOpenedPopup = menu;
    menu->popup(globalPosition);
}
