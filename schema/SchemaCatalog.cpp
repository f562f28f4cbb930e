/*
 * Loads the lists of schema objects into one snapshot, then the details of the tree's nodes.
 * LoadObjectLists() sends its list queries together and takes the answers in the same order;
 * sendTreeLookups() does likewise with one query per table, type and function, read through
 * TreeLookups::next(). Apart from the table listing, rows pass through the shared auxiliary query,
 * so each answer must be read before the next is taken. A cancelled lookup or a lost connection
 * sets lookupsStopped_, which holds back the detail lookups until the next load.
 */
#include "schema/SchemaCatalog.h"

#include "db/DbError.h"
#include "db/UDMdb.h"
#include "schema/CatalogQueries.h"
#include "schema/CatalogRunner.h"

namespace {

// Every row of the auxiliary query's current result, first to last.
template <typename Read> void ForEachRow(PgQuery& query, Read read)
{
    // The loop below reads a row before it tests the position, so an empty result must leave here.
    if (query.isEmpty())
        return;
    for (query.first();; query.next()) {
        read();
        // Stopping at the last position keeps next() from being called beyond it: three rows are
        // read at positions 0, 1 and 2.
        if (query.position() >= query.recordCount() - 1)
            break;
    }
}

} // namespace

// Puts one object together from the lists that run in step, with index being the position in the
// list of that kind. Kinds that leave the switch by break use their text as the name; a domain's
// name is cut out of its text, so "price ->numeric(10, 2)" gives "price".
SchemaObject SchemaSnapshot::objectAt(SchemaNodeKind kind, qsizetype index) const
{
    SchemaObject object;
    object.kind = kind;
    switch (kind) {
    case SchemaNodeKind::Domain:
        object.text = lstDomains.at(index);
        object.name = BareName(object.text);
        return object;
    case SchemaNodeKind::Sequence:
        object.text = lstSequences.at(index);
        break;
    case SchemaNodeKind::Table:
        object.text = lstTables.at(index);
        // Without a matching entry in tableObjects the listed text serves as the name and the
        // schema stays empty.
        if (index < qsizetype(tableObjects.size())) {
            object.name = tableObjects[std::size_t(index)].name;
            object.schema = tableObjects[std::size_t(index)].schema;
            return object;
        }
        break;
    case SchemaNodeKind::Type:
        object.text = lstTypes.at(index);
        break;
    case SchemaNodeKind::View:
        object.text = lstViews.at(index);
        object.schema = index < viewSchemas.size() ? viewSchemas.at(index) : QString();
        break;
    case SchemaNodeKind::Trigger:
        object.text = lstTriggers.at(index);
        break;
    case SchemaNodeKind::Function:
        object.text = lstFunctions.at(index);
        object.oid = index < qsizetype(functionOids.size()) ? functionOids[std::size_t(index)] : 0;
        break;
    default:
        break;
    }
    object.name = object.text;
    return object;
}

SchemaCatalog::SchemaCatalog(TDMdb& database) : db_(database), columns_(database.DBConnection) {}

// ObjectCount and lookupsStopped_ are left alone here; LoadObjectLists() resets them itself.
void SchemaCatalog::clear()
{
    snapshot_.viewSchemas.clear();
    snapshot_.functionOids.clear();
    for (ObjectList* list : {&snapshot_.lstDomains, &snapshot_.lstSequences, &snapshot_.lstTables,
                             &snapshot_.lstTypes, &snapshot_.lstViews, &snapshot_.lstTriggers,
                             &snapshot_.lstFunctions, &snapshot_.lstColumns})
        list->clear();
    snapshot_.tableObjects.clear();
}

Outcome<> SchemaCatalog::LoadObjectLists(const std::function<void(const QStringList&)>& tablesListed,
                                         const std::function<void()>& sent)
{
    clear();
    SchemaSnapshot& s = snapshot_;
    s.ObjectCount = 0;
    lookupsStopped_ = false;
    // A refresh drops the cached columns even when the connection's schema stamp has not moved.
    columns_.forget();
    PgQuery& any = db_.SQLAny;

    // The lists go out together; only the lookups of the tree's nodes need them first.
    const QuoteStyle style = db_.DBConnection.quoteStyle();
    // Answers are matched to lists by position alone, so this order must be that of the load()
    // calls and of nextResult() below. Swapping two entries would put one query's rows into
    // another's list.
    CatalogLookups lookups(db_, {{DomainsQuery()},
                                 {SequencesQuery()},
                                 {PgConnection::tableListing()},
                                 {TypesQuery()},
                                 {ViewsWithSchemaQuery()},
                                 {TriggersQuery()},
                                 {SchemaFunctionsWithOidQuery(QStringLiteral("public"), style)}});
    lookups.sendAhead();
    if (sent)
        sent();

    // Each list query: a failure ends the loading; the lists filled so far stay.
    std::optional<Failure> failure;
    auto load = [&](ObjectList& list, const std::function<QString()>& entry) {
        try {
            lookups.next();
        } catch (const DbError& error) {
            noteFailedLookup(error);
            // Set before every false return, so the callers may dereference failure without a
            // test.
            failure = error.failure();
            return false;
        }
        ForEachRow(any, [&] { list.append(entry()); });
        // The list was emptied at the start, so its count is what this query added: 3 domains and
        // 2 sequences bring the total to 5.
        s.ObjectCount += int(list.count());
        return true;
    };
    auto first = [&] { return any.asString(0); };
    auto second = [&] { return any.asString(1); };

    if (!load(s.lstDomains, [&] { return RenderedDataType(ColumnTypeRowOf(any)); }))
        return *failure;
    if (!load(s.lstSequences, first))
        return *failure;

    // A failing table listing is not caught here: it ends the refresh at the general error display.
    // A cancelled one, or one that found the connection gone, ends the loading as such a lookup does,
    // so the tree still shows the lists loaded before.
    try {
        // This answer is taken raw, without passing through the auxiliary query. lstTables is
        // filled in the order of tableObjects, which lets objectAt() use one index for both.
        s.tableObjects = PgConnection::listedTables(lookups.nextResult().get());
        QStringList names;
        names.reserve(qsizetype(s.tableObjects.size()));
        for (const ListedTable& table : s.tableObjects) {
            s.lstTables.append(table.listed);
            names.append(table.listed);
        }
        tablesListed(names);
    } catch (const DbError& error) {
        // Setting the names makes the editor read its text again: once per refresh, not twice.
        tablesListed({});
        if (!error.cancelled() && db_.DBConnection.connected())
            throw;
        noteFailedLookup(error);
        return error.failure();
    }
    s.ObjectCount += int(s.lstTables.count());

    // The types query returns the schema first and the type's name second.
    if (!load(s.lstTypes, second))
        return *failure;
    s.viewSchemas.clear();
    // The schema is appended while the view's name is being read, so both lists get one entry per
    // row and keep the same index.
    if (!load(s.lstViews, [&] {
            s.viewSchemas.append(any.asString(1));
            return any.asString(0);
        }))
        return *failure;
    if (!load(s.lstTriggers, first))
        return *failure;
    // Each overload is a node of its own, found again by its oid: by name, an overloaded function's
    // lookups would fail on the server.
    s.functionOids.clear();
    if (!load(s.lstFunctions, [&] {
            // Recorded in the same step as the name, so that objectAt() finds a function's oid at
            // its index.
            s.functionOids.push_back(quint32(any.asInteger(1)));
            return any.asString(0);
        }))
        return *failure;
    return {};
}

SchemaCatalog::TreeLookups SchemaCatalog::sendTreeLookups()
{
    // Every lookup of the nodes goes out at once; the answers are taken as the nodes are built, so the
    // progress bar still moves per object.
    std::vector<Lookup> texts;
    // Once lookups have stopped, the batch stays empty and TreeLookups::next() answers without
    // asking it.
    if (!lookupsStopped_) {
        const SchemaSnapshot& s = snapshot_;
        const QuoteStyle style = db_.DBConnection.quoteStyle();
        // Tables go first, then types, then functions, and the nodes must take their answers in
        // that order, one call each. With two tables, one type and three functions, the type's
        // answer is the third of six.
        for (qsizetype i = 0; i < s.lstTables.count(); ++i)
            texts.push_back({TableColumnsQuery(QStringLiteral("public"), s.lstTables.at(i), style)});
        for (qsizetype i = 0; i < s.lstTypes.count(); ++i)
            texts.push_back({TypeAttributesQuery(s.lstTypes.at(i), style)});
        for (qsizetype i = 0; i < s.lstFunctions.count(); ++i)
            texts.push_back({FunctionResultQuery(s.objectAt(SchemaNodeKind::Function, i).oid)});
    }
    auto lookups = std::make_unique<CatalogLookups>(db_, std::move(texts));
    // On their way before the first node is added: the server answers while the window builds.
    lookups->sendAhead();
    return TreeLookups(*this, std::move(lookups));
}

SchemaCatalog::TreeLookups::TreeLookups(SchemaCatalog& catalog, std::unique_ptr<CatalogLookups> lookups)
    : catalog_(catalog), lookups_(std::move(lookups))
{
}

// Defined here, where CatalogLookups is a complete type, as unique_ptr needs in order to delete
// it.
SchemaCatalog::TreeLookups::~TreeLookups() = default;

Outcome<QStringList> SchemaCatalog::TreeLookups::next(DetailLookup lookup)
{
    // Returns before the pipeline is touched, so a node without details does not use up the answer
    // of a later node.
    if (lookup == DetailLookup::None)
        return QStringList();
    // A function still gets one entry, an empty text, so its list has the same length as after a
    // successful lookup.
    if (catalog_.lookupsStopped_)
        return lookup == DetailLookup::FunctionResult ? QStringList{QString()} : QStringList();
    try {
        lookups_->next();
    } catch (const DbError& error) {
        // An ordinary server error costs only this node its details; the next call goes on with
        // the next answer.
        catalog_.noteFailedLookup(error);
        return error.failure();
    }
    switch (lookup) {
    case DetailLookup::TableColumns:
        return GetTableColumns();
    case DetailLookup::TypeAttributes:
        return GetTypeAttributes();
    case DetailLookup::FunctionResult:
        return QStringList{GetFunctionResult()};
    case DetailLookup::None:
        break;
    }
    return QStringList();
}

QStringList SchemaCatalog::TreeLookups::GetTableColumns()
{
    PgQuery& any = catalog_.db_.SQLAny;
    QStringList columns;
    ForEachRow(any, [&] { columns.append(RenderedDataType(ColumnTypeRowOf(any))); });
    // The snapshot gathers the columns of all tables read so far, one table after another, while
    // the caller gets only this table's.
    for (const QString& column : columns)
        catalog_.snapshot_.lstColumns.append(column);
    return columns;
}

QStringList SchemaCatalog::TreeLookups::GetTypeAttributes()
{
    PgQuery& any = catalog_.db_.SQLAny;
    QStringList attributes;
    // Position 0 repeats the type's own name and is skipped. An attribute "street" of type "text"
    // becomes "street ->text".
    ForEachRow(any, [&] { attributes.append(any.asString(1) + QStringLiteral(" ->") + any.asString(2)); });
    return attributes;
}

QString SchemaCatalog::TreeLookups::GetFunctionResult()
{
    return catalog_.db_.SQLAny.asString(0);
}

// A failed lookup is raised as DbError here, not returned as an Outcome as in TreeLookups::next().
QStringList SchemaCatalog::GetColumnNames(const SchemaObject& table)
{
    RunCatalogQuery(db_, ColumnNamesQuery(table.schema, table.name, db_.DBConnection.quoteStyle()));
    QStringList columns;
    PgQuery& any = db_.SQLAny;
    ForEachRow(any, [&] { columns.append(any.asString(0)); });
    return columns;
}

QString SchemaCatalog::functionDefinition(const SchemaObject& function)
{
    // Looking up by oid picks exactly one overload, which the name alone could not do.
    RunCatalogQuery(db_, FunctionDefinitionQuery(function.oid));
    PgQuery& any = db_.SQLAny;
    return any.isEmpty() ? QString() : any.asString(0);
}

QString SchemaCatalog::domainConstraint(const SchemaObject& domain)
{
    RunCatalogQuery(db_, DomainConstraintQuery(domain.name, db_.DBConnection.quoteStyle()));
    PgQuery& any = db_.SQLAny;
    // Takes the first matching constraint, or an empty text when none matches.
    return any.isEmpty() ? QString() : any.asString(0);
}

// Only a cancel or a lost connection stops the remaining lookups, since any other error concerns
// just the lookup that raised it. The flag stays set until LoadObjectLists() runs again.
void SchemaCatalog::noteFailedLookup(const DbError& error)
{
    if (error.cancelled() || !db_.DBConnection.connected())
        lookupsStopped_ = true;
}
