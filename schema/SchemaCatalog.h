#pragma once

#include "common/ObjectList.h"
#include "common/Outcome.h"
#include "db/PgConnection.h"
#include "schema/ColumnCache.h"
#include "schema/SchemaObject.h"

#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CatalogLookups;
class TDMdb;

// What a refresh knows of the database, before and apart from any tree node: the eight object lists
// and what tells their same-looking entries apart.
struct SchemaSnapshot {
    int ObjectCount = 0;
    ObjectList lstDomains, lstSequences, lstTables, lstTypes, lstViews, lstTriggers, lstFunctions, lstColumns;
    std::vector<ListedTable> tableObjects; // the exact table behind each lstTables entry
    std::vector<quint32> functionOids;     // the overload behind each lstFunctions entry
    QStringList viewSchemas;               // the schema of each lstViews entry

    // The object behind entry `index` of the list of that kind, as its node stands for it.
    SchemaObject objectAt(SchemaNodeKind kind, qsizetype index) const;
};

// The details that a node of the tree lists under it, each read by one lookup per object.
enum class DetailLookup { None, TableColumns, TypeAttributes, FunctionResult };

// Every catalog read of the schema browser and of the tree's commands, without a widget: the refresh's
// lists, the lookups of the tree's detail nodes, the lookups of the commands, and the completion's
// column cache. All run on the auxiliary query of the database module, in the shared transaction.
class SchemaCatalog final {
public:
    explicit SchemaCatalog(TDMdb& database);

    const SchemaSnapshot& snapshot() const { return snapshot_; }
    // Empties every list.
    void clear();

    // The data half of LoadObjectLists: fills the seven object lists and ObjectCount. A failing list
    // ends the loading with its failure, the lists before it kept; a failing table names listing is
    // raised, unless it was cancelled or found the connection gone. `tablesListed` gets the table names
    // as soon as they are known (none after a failure of that listing), for the SQL highlighter.
    // `sent` runs once the lists are on their way, before their answers are read: what the window does
    // there costs nothing of the refresh's time.
    Outcome<> LoadObjectLists(const std::function<void(const QStringList&)>& tablesListed,
                              const std::function<void()>& sent = {});

    // The lookups of the detail nodes of the snapshot's tables, types and functions, sent together at
    // once and taken in that order as the nodes are built.
    class TreeLookups final {
    public:
        // The details of the next object of that kind: the column rendered data types (also appended
        // to lstColumns), the attributes, or the one result type. A failure is returned; after a
        // cancelled lookup or once the connection is gone nothing more is asked for, and every later
        // object has no details.
        Outcome<QStringList> next(DetailLookup lookup);
        ~TreeLookups();

    private:
        friend class SchemaCatalog;
        TreeLookups(SchemaCatalog& catalog, std::unique_ptr<CatalogLookups> lookups);
        QStringList GetTableColumns();
        QStringList GetTypeAttributes();
        QString GetFunctionResult();

        SchemaCatalog& catalog_;
        std::unique_ptr<CatalogLookups> lookups_;
    };
    TreeLookups sendTreeLookups();

    // The lookups of the tree's commands; each raises DbError with the server's text.
    // The columns of exactly that table, in table order.
    QStringList GetColumnNames(const SchemaObject& table);
    // The CREATE OR REPLACE FUNCTION text of exactly that overload; empty when the server has none.
    QString functionDefinition(const SchemaObject& function);
    // The first constraint whose name begins with the domain's name; empty when none matches.
    QString domainConstraint(const SchemaObject& domain);

    ColumnCache& columnCache() { return columns_; }

private:
    // After a cancelled lookup, or once the connection is gone, the refresh sends nothing more.
    void noteFailedLookup(const class DbError& error);

    TDMdb& db_;
    SchemaSnapshot snapshot_;
    ColumnCache columns_;
    bool lookupsStopped_ = false;
};
