// The tree menus' commands in the window, against the real server: the table scripts, emptying and
// dropping tables, dropping views and showing their rows, and the definitions the server renders.
#include "WindowFixture.h"

#include "schema/ui/SchemaNodes.h"
#include "scripting/DmlScript.h"

#include <QMenu>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QPushButton>
#include <QTreeWidget>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

// Every object holds a different number of rows, so that a statement that hit the wrong one shows.
const char kFixture[] =
    "DROP SCHEMA IF EXISTS public CASCADE; DROP SCHEMA IF EXISTS other CASCADE;\n"
    "CREATE SCHEMA public; CREATE SCHEMA other;\n"
    "CREATE TABLE items(id int PRIMARY KEY, name text, price numeric);\n"
    "INSERT INTO items SELECT g, 'n' || g, g FROM generate_series(1, 2) g;\n"
    "CREATE TABLE twin(id int, price numeric); INSERT INTO twin SELECT generate_series(1, 3);\n"
    "CREATE TABLE other.twin(other_col text, b int); INSERT INTO other.twin SELECT 'x', generate_series(1, "
    "4);\n"
    "CREATE TABLE \"MyTable\"(a int); INSERT INTO \"MyTable\" SELECT generate_series(1, 5);\n"
    "CREATE TABLE mytable(a int); INSERT INTO mytable SELECT generate_series(1, 6);\n"
    "CREATE TABLE \"with blank\"(\"Col A\" int, \"O'Hara\" text); INSERT INTO \"with blank\" SELECT "
    "generate_series(1, 7);\n"
    "CREATE TABLE \"a\"\"b\"(a int); INSERT INTO \"a\"\"b\" SELECT generate_series(1, 8);\n"
    "CREATE TABLE \"x\"\"; DROP TABLE victim; --\"(a int); INSERT INTO \"x\"\"; DROP TABLE victim; --\" "
    "SELECT generate_series(1, 9);\n"
    "CREATE TABLE victim(a int); INSERT INTO victim SELECT generate_series(1, 10);\n"
    "CREATE TABLE parent(id int PRIMARY KEY); INSERT INTO parent SELECT generate_series(1, 11);\n"
    "CREATE TABLE child(pid int REFERENCES parent); INSERT INTO child SELECT generate_series(1, 11);\n"
    "CREATE TABLE nocols(); INSERT INTO nocols DEFAULT VALUES;\n"
    "CREATE TABLE triggers(x int);\n"
    "CREATE TABLE part(id int, d date) PARTITION BY RANGE (d);\n"
    "CREATE TABLE part_2020 PARTITION OF part FOR VALUES FROM ('2020-01-01') TO ('2021-01-01');\n"
    "INSERT INTO part SELECT g, '2020-05-01' FROM generate_series(1, 12) g;\n"
    "CREATE VIEW v_items AS SELECT * FROM items;\n"
    "CREATE VIEW other.v_other AS SELECT 13 AS n;\n"
    "CREATE FUNCTION over(a int) RETURNS int LANGUAGE sql AS 'select a';\n"
    "CREATE FUNCTION over(a text) RETURNS text LANGUAGE sql AS 'select a';\n"
    "CREATE DOMAIN posint AS integer CHECK (VALUE > 0);\n";

// Builds one string such as items=2|other.twin=4|victim=10, sorted by its entries. query_to_xml
// runs a count(*) per table inside one plain SELECT, and xpath takes the number out of the XML.
// The regclass cast quotes a name and adds its schema where the reading session needs that, so
// expected entries must be spelled the same way. Relkinds r and p cover ordinary and partitioned
// tables; views are not counted. A table name containing | or = would break the tests that split
// this string.
const QString kCountEverything = QStringLiteral(
    "SELECT string_agg(t, '|' ORDER BY t) FROM (SELECT c.oid::regclass::text || '=' || "
    "(xpath('/row/n/text()', query_to_xml(format('SELECT count(*) AS n FROM %s', c.oid::regclass), false, "
    "true, '')))[1]::text AS t FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
    "WHERE c.relkind IN ('r', 'p') AND n.nspname IN ('public', 'other')) s");

} // namespace

// The database lives for the whole suite, while its contents and the window are made anew for each
// test function and each data row. A test may therefore drop or commit what it likes without
// changing what the next one finds.
class TreeCommandsTest final : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDatabase> db;
    // Declared after db, so it is also destroyed before it if the explicit resets did not run.
    std::unique_ptr<WindowFixture> f;

    // Clears the recorded dialogs and messages after the reload, so that a later check of
    // messages() sees just what the tested command produced.
    void refresh()
    {
        f->window->schemaBrowser().sBtnRefreshClick();
        f->user.clear();
    }
    // Selects the node of that group with that exact name (and schema, when given).
    QTreeWidgetItem* select(const QString& group, const QString& name, const QString& schema = {})
    {
        // Looks through the group's direct children and stops at the first match. Without a schema
        // the first node of that name wins, so twin, which exists in public and in other, has to
        // be asked for with its schema.
        QTreeWidgetItem* parent = Group(*f->window, group);
        for (int i = 0; i < parent->childCount(); ++i) {
            QTreeWidgetItem* node = parent->child(i);
            if (node->data(0, kNodeNameRole).toString() == name &&
                (schema.isEmpty() || node->data(0, kNodeSchemaRole).toString() == schema)) {
                // The command handlers take no node as argument; making the node current is how a
                // test tells them which object to work on.
                f->window->widgets().treeInfo->setCurrentItem(node);
                return node;
            }
        }
        // qFatal ends the whole test program and does not return, which is why no return statement
        // follows. A missing node is a broken fixture, not a failed comparison.
        qFatal("no node %s in %s", qPrintable(name), qPrintable(group));
    }
    SqlEditor* editor() const { return f->window->widgets().MemoSQL; }
    // The row counts of every table, or "gone", as a second session sees them.
    QString counts() { return db->value(kCountEverything); }

private Q_SLOTS:
    void initTestCase() { db = std::make_unique<TestDatabase>(QStringLiteral("treecommands")); }
    void cleanupTestCase() { db.reset(); }
    // Qt Test calls this before each data row as well. The fixture script starts by dropping both
    // schemas, so it also removes whatever the previous row committed. It has to run before the
    // window connects and refreshes, or the tree would list the old objects.
    void init()
    {
        db->exec(QString::fromUtf8(kFixture));
        f = std::make_unique<WindowFixture>();
        f->connectTo(*db);
        refresh();
    }
    // The window must go here and not when init replaces it: init runs the fixture script first,
    // and a window session still holding an open TRUNCATE or DROP would keep its locks and leave
    // DROP SCHEMA waiting.
    void cleanup() { f.reset(); }

    // The expected texts fix the layout to the character, including the CRLF line ends and the
    // blanks before them. The first column goes into WHERE and the others into SET: for items that
    // is id against name and price.
    void workedExampleToEditorAndClipboard_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("script");
        QTest::newRow("select") << int(TableScripts::Kind::Select)
                                << "SELECT\r\n  id,\r\n  name,\r\n  price\r\nFROM\r\n  items\r\nWHERE \r\n";
        QTest::newRow("insert")
            << int(TableScripts::Kind::Insert)
            << "INSERT INTO\r\n  items\r\n(\r\n  id,\r\n  name,\r\n  price\r\n)\r\n VALUES\r\n"
               "(\r\n  :id,\r\n  :name,\r\n  :price\r\n)";
        QTest::newRow("update")
            << int(TableScripts::Kind::Update)
            << "UPDATE\r\n  items\r\nSET\r\n  name = :name,\r\n  price = :price  \r\nWHERE \r\n"
               "  id = :id";
        QTest::newRow("delete") << int(TableScripts::Kind::Delete)
                                << "DELETE  FROM\r\n  items\r\nWHERE \r\n  id = :id";
    }
    void workedExampleToEditorAndClipboard()
    {
        QFETCH(int, kind);
        QFETCH(QString, script);
        // Indexed through std::function: an array of member pointers trips a false warning of g++ 12.
        using Handler = std::function<void(TableScripts&)>;
        // The row's kind is used as an index, so both arrays must keep the order of the
        // enumerators: Select, Insert, Update, Delete. A swapped entry would compare one command's
        // output with another's script.
        const Handler toEditor[] = {&TableScripts::mnuSelectScriptClick, &TableScripts::mnuInsertScriptClick,
                                    &TableScripts::mnuUpdateScriptClick, &TableScripts::mnuDeleteScriptClick};
        const Handler toClipboard[] = {
            &TableScripts::mnuSelectClipboardClick, &TableScripts::mnuInsertClipboardClick,
            &TableScripts::mnuUpdateClipboardClick, &TableScripts::mnuDeleteClipboardClick};
        select(QStringLiteral("Tables"), QStringLiteral("items"));
        editor()->setText(QStringLiteral("unsaved work"));
        // Puts a known page in front, so that a command which switched pages would show in the
        // check of page() below.
        f->window->widgets().PageControl1->setCurrentIndex(1);
        toEditor[kind](f->window->tableScripts());
        QCOMPARE(editor()->text(), script);
        QCOMPARE(f->page(), 1); // nothing else changes
        // A single undo must bring the old text back, so the command has to replace the text as
        // one undoable step. The restored text is also the starting point for the clipboard half,
        // which must leave it alone.
        editor()->undo();
        QCOMPARE(editor()->text(), QStringLiteral("unsaved work")); // one Undo away

        toClipboard[kind](f->window->tableScripts());
        QCOMPARE(f->user.clipboard, script);
        QCOMPARE(editor()->text(), QStringLiteral("unsaved work"));
        QCOMPARE(f->user.messages(), QStringList{});
    }

    // The clicked table's own columns in table order, written so the server reads them back.
    void scriptsUseTheClickedTablesOwnColumns_data()
    {
        QTest::addColumn<QString>("schema");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("script");
        QTest::newRow("public twin") << "public"
                                     << "twin"
                                     << "DELETE  FROM\r\n  twin\r\nWHERE \r\n  id = :id";
        // The two twins share the name and the column price or b aside, differ in their first
        // column: id in public, other_col in other. A column lookup by table name alone could
        // answer with id here.
        QTest::newRow("other twin") << "other"
                                    << "twin"
                                    << "DELETE  FROM\r\n  other.twin\r\nWHERE \r\n  other_col = :other_col";
        // information_schema has a view called triggers too, so a lookup that ignored the schema
        // could pick up that view's columns instead of x.
        QTest::newRow("named like a catalog view") << "public"
                                                   << "triggers"
                                                   << "DELETE  FROM\r\n  triggers\r\nWHERE \r\n  x = :x";
        QTest::newRow("capitals") << "public"
                                  << "MyTable"
                                  << "DELETE  FROM\r\n  \"MyTable\"\r\nWHERE \r\n  a = :a";
        // The column is quoted as an identifier, but a parameter name cannot hold a blank, so "Col
        // A" is paired with :Col_A.
        QTest::newRow("blank and quote")
            << "public"
            << "with blank"
            << "DELETE  FROM\r\n  \"with blank\"\r\nWHERE \r\n  \"Col A\" = :Col_A";
        // The quote inside the name is doubled, which keeps the semicolon and the DROP text within
        // one quoted identifier.
        QTest::newRow("crafted")
            << "public"
            << "x\"; DROP TABLE victim; --"
            << "DELETE  FROM\r\n  \"x\"\"; DROP TABLE victim; --\"\r\nWHERE \r\n  a = :a";
        // A partitioned table has relkind p, not r, so both the tree and the column lookup have to
        // include that kind.
        QTest::newRow("partitioned") << "public"
                                     << "part"
                                     << "DELETE  FROM\r\n  part\r\nWHERE \r\n  id = :id";
    }
    void scriptsUseTheClickedTablesOwnColumns()
    {
        QFETCH(QString, schema);
        QFETCH(QString, name);
        QFETCH(QString, script);
        select(QStringLiteral("Tables"), name, schema);
        f->window->tableScripts().mnuDeleteScriptClick();
        QCOMPARE(editor()->text(), script);
        QCOMPARE(f->user.messages(), QStringList{});
    }

    // A table without columns gets a message and no script of any kind; the clipboard keeps its text.
    void noColumnsNoScript()
    {
        select(QStringLiteral("Tables"), QStringLiteral("nocols"));
        editor()->setText(QStringLiteral("kept"));
        // Set once, before the loop that calls user.clear() for each handler. The last comparison
        // therefore also relies on clear() leaving the clipboard as it is.
        f->user.clipboard = QStringLiteral("kept too");
        auto& scripts = f->window->tableScripts();
        for (auto handler :
             {&TableScripts::mnuSelectScriptClick, &TableScripts::mnuInsertScriptClick,
              &TableScripts::mnuUpdateScriptClick, &TableScripts::mnuDeleteScriptClick,
              &TableScripts::mnuSelectClipboardClick, &TableScripts::mnuInsertClipboardClick,
              &TableScripts::mnuUpdateClipboardClick, &TableScripts::mnuDeleteClipboardClick}) {
            // Forgets the previous handler's message, so each of the eight handlers has to produce
            // exactly one of its own.
            f->user.clear();
            (scripts.*handler)();
            QCOMPARE(f->user.messages(), QStringList{NoColumnsMessage(QStringLiteral("nocols"))});
        }
        QCOMPARE(editor()->text(), QStringLiteral("kept"));
        QCOMPARE(f->user.clipboard, QStringLiteral("kept too"));
    }

    // Each statement reaches exactly the clicked object; after Commit a second session sees only that
    // object changed.
    void destructiveCommandsActOnTheirObjectOnly_data()
    {
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("schema");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("action"); // 0 truncate, 1 truncate cascaded, 2 drop table, 3 drop view
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QString>("box");
        // Tables not listed here are expected to keep their counts. The names are spelled as
        // regclass prints them, for example "MyTable" with its quotes but child without.
        QTest::addColumn<QStringList>("changed"); // "table=count" after the command
        QTest::newRow("truncate capitals") << "Tables"
                                           << "public"
                                           << "MyTable" << 0 << "TRUNCATE TABLE \"public\".\"MyTable\""
                                           << "Truncate, ok." << QStringList{"\"MyTable\"=0"};
        QTest::newRow("truncate blank") << "Tables"
                                        << "public"
                                        << "with blank" << 0 << "TRUNCATE TABLE \"public\".\"with blank\""
                                        << "Truncate, ok." << QStringList{"\"with blank\"=0"};
        QTest::newRow("drop quote") << "Tables"
                                    << "public"
                                    << "a\"b" << 2 << "DROP TABLE \"public\".\"a\"\"b\""
                                    << "Drop query ok." << QStringList{"\"a\"\"b\"=gone"};
        // Were the quote not doubled, the text after it would run as a statement of its own and
        // victim=10 would vanish from the counts, although no change to victim is listed.
        QTest::newRow("drop crafted")
            << "Tables"
            << "public"
            << "x\"; DROP TABLE victim; --" << 2 << "DROP TABLE \"public\".\"x\"\"; DROP TABLE victim; --\""
            << "Drop query ok." << QStringList{"\"x\"\"; DROP TABLE victim; --\"=gone"};
        QTest::newRow("truncate other twin") << "Tables"
                                             << "other"
                                             << "twin" << 0 << "TRUNCATE TABLE \"other\".\"twin\""
                                             << "Truncate, ok." << QStringList{"other.twin=0"};
        QTest::newRow("drop other twin") << "Tables"
                                         << "other"
                                         << "twin" << 2 << "DROP TABLE \"other\".\"twin\""
                                         << "Drop query ok." << QStringList{"other.twin=gone"};
        // child references parent, so CASCADE empties both, and both counts go from 11 to 0.
        QTest::newRow("truncate cascaded") << "Tables"
                                           << "public"
                                           << "parent" << 1 << "TRUNCATE TABLE \"public\".\"parent\" CASCADE"
                                           << "Truncate cascaded, ok." << QStringList{"child=0", "parent=0"};
        // The 12 rows lie in part_2020 and are counted again through part, so one TRUNCATE changes
        // two entries.
        QTest::newRow("truncate partitioned") << "Tables"
                                              << "public"
                                              << "part" << 0 << "TRUNCATE TABLE \"public\".\"part\""
                                              << "Truncate, ok." << QStringList{"part=0", "part_2020=0"};
        // Counts cover tables alone, so dropping the view changes none of them; the test asks
        // pg_views about it separately.
        QTest::newRow("drop view") << "Views"
                                   << "public"
                                   << "v_items" << 3 << "DROP VIEW \"public\".\"v_items\""
                                   << "Drop query ok." << QStringList{};
    }
    void destructiveCommandsActOnTheirObjectOnly()
    {
        QFETCH(QString, group);
        QFETCH(QString, schema);
        QFETCH(QString, name);
        QFETCH(int, action);
        QFETCH(QString, statement);
        QFETCH(QString, box);
        QFETCH(QStringList, changed);
        // Read through the second session before the command runs, as the base from which the
        // expected state is worked out.
        const QString before = counts();
        select(group, name, schema);
        using Handler = std::function<void(ObjectMaintenance&)>;
        // Indexed by the action column, so the order must stay 0 truncate, 1 truncate cascaded, 2
        // drop table, 3 drop view.
        const Handler handlers[] = {
            &ObjectMaintenance::mnuTruncateTblClick, &ObjectMaintenance::mnuTruncateTblCascadedClick,
            &ObjectMaintenance::mnuDropTableClick, &ObjectMaintenance::mnuDropViewClick};
        handlers[action](f->window->objectMaintenance());
        // The question has to come first. It is recorded in shown but is not part of messages(),
        // which is why the next check expects the result box alone.
        QCOMPARE(f->user.shown.first().kind, QStringLiteral("confirm"));
        QCOMPARE(f->user.shown.first().text,
                 action < 2 ? QStringLiteral("Delete all records?") : QStringLiteral("Are you sure?"));
        QCOMPARE(f->user.messages(), QStringList{box});
        QVERIFY(f->paneLines().contains(statement));
        // The commit must come before counts() is called again. Until then the second session
        // cannot see the change, and it would wait on the exclusive lock that TRUNCATE and DROP
        // hold on the table.
        f->window->workbench().sbtnApplyClick();

        // Edits the old list into the expected one: for other.twin=0 the entry other.twin=4 is
        // replaced by the change itself. Since the lists are compared position by position, this
        // relies on a new count not moving its entry in the sorted string.
        QStringList expected = before.split(QLatin1Char('|'));
        for (const QString& change : changed) {
            const QString table = change.section(QLatin1Char('='), 0, 0);
            for (QString& entry : expected)
                if (entry.section(QLatin1Char('='), 0, 0) == table)
                    entry = change;
        }
        // A dropped table no longer appears in the second session's counts, so an entry replaced
        // by a gone marker is taken out of the list.
        expected.removeIf([](const QString& entry) { return entry.endsWith(QLatin1String("=gone")); });
        QCOMPARE(counts().split(QLatin1Char('|')), expected);
        if (action == 3)
            QCOMPARE(db->value(QStringLiteral("SELECT count(*) FROM pg_views WHERE viewname = 'v_items'")),
                     QStringLiteral("0"));
        // The node stays until the next refresh.
        QVERIFY(f->window->widgets().treeInfo->currentItem());
        QCOMPARE(f->window->widgets().treeInfo->currentItem()->data(0, kNodeNameRole).toString(), name);
    }

    // Three ways for a command to change nothing, run in one window: the user says No, the server
    // refuses, and the connection is closed. The node for parent stays current throughout, and
    // each step starts from the state the one before it left.
    void noAndDisconnectedAndRejected()
    {
        select(QStringLiteral("Tables"), QStringLiteral("parent"));
        editor()->setText(QStringLiteral("my query"));
        const QString before = counts();

        // One answer for one question. With No, the editor text must stay and no result message
        // may follow.
        f->user.confirmAnswers = {false};
        f->window->objectMaintenance().mnuTruncateTblClick();
        QCOMPARE(editor()->text(), QStringLiteral("my query"));
        QCOMPARE(f->user.messages(), QStringList{});

        // The referenced table cannot be emptied alone: the server's error, and everything rolled back.
        f->run(QStringLiteral("insert into victim values (100)"));
        // Set again after the insert was run, so that the undo check below has a known text to
        // bring back.
        editor()->setText(QStringLiteral("my query"));
        f->user.clear();
        f->window->objectMaintenance().mnuTruncateTblClick();
        QCOMPARE(f->user.messages(), QStringList{});
        QCOMPARE(f->recordLabel(), QStringLiteral(" Error..."));
        QVERIFY2(f->window->widgets().MemoMsg->toPlainText().contains(
                     QStringLiteral("cannot truncate a table referenced in a foreign key constraint")),
                 qPrintable(f->window->widgets().MemoMsg->toPlainText()));
        // The command leaves the editor empty even when the server refuses the statement, but the
        // user's query must still be one undo away.
        QCOMPARE(editor()->text(), QString());
        editor()->undo();
        QCOMPARE(editor()->text(), QStringLiteral("my query"));
        // Committing after the failure is what makes the next check count: had the insert
        // survived, victim would now show 11 rows to the second session instead of 10.
        f->window->workbench().sbtnApplyClick();
        QCOMPARE(counts(), before); // the pending insert went with the failure

        // Closes the connection beneath the window without a refresh, so the tree still has its
        // node and the command can be started. It then has to report the missing connection, and
        // the editor still ends up empty.
        f->database->DBConnection.close();
        f->user.clear();
        f->window->objectMaintenance().mnuDropTableClick();
        QCOMPARE(editor()->text(), QString());
        QCOMPARE(f->user.messages(), QStringList{"There is no connection..."});
    }

    // The commit after the rollback shows that nothing was left pending: a truncate that was still
    // open would be made final by it and victim would read 0 instead of 10. The rollback also
    // frees the table lock, without which counts() would wait.
    void cancelUpdatesUndoesATruncate()
    {
        const QString before = counts();
        select(QStringLiteral("Tables"), QStringLiteral("victim"));
        f->window->objectMaintenance().mnuTruncateTblCascadedClick();
        f->window->workbench().sbtnRollbackClick();
        f->window->workbench().sbtnApplyClick();
        QCOMPARE(counts(), before);
    }

    // v_items shows the 2 rows of items. v_other returns one row whose value is 13, so a label
    // that took the value for the row count would show.
    void viewDataShowsTheRows_data()
    {
        QTest::addColumn<QString>("schema");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("records");
        QTest::newRow("public") << "public"
                                << "v_items"
                                << " Records: 2";
        QTest::newRow("off the search path") << "other"
                                             << "v_other"
                                             << " Records: 1";
    }
    void viewDataShowsTheRows()
    {
        QFETCH(QString, schema);
        QFETCH(QString, name);
        QFETCH(QString, records);
        // A view outside the search path is not in the tree; make it reachable as a node of its own.
        if (schema == QLatin1String("other")) {
            // Has to run in the window's own session, because search_path belongs to a session;
            // the refresh afterwards reads the tree again under the new path.
            f->run(QStringLiteral("set search_path = public, other"));
            refresh();
        }
        select(QStringLiteral("Views"), name, schema);
        editor()->setText(QStringLiteral("kept"));
        // The rows are fetched by a statement that appears in the message pane and not in the
        // editor. It quotes schema and name even where plain spelling would do, unlike the
        // generated scripts.
        f->window->objectMaintenance().mnuViewDataClick();
        QCOMPARE(f->user.messages(), QStringList{});
        QCOMPARE(f->recordLabel(), records);
        QCOMPARE(editor()->text(), QStringLiteral("kept"));
        QVERIFY(f->paneLines().contains(QStringLiteral("SELECT * FROM \"%1\".\"%2\"").arg(schema, name)));
    }

    // Both twins carry the same node name, so the tooltip with the schema is what tells them apart
    // for the user.
    void tablesAndViewsNameTheirSchema()
    {
        QCOMPARE(
            select(QStringLiteral("Tables"), QStringLiteral("twin"), QStringLiteral("public"))->toolTip(0),
            QStringLiteral("public.twin"));
        QCOMPARE(
            select(QStringLiteral("Tables"), QStringLiteral("twin"), QStringLiteral("other"))->toolTip(0),
            QStringLiteral("other.twin"));
        QCOMPARE(select(QStringLiteral("Views"), QStringLiteral("v_items"))->toolTip(0),
                 QStringLiteral("public.v_items"));
    }

    // Every item of the four tree menus, chosen as a user chooses it: the node selected, a right click
    // on the tree, the item (inside its sub-menu) clicked in the pop-up that opened. The sanitizer
    // build once aborted here while the suite called the handlers directly.
    void everyTreeMenuItemRunsItsCommandFromThePopUp_data()
    {
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("node");
        // The captions to click in order, from the first pop-up down to the item. They are
        // compared whole, so they must be spelled exactly as the menu shows them.
        QTest::addColumn<QStringList>("path");
        // Everything the command caused, joined with " | " in the order in which the test collects
        // it: recorded boxes, dialogs, clipboard, editor, record label. An effect that is not
        // listed makes the row fail.
        QTest::addColumn<QString>("seen");
        struct Row {
            const char *group, *node;
            QStringList path;
            const char* seen;
        };
        const Row rows[] = {
            {"Tables", "items", {"Get info"}, "editor: CREATE TABLE public.items ("},
            {"Tables", "victim", {"Drop table"}, "confirm: Are you sure? | message: Drop query ok."},
            {"Tables", "items", {"Scrip for selected table", "Select"}, "editor: SELECT"},
            {"Tables", "items", {"Scrip for selected table", "Delete"}, "editor: DELETE  FROM"},
            {"Tables", "items", {"Scrip for selected table", "Insert"}, "editor: INSERT INTO"},
            {"Tables", "items", {"Scrip for selected table", "Update"}, "editor: UPDATE"},
            {"Tables", "items", {"Script to clipboard", "Select"}, "clipboard: SELECT"},
            {"Tables", "items", {"Script to clipboard", "Delete"}, "clipboard: DELETE  FROM"},
            {"Tables", "items", {"Script to clipboard", "Insert"}, "clipboard: INSERT INTO"},
            {"Tables", "items", {"Script to clipboard", "Update"}, "clipboard: UPDATE"},
            {"Tables", "items", {"Truncate table"}, "confirm: Delete all records? | message: Truncate, ok."},
            {"Tables", "parent", {"Truncate cascaded"},
             "confirm: Delete all records? | message: Truncate cascaded, ok."},
            {"Functions", "over", {"Get info"}, "dialog: Function : over"},
            {"Views", "v_items", {"Get info"}, "editor: CREATE VIEW public.v_items AS"},
            {"Views", "v_items", {"View data"}, "label:  Records: 2"},
            {"Views", "v_items", {"Drop view"}, "confirm: Are you sure? | message: Drop query ok."},
            {"Domains", "posint", {"Constraint info"}, "dialog: Domain : posint"},
        };
        // The row name joins group and path, as in "Tables Script to clipboard/Select", which
        // keeps the two Select items apart.
        for (const Row& row : rows)
            QTest::addRow("%s %s", row.group, qPrintable(row.path.join(u'/')))
                << QString::fromLatin1(row.group) << QString::fromLatin1(row.node) << row.path
                << QString::fromLatin1(row.seen);
    }
    void everyTreeMenuItemRunsItsCommandFromThePopUp()
    {
        QFETCH(QString, group);
        QFETCH(QString, node);
        QFETCH(QStringList, path);
        QFETCH(QString, seen);
        // The definitions through pg_dump leave their output file in the working folder.
        QTemporaryDir work;
        const QString originalFolder = QDir::currentPath();
        QVERIFY(QDir::setCurrent(work.path()));
        // QVERIFY and QCOMPARE return from the function when they fail, so a guard restores the
        // folder on every way out. It is declared after work and so runs first: the process has
        // left the temporary folder before QTemporaryDir removes it.
        const auto back = qScopeGuard([&] { QDir::setCurrent(originalFolder); });
        QStringList dialogs;
        // Stands in for the user at a modal dialog: notes the title and answers 0, the value of
        // QDialog::Rejected.
        f->user.onModal = [&](QDialog& dialog) {
            dialogs << u"dialog: "_s + dialog.windowTitle();
            return 0;
        };
        select(group, node);
        // Starts from an empty editor, so that any text found at the end comes from the command.
        editor()->setText(QString());
        QTreeWidget* tree = f->window->widgets().treeInfo;
        // The click goes to a fixed point near the top left, not to the node's own position, yet
        // the expected results are those of the selected node. The menu must also open without
        // blocking, because the next line looks it up as soon as the click returns.
        QTest::mouseClick(tree->viewport(), Qt::RightButton, {}, QPoint(5, 5));
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu);
        // Walks down one menu level per caption. For "Script to clipboard" and "Select", the first
        // round opens the sub-menu and makes it the current menu, and the second clicks the item
        // in it.
        for (const QString& caption : path) {
            QAction* item = nullptr;
            for (QAction* action : menu->actions())
                if (Caption(action) == caption)
                    item = action;
            QVERIFY2(item, qPrintable(caption));
            QTest::mouseMove(menu, menu->actionGeometry(item).center());
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
            if (item->menu()) {
                menu = item->menu();
                // A sub-menu may open with a delay, so this keeps processing events until it is
                // visible; its items could not be clicked by position before that.
                QTRY_VERIFY(menu->isVisible());
            }
        }
        QVERIFY(!QApplication::activePopupWidget());

        QStringList observed;
        for (const auto& shown : f->user.shown)
            observed << shown.kind + u": "_s + shown.text;
        observed << dialogs;
        // Turns CRLF into plain line feeds, cuts at the first one and trims, so "SELECT\r\n  id,"
        // becomes "SELECT".
        auto firstLine = [](QString text) { return text.replace(u"\r\n"_s, u"\n"_s).section(u'\n', 0, 0).trimmed(); };
        if (!f->user.clipboard.isEmpty())
            observed << u"clipboard: "_s + firstLine(f->user.clipboard);
        // A definition is told by its CREATE line, a script by its first line.
        const QString text = editor()->text();
        // Finds a CREATE that begins a later line, so text standing above the definition is
        // skipped; create + 1 steps over the line feed. Scripts contain no such line, so the index
        // is -1 and their first line is taken.
        const qsizetype create = text.indexOf(u"\nCREATE"_s);
        if (!text.isEmpty())
            observed << u"editor: "_s + firstLine(create < 0 ? text : text.mid(create + 1));
        // The label's own text starts with a blank, which is why the expected value has two blanks
        // after "label:".
        if (!f->recordLabel().isEmpty())
            observed << u"label: "_s + f->recordLabel();
        QCOMPARE(observed.join(u" | "_s), seen);
    }

    // Each overload of a function shows its own definition; a domain its constraint.
    void definitions()
    {
        QStringList shown;
        // The cast is unchecked, so it holds only while the commands in this test open no other
        // kind of dialog. Each dialog adds two strings, its title and its text, and is then closed
        // through its own OK button.
        f->user.onModal = [&](QDialog& dialog) {
            auto& ddl = static_cast<TfrmSpDDL&>(dialog);
            shown << ddl.windowTitle() << ddl.memoSpDDL()->text();
            ddl.btnOk()->click();
            return ddl.result();
        };
        QTreeWidgetItem* functions = Group(*f->window, QStringLiteral("Functions"));
        // Goes through the nodes by position, since the name over alone cannot tell the overloads
        // apart.
        for (int i = 0; i < functions->childCount(); ++i) {
            f->window->widgets().treeInfo->setCurrentItem(functions->child(i));
            f->window->definitionViewers().MenuItem7Click();
        }
        // Two overloads with two strings each: titles at 0 and 2, definitions at 1 and 3.
        QCOMPARE(shown.size(), 4);
        QCOMPARE(shown[0], QStringLiteral("Function : over"));
        QCOMPARE(shown[2], QStringLiteral("Function : over"));
        QStringList heads{shown[1].section(QLatin1Char('\n'), 0, 0),
                          shown[3].section(QLatin1Char('\n'), 0, 0)};
        // Sorted because the order of the two overloads in the tree is not part of what is tested.
        // The server prints the fixture's int as integer.
        heads.sort();
        QCOMPARE(heads, (QStringList{"CREATE OR REPLACE FUNCTION public.over(a integer)",
                                     "CREATE OR REPLACE FUNCTION public.over(a text)"}));
        shown.clear();
        select(QStringLiteral("Domains"), QStringLiteral("posint"));
        f->window->definitionViewers().mnuDomainConstraintClick();
        // The text is the server's rendering of CHECK (VALUE > 0), which comes back with a second
        // pair of parentheses.
        QCOMPARE(shown, (QStringList{"Domain : posint", "CHECK ((VALUE > 0))"}));
        QCOMPARE(f->user.messages(), QStringList{});
    }
};

// The class uses Q_OBJECT inside a .cpp, so the moc output has to be included in this same source
// and after the full class definition.
TOVALIN_WINDOW_TEST_MAIN(TreeCommandsTest)
#include "tst_tree_commands.moc"
