// The schema tree on a fixture that holds every case of the browser, and on the sample database
// when it is present: what the tree shows, what the nodes carry, and what clicks on them do.
#include "WindowFixture.h"

#include "connection/ui/UConnection.h"
#include "schema/ui/SchemaNodes.h"

#include <QFile>
#include <QSet>
#include <QTimer>

#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>

namespace {

// Gives the column-0 texts of the direct children only, in the order the tree shows them, so
// comparing the result also checks that order. A node without children gives an empty list; the
// node itself is dereferenced at once and must exist.
QStringList Children(QTreeWidgetItem* node)
{
    QStringList texts;
    for (int i = 0; i < node->childCount(); ++i)
        texts.append(node->child(i)->text(0));
    return texts;
}

// Takes the list by value, so the caller's copy keeps its order. It is used where a case checks
// which nodes there are but not their order; the sort goes by character code, which puts "O'Hara"
// before "twin_touch" in the expected lists.
QStringList Sorted(QStringList list)
{
    list.sort();
    return list;
}

// The cases below count and index these objects, so adding one here shifts their numbers: seven
// tables, five domains, four functions and so on. Several names collide on purpose: twin exists in
// two schemas, " t" and "t" differ by a blank, "O'Hara" is both a table and a trigger, and over
// has two overloads.
const char kFixture[] =
    "CREATE DOMAIN amount AS numeric(8,3) CHECK (VALUE > 0);\n"
    "CREATE DOMAIN qty AS integer;\n"
    "CREATE DOMAIN ratio AS double precision;\n"
    "CREATE DOMAIN label AS varchar;\n"
    "CREATE DOMAIN email AS varchar(100);\n"
    "CREATE TYPE pair AS (x integer, y text);\n"
    "CREATE TYPE mood AS ENUM ('sad', 'ok');\n"
    "CREATE SCHEMA other;\n"
    "CREATE TABLE other.only_there(z int);\n"
    "CREATE TABLE twin(id integer, price numeric(10,2));\n"
    "CREATE TABLE other.twin(other_col text);\n"
    "CREATE TABLE \"O'Hara\"(id int);\n"
    "CREATE TABLE \"Caps\"(\"Id\" int);\n"
    "CREATE TABLE \" t\"(a int);\n"
    "CREATE TABLE t(b int);\n"
    "CREATE SEQUENCE counter;\n"
    "CREATE VIEW v_public AS SELECT 1 AS one;\n"
    "CREATE VIEW other.v_hidden AS SELECT 2 AS two;\n"
    "CREATE FUNCTION over(a int) RETURNS int LANGUAGE sql AS 'select a';\n"
    "CREATE FUNCTION over(a text) RETURNS text LANGUAGE sql AS 'select a';\n"
    "CREATE FUNCTION single() RETURNS integer LANGUAGE sql AS 'select 1';\n"
    "CREATE FUNCTION touch() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RETURN NEW; END$$;\n"
    "CREATE TRIGGER twin_touch BEFORE INSERT ON twin FOR EACH ROW EXECUTE FUNCTION touch();\n"
    "CREATE TRIGGER \"O'Hara\" BEFORE INSERT ON \"O'Hara\" FOR EACH ROW EXECUTE FUNCTION touch();\n";

} // namespace

// One database serves the whole run, while the window with its session is new for each case. A
// case must therefore leave the shared objects as it found them, as the one that creates
// pending_one does by rolling back. Cases that need other objects or revoked rights make a
// database of their own and point the window's connection at it.
class SchemaTreeTest final : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDatabase> db;
    std::unique_ptr<WindowFixture> f;

    // The recorded boxes are cleared first, so messages() afterwards holds only what this refresh
    // showed. The build has finished when the click handler returns, which is why the cases read
    // the tree right away without waiting.
    void refresh()
    {
        f->user.clear();
        f->window->schemaBrowser().sBtnRefreshClick();
    }

private Q_SLOTS:
    void initTestCase()
    {
        db = std::make_unique<TestDatabase>(QStringLiteral("schematree"));
        db->exec(QString::fromUtf8(kFixture));
    }
    void cleanupTestCase() { db.reset(); }
    // Each case starts already connected to the shared database. One that wants another database
    // or another role has to close this connection before it sets the new values.
    void init()
    {
        f = std::make_unique<WindowFixture>();
        f->connectTo(*db);
    }
    void cleanup() { f.reset(); }

    // A refresh that began the transaction only for its lookups ends it again, after connecting and
    // after "Refresh all" alike: the session is idle, not idle in a transaction. Inside the user's
    // pending work it runs in that work, sees its objects and leaves it pending.
    void refreshLeavesNoTransactionOfItsOwn()
    {
        PgConnection& c = f->database->DBConnection;
        // The state is asked through db and not through the window's own session: a session that
        // looks itself up in pg_stat_activity is running that very query and would report
        // "active".
        const QString state =
            QStringLiteral("SELECT state FROM pg_stat_activity WHERE pid = %1").arg(PQbackendPID(c.handle()));
        f->window->schemaBrowser().RefreshSchemaAfterConnect();
        QCOMPARE(Group(*f->window, "Tables")->childCount(), 7);
        QCOMPARE(db->value(state), QStringLiteral("idle"));
        refresh();
        QCOMPARE(db->value(state), QStringLiteral("idle"));
        QCOMPARE(f->user.messages(), QStringList{});

        // This statement opens the user's transaction and stays uncommitted. The refresh has to
        // find the table in the same session, and the pending count has to stay 1 afterwards, so
        // the refresh's own lookups must not be counted as the user's work.
        f->run(QStringLiteral("create table pending_one(id int)"));
        refresh();
        QVERIFY(Children(Group(*f->window, "Tables")).contains(QStringLiteral("pending_one")));
        QCOMPARE(db->value(state), QStringLiteral("idle in transaction"));
        QCOMPARE(f->database->SQLTransaction1.pendingStatementCount(), 1);
        f->window->workbench().sbtnRollbackClick();
        // Read from outside after the rollback. Had the refresh committed the user's transaction
        // on the way, the table would have outlived the rollback and the count would be 1.
        QCOMPARE(db->value(QStringLiteral("SELECT count(*) FROM pg_class WHERE relname = 'pending_one'")),
                 QStringLiteral("0"));
    }

    // A database in SQL_ASCII holds bytes that are no UTF-8 (here 0xe9 in a table name, 0xff in a
    // value): the session reads them as they are stored. The tree fills without a box, the grid shows
    // each such byte as the replacement character, the export writes the stored bytes, and nothing
    // afterwards is refused as part of an aborted transaction.
    void sqlAsciiDatabaseIsReadAsItsBytes()
    {
        const TestServer& server = db->server();
        const QString name = db->name() + QStringLiteral("_ascii");
        // Clears what an interrupted run may have left under this name. The drop and the creation
        // go as separate calls because PostgreSQL runs neither inside a transaction block.
        db->exec(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(name));
        // Only template0 may be copied with an encoding other than the template's own, and the C
        // locale goes with every encoding, SQL_ASCII included.
        db->exec(QStringLiteral("CREATE DATABASE %1 ENCODING 'SQL_ASCII' TEMPLATE template0 LC_COLLATE 'C' "
                                "LC_CTYPE 'C'")
                     .arg(name));
        {
            // Bytes that no text of ours could carry, sent through libpq as they are.
            const QByteArray host = server.host.toUtf8(), user = server.user.toUtf8(),
                             password = server.password.toUtf8(), database = name.toUtf8();
            // With client_encoding set to SQL_ASCII the server converts nothing, so the bytes are
            // stored as sent. Both arrays end with a null pointer and must stay in step, and the
            // values point into the byte arrays above, which have to live until the connection
            // call is done.
            const char* keywords[] = {"host", "user", "password", "dbname", "client_encoding", nullptr};
            const char* values[] = {host.constData(), user.constData(), password.constData(),
                                    database.constData(), "SQL_ASCII", nullptr};
            PgConnHandle raw(PQconnectdbParams(keywords, values, 0));
            QCOMPARE(PQstatus(raw.get()), CONNECTION_OK);
            // A hex escape takes in every hex digit that follows it; here the quote after \xe9 and
            // the z after \xff end it, while a letter from a to f in their place would change the
            // byte. PQexec returns the result of the last statement, or of the first that failed,
            // so one status check covers the three.
            const PgResultHandle made = AdoptResult(PQexec(
                raw.get(), "CREATE TABLE \"caf\xe9\"(id int); CREATE TABLE plain(note text);"
                           "INSERT INTO plain VALUES ('a\xffz')"));
            QCOMPARE(PQresultStatus(made.get()), PGRES_COMMAND_OK);
        }
        // A second window with its own session and its own list of boxes; f stays connected to the
        // shared database. The connection is filled in by hand because this database was made by
        // plain SQL and there is no TestDatabase to hand to connectTo.
        WindowFixture window;
        PgConnection& c = window.database->DBConnection;
        c.setHostName(server.host);
        c.setUserName(server.user);
        c.setPassword(server.password);
        c.setDatabaseName(name);
        c.open();
        window.window->schemaBrowser().sBtnRefreshClick();
        QCOMPARE(window.user.messages(), QStringList{});
        QCOMPARE(Sorted(Children(Group(*window.window, "Tables"))),
                 (QStringList{QStringLiteral("caf") + QChar(0xfffd), "plain"}));
        QCOMPARE(window.run(QStringLiteral("select note from plain")), QStringList{});
        QCOMPARE(window.recordLabel(), QStringLiteral(" Records: 1"));
        QCOMPARE(window.database->QGeneral.asString(0), QStringLiteral("a") + QChar(0xfffd) + u'z');
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("plain.csv"));
        // The answer to the file question is queued before the click, since the export asks for
        // the name while the click is still being handled.
        window.user.fileAnswers.push_back(file);
        window.window->results().sbtnExportClick();
        QFile exported(file);
        QVERIFY(exported.open(QIODevice::ReadOnly));
        // The header and the row end in CR LF, and 0xff comes out as that single byte. Had the
        // export taken the grid's text, the replacement character would stand here as the three
        // bytes ef bf bd of UTF-8.
        QCOMPARE(exported.readAll(), QByteArray("note\r\na\xffz\r\n"));
        QCOMPARE(window.run(QStringLiteral("select 1")), QStringList{});
        QCOMPARE(window.recordLabel(), QStringLiteral(" Records: 1"));
        // The session has to end first: PostgreSQL refuses to drop a database that others are
        // still connected to.
        c.close();
        db->exec(QStringLiteral("DROP DATABASE %1").arg(name));
    }

    void treeShowsEveryGroupInOrder()
    {
        refresh();
        TfrmMain& w = *f->window;
        QStringList roots;
        for (int i = 0; i < w.widgets().treeInfo->topLevelItemCount(); ++i)
            roots.append(w.widgets().treeInfo->topLevelItem(i)->text(0));
        // The first root names the connection, as database, " -h " and host; the seven groups
        // follow in a fixed order. Other cases rely on this when they expect eight roots or start
        // counting groups at index 1.
        const QStringList expectedRoots{db->name() + QStringLiteral(" -h ") + db->server().host,
                                        "Domains",
                                        "Sequences",
                                        "Tables",
                                        "Types",
                                        "Views",
                                        "Triggers",
                                        "Functions"};
        QCOMPARE(roots, expectedRoots);

        // The figures in brackets are precision or length. An integer shows its 32 bits and a
        // double its 53, numeric shows precision and scale with a blank after the comma, and a
        // varchar without a length shows no brackets. The CHECK on amount leaves no trace.
        QCOMPARE(
            Sorted(Children(Group(w, "Domains"))),
            (QStringList{"amount ->numeric(8, 3)", "email ->character varying(100)",
                         "label ->character varying", "qty ->integer(32)", "ratio ->double precision(53)"}));
        QCOMPARE(Children(Group(w, "Sequences")), QStringList{"counter"});
        // Compared unsorted, because the order matters here: by character code, blank, then
        // capitals, then small letters. The first "t" is the table " t", whose leading blank the
        // text drops. The child indices used from here on follow this order: 1 is Caps, 5 is
        // other.twin and 6 is public.twin.
        QCOMPARE(Children(Group(w, "Tables")),
                 (QStringList{"t", "Caps", "O'Hara", "only_there", "t", "twin", "twin"}));
        QTreeWidgetItem* tables = Group(w, "Tables");
        QCOMPARE(Children(tables->child(1)), QStringList{"Id ->integer(32)"});
        QCOMPARE(Children(tables->child(2)), QStringList{"id ->integer(32)"});
        QCOMPARE(Children(tables->child(3)), QStringList{}); // only outside "public"
        // Both tables named twin show the columns of the "public" one.
        QCOMPARE(Children(tables->child(5)), (QStringList{"id ->integer(32)", "price ->numeric(10, 2)"}));
        QCOMPARE(Children(tables->child(6)), Children(tables->child(5)));

        QTreeWidgetItem* types = Group(w, "Types");
        QCOMPARE(Sorted(Children(types)), (QStringList{"mood", "pair"}));
        // Only a composite type has children, one for each attribute, and the enum mood has none.
        // The attributes show the server's short type name, int4, where table columns show
        // integer(32).
        for (int i = 0; i < types->childCount(); ++i)
            QCOMPARE(Children(types->child(i)),
                     (types->child(i)->text(0) == QLatin1String("pair") ? QStringList{"x ->int4", "y ->text"}
                                                                        : QStringList{}));

        // other.v_hidden is missing because this group lists the views of "public" only, unlike
        // Tables, which also shows those of the schema other.
        QCOMPARE(Children(Group(w, "Views")), QStringList{"v_public"});
        QCOMPARE(Sorted(Children(Group(w, "Triggers"))), (QStringList{"O'Hara", "twin_touch"}));

        QTreeWidgetItem* functions = Group(w, "Functions");
        QCOMPARE(Sorted(Children(functions)), (QStringList{"over", "over", "single", "touch"}));
        // Each overload is looked up by its own oid: each shows its own result type, and no lookup fails.
        QStringList results;
        // A node that carries no oid yields 0 from toUInt(). Four distinct values without a 0
        // therefore mean that each function node, both overloads of over included, holds an oid of
        // its own.
        QSet<uint> oids;
        for (int i = 0; i < functions->childCount(); ++i) {
            results += Children(functions->child(i));
            oids.insert(functions->child(i)->data(0, kNodeOidRole).toUInt());
        }
        QCOMPARE(Sorted(results),
                 (QStringList{"Returns: integer", "Returns: integer", "Returns: text", "Returns: trigger"}));
        QCOMPARE(oids.size(), 4);
        QVERIFY(!oids.contains(0));
        QCOMPARE(f->user.messages(), QStringList{});
        // The terms follow the groups: domains, sequences, tables, types, views, triggers,
        // functions, 22 in all. Objects of the same name count one by one, so both twins and both
        // overloads are in.
        QCOMPARE(w.schemaBrowser().ObjectCount(), 5 + 1 + 7 + 2 + 1 + 2 + 4);
        QVERIFY(w.widgets().ProgressBar1->isHidden());
        // One term for each table node in tree order. only_there adds 0, and the two columns of
        // public.twin count twice, once under each node named twin, which makes 8.
        QCOMPARE(w.schemaBrowser().lstColumns().count(), 1 + 1 + 1 + 0 + 1 + 2 + 2);
    }

    // A failing lookup runs under a savepoint: the user's pending work survives the refresh, and each
    // failing lookup shows its own box while the lookups after it still work.
    void pendingWorkSurvivesAFailingLookup()
    {
        // Rights on catalog views belong to the single database, so revoking them in one of its
        // own leaves the shared one as it was. The role belongs to the whole server, which is why
        // a leftover is dropped first and the role is removed again at the end.
        TestDatabase locked(QStringLiteral("lookupfail"));
        locked.exec(QStringLiteral("CREATE TABLE kept(id int); CREATE TABLE second(id int)"));
        locked.exec(QStringLiteral("REVOKE SELECT ON information_schema.columns FROM PUBLIC"));
        locked.exec(QStringLiteral("DROP ROLE IF EXISTS lookup_reader"));
        locked.exec(QStringLiteral("CREATE ROLE lookup_reader LOGIN PASSWORD 'reader'"));
        // The right to kept is all the insert needs. The role has none on second, yet that table
        // is still listed, since the list of tables asks for no right to the tables themselves.
        locked.exec(QStringLiteral("GRANT ALL ON kept TO lookup_reader"));
        PgConnection& c = f->database->DBConnection;
        c.close();
        c.setHostName(locked.server().host);
        c.setUserName(QStringLiteral("lookup_reader"));
        c.setPassword(QStringLiteral("reader"));
        c.setDatabaseName(locked.name());
        c.open();
        f->run(QStringLiteral("insert into kept values (7)"));
        refresh();
        const QString denied = QStringLiteral("ERROR:  permission denied for view columns");
        // One box for each of the two tables, as each one's column lookup is refused. Without the
        // savepoint the first refusal would abort the transaction, and the second lookup would
        // fail with another message.
        QCOMPARE(f->user.messages(), (QStringList{denied, denied}));
        QCOMPARE(Children(Group(*f->window, "Tables")), (QStringList{"kept", "second"}));
        f->user.clear();
        f->window->workbench().sbtnApplyClick();
        QCOMPARE(f->user.messages(), QStringList{"Commit, changes are saved"});
        // Asked from another session, so the 1 shows that the row inserted before the refresh was
        // really committed and not just visible to its own transaction.
        QCOMPARE(locked.value(QStringLiteral("SELECT count(*) FROM kept")), QStringLiteral("1"));
        c.close();
        // PostgreSQL does not drop a role that still holds rights, so the grant on kept has to go
        // before the role does.
        locked.exec(QStringLiteral("DROP OWNED BY lookup_reader"));
        locked.exec(QStringLiteral("DROP ROLE lookup_reader"));
    }

    // Nodes carry what their text cannot tell apart.
    void nodesCarryTheirKindAndExactTable()
    {
        refresh();
        QTreeWidgetItem* tables = Group(*f->window, "Tables");
        // Children 0 and 4 both read "t", and 5 and 6 both read "twin". Only the name and schema
        // stored in the nodes' roles tell them apart, so code that acts on a table has to read
        // those and not the text.
        QCOMPARE(tables->child(0)->data(0, kNodeNameRole).toString(), QStringLiteral(" t"));
        QCOMPARE(tables->child(4)->data(0, kNodeNameRole).toString(), QStringLiteral("t"));
        QCOMPARE(tables->child(5)->data(0, kNodeSchemaRole).toString(), QStringLiteral("other"));
        QCOMPARE(tables->child(6)->data(0, kNodeSchemaRole).toString(), QStringLiteral("public"));
        QCOMPARE(SchemaNodeKind(tables->child(6)->data(0, kNodeKindRole).toInt()), SchemaNodeKind::Table);
    }

    // An empty group means that node names a group itself, and an empty menu means that none may
    // open. The trigger row uses a name that a table has too, so a menu chosen by the text would
    // open the table's menu and fail.
    void rightClickOpensTheMenuOfTheSelectedKind_data()
    {
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("node");
        QTest::addColumn<QString>("menu");
        QTest::newRow("table") << "Tables"
                               << "twin"
                               << "pupForTbls";
        QTest::newRow("view") << "Views"
                              << "v_public"
                              << "pupForViews";
        QTest::newRow("function") << "Functions"
                                  << "single"
                                  << "pupForFunctions";
        QTest::newRow("domain") << "Domains"
                                << "qty ->integer(32)"
                                << "pupForDomain";
        QTest::newRow("trigger named like a table") << "Triggers"
                                                    << "O'Hara"
                                                    << "";
        QTest::newRow("sequence") << "Sequences"
                                  << "counter"
                                  << "";
        QTest::newRow("type") << "Types"
                              << "pair"
                              << "";
        QTest::newRow("group") << ""
                               << "Tables"
                               << "";
    }
    void rightClickOpensTheMenuOfTheSelectedKind()
    {
        QFETCH(QString, group);
        QFETCH(QString, node);
        QFETCH(QString, menu);
        refresh();
        TfrmMain& w = *f->window;
        QTreeWidgetItem* item = group.isEmpty() ? Group(w, node) : nullptr;
        if (!item) {
            QTreeWidgetItem* parent = Group(w, group);
            // Stops at the first node with the text. For "twin" that is child 5, the table in the
            // schema other.
            for (int i = 0; i < parent->childCount() && !item; ++i)
                if (parent->child(i)->text(0) == node)
                    item = parent->child(i);
        }
        QVERIFY(item);
        w.widgets().treeInfo->setCurrentItem(item);
        // The left button comes first to show that it opens nothing. Both calls pass the same
        // fixed point for every row, so the menu has to follow the current item and not what lies
        // under the point.
        w.schemaBrowser().treeInfoMouseDown(Qt::LeftButton, QPoint(10, 10));
        QVERIFY(!w.schemaBrowser().lastOpenedPopup());
        w.schemaBrowser().treeInfoMouseDown(Qt::RightButton, QPoint(10, 10));
        QCOMPARE(w.schemaBrowser().lastOpenedPopup() ? w.schemaBrowser().lastOpenedPopup()->objectName()
                                                     : QString(),
                 menu);
        // An open popup would stay on the screen and take the input, so it is closed before the
        // case ends.
        if (w.schemaBrowser().lastOpenedPopup())
            w.schemaBrowser().lastOpenedPopup()->close();
    }

    void rightClickWithoutSelectionOpensNothing()
    {
        refresh();
        f->window->widgets().treeInfo->setCurrentItem(nullptr);
        f->window->schemaBrowser().treeInfoMouseDown(Qt::RightButton, QPoint(10, 10));
        QVERIFY(!f->window->schemaBrowser().lastOpenedPopup());
    }

    void doubleClicksInsertNamesAtTheCaret()
    {
        refresh();
        TfrmMain& w = *f->window;
        // With a child index this picks a column below the node, and with the default -1 the node
        // itself. The current item is set first because the double-click handler is given no item
        // and works on the current one.
        auto pick = [&](const QString& group, int index, int child = -1) {
            QTreeWidgetItem* item = Group(w, group)->child(index);
            w.widgets().treeInfo->setCurrentItem(child < 0 ? item : item->child(child));
            w.schemaBrowser().treeInfoDblClick();
        };
        QTreeWidgetItem* tables = Group(w, "Tables");
        pick("Tables", 6, 0); // id ->integer(32)
        pick("Tables", 6, 1); // price ->numeric(10, 2)
        pick("Tables", 6);    // a table: nothing
        pick("Views", 0);
        w.widgets().treeInfo->setCurrentItem(Group(w, "Tables"));
        w.schemaBrowser().treeInfoDblClick(); // a group: nothing
        QCOMPARE(tables->child(6)->text(0), QStringLiteral("twin"));
        // A name that is not the first is preceded by a comma and CR LF. Five double clicks leave
        // three names, so the table and the group added neither a name nor a separator, and the
        // columns lost the "->" and the type behind it.
        QCOMPARE(w.widgets().MemoSQL->text(), QStringLiteral("id,\r\nprice,\r\nv_public"));
    }

    // A refresh asked for while a build is running (the build lets events run) is ignored.
    void noRefreshInsideARunningBuild()
    {
        bool ignored = false;
        // The progress bar moves once per object and lets events run: start both from inside the build.
        QTimer probe;
        QObject::connect(&probe, &QTimer::timeout, [&] {
            if (!ignored && f->window->schemaBrowser().schemaBuildRunning()) {
                // Set before the two calls, as they might let events run in turn; the timer would
                // then enter this handler again and repeat them.
                ignored = true;
                f->window->schemaBrowser().sBtnRefreshClick();
                f->window->connection().OpenConnectionDialog();
            }
        });
        // Called for a dialog that opens while the probe is running. It records the failure and
        // returns 0, a rejected dialog, so the case goes on instead of hanging in a modal loop.
        f->user.onModal = [](QDialog&) -> int {
            QTest::qFail("a dialog opened inside the build", __FILE__, __LINE__);
            return 0;
        };
        // A timer of 0 ms fires whenever events are processed. It is started right before the
        // refresh, so its chances to fire come from the build's own event handling.
        probe.start(0);
        refresh();
        probe.stop();
        f->user.onModal = nullptr;
        // Without this the case could pass having tested nothing, if the probe never met a running
        // build. The counts below would show a second build that had added its nodes to the first.
        QVERIFY(ignored);
        QVERIFY(f->database->DBConnection.connected());
        QCOMPARE(f->window->widgets().treeInfo->topLevelItemCount(), 8);
        QCOMPARE(Children(Group(*f->window, "Functions")).size(), 4);
    }

    // A failing list query ends the loading with its box; the tree is built from what was loaded.
    void failingListQueryStopsTheLoading()
    {
        TestDatabase locked(QStringLiteral("lockedtree"));
        locked.exec(QStringLiteral("CREATE TABLE kept(id int)"));
        locked.exec(QStringLiteral("CREATE FUNCTION lost() RETURNS int LANGUAGE sql AS 'select 1'"));
        // The trigger list is the one that fails. Tables are loaded before it and functions after
        // it, so the outcome shows both sides: kept is in the tree and lost is not, while all
        // eight roots are still built.
        locked.exec(QStringLiteral("REVOKE SELECT ON pg_catalog.pg_trigger FROM PUBLIC"));
        locked.exec(QStringLiteral("DROP ROLE IF EXISTS tree_reader"));
        locked.exec(QStringLiteral("CREATE ROLE tree_reader LOGIN PASSWORD 'reader'"));
        PgConnection& c = f->database->DBConnection;
        c.close();
        c.setHostName(locked.server().host);
        c.setUserName(QStringLiteral("tree_reader"));
        c.setPassword(QStringLiteral("reader"));
        c.setDatabaseName(locked.name());
        c.open();
        refresh();
        QCOMPARE(f->user.messages(), QStringList{"ERROR:  permission denied for table pg_trigger"});
        TfrmMain& w = *f->window;
        QCOMPARE(w.widgets().treeInfo->topLevelItemCount(), 8);
        QCOMPARE(Children(Group(w, "Tables")), QStringList{"kept"});
        QCOMPARE(Group(w, "Triggers")->childCount(), 0);
        QCOMPARE(Group(w, "Functions")->childCount(), 0); // loaded after the failing list
        QCOMPARE(w.schemaBrowser().ObjectCount(), 1);
        c.close();
        locked.exec(QStringLiteral("DROP OWNED BY tree_reader"));
        locked.exec(QStringLiteral("DROP ROLE tree_reader"));
    }

    // The server ends the session in the middle of a refresh: the lookup that finds it out says so in
    // one box, the rest of the tree is built from the lists without asking again, and "New
    // connection" works at once.
    void lostConnectionEndsTheRefreshWithOneBox()
    {
        TestDatabase many(QStringLiteral("losttree"));
        QString fixture = QStringLiteral("CREATE TYPE pair AS (x int); CREATE VIEW v AS SELECT 1 AS one;"
                                         "CREATE FUNCTION one() RETURNS int LANGUAGE sql AS 'select 1';");
        QStringList tables;
        // Enough tables that the server cannot have answered every lookup sent ahead before it ends.
        for (int i = 0; i < 400; ++i) {
            // Padded to three digits, from t000 to t399, so that the order by name equals the
            // order of creation and the list can be compared with the tree unsorted.
            tables.append(QStringLiteral("t%1").arg(i, 3, 10, QLatin1Char('0')));
            fixture += QStringLiteral("CREATE TABLE %1(id int);").arg(tables.last());
        }
        many.exec(fixture);
        PgConnection& c = f->database->DBConnection;
        c.close();
        f->connectTo(many);
        // Puts three rows into the grid, so that the emptied grid and the cleared record count at
        // the end show a change.
        f->run(QStringLiteral("select generate_series(1, 3)"));
        QCOMPARE(f->recordLabel(), QStringLiteral(" Records: 3"));

        // Ended by the server after the tenth table's columns; answers already on their way may still
        // be read, the rest is never asked for again.
        const int pid = PQbackendPID(c.handle());
        bool terminated = false;
        QTimer killer;
        QObject::connect(&killer, &QTimer::timeout, [&] {
            // This database has no domains or sequences, the groups that come before Tables, so
            // ten steps of the bar mean ten tables. The timer has to see exactly 10; should it
            // miss that step, the check of terminated fails the case.
            if (!terminated && f->window->widgets().ProgressBar1->value() == 10) {
                terminated = true;
                // Sent through another session. The second argument lets the call wait up to 10000
                // ms for the session to be gone, so the build does not run on beside one that is
                // still ending.
                many.exec(QStringLiteral("SELECT pg_terminate_backend(%1, 10000)").arg(pid));
            }
        });
        killer.start(0);
        refresh();
        killer.stop();
        QVERIFY(terminated);

        TfrmMain& w = *f->window;
        // One box: the plain words, then the server's own reason, however far the lookups sent ahead
        // had got (the server adds where it was, when that was inside a function). The server ends a
        // link whose input it has not read with a reset rather than a close; on a busy machine its
        // reason was seen lost on the way then, and only libpq's words are left to show.
        QCOMPARE(f->user.messages().size(), 1);
        const QStringList box = f->user.messages().front().split(u'\n');
        // value() gives an empty string for a line that is not there, so a shorter box fails the
        // comparison instead of reading past the end of the list.
        QCOMPARE(box.value(0), QStringLiteral("The connection to the server was lost; uncommitted changes are discarded."));
        const bool reasonArrived = box.value(1) == QStringLiteral("FATAL:  terminating connection due to administrator command");
        if (reasonArrived)
            QVERIFY2(box.size() == 2 || (box.size() == 3 && box[2].startsWith(QStringLiteral("CONTEXT:  "))),
                     qPrintable(f->user.messages().front()));
        else
            QVERIFY2(box.value(1) == QStringLiteral("server closed the connection unexpectedly"),
                     qPrintable(f->user.messages().front()));
        QVERIFY(!c.connected());
        QCOMPARE(w.widgets().treeInfo->topLevelItemCount(), 8);
        QTreeWidgetItem* tableGroup = Group(w, "Tables");
        QCOMPARE(Children(tableGroup), tables);
        // Counts the tables from the start that have columns, up to the first without. How far it
        // gets varies from run to run, so only its bounds are checked: at least the ten before the
        // end, and fewer than 400. The loop after it then requires that no table behind the gap
        // has columns.
        int answered = 0;
        while (answered < tables.size() && tableGroup->child(answered)->childCount() > 0)
            ++answered;
        QVERIFY2(answered >= 10 && answered < tables.size(), qPrintable(QString::number(answered)));
        for (int i = 0; i < tables.size(); ++i)
            QCOMPARE(Children(tableGroup->child(i)),
                     i < answered ? QStringList{"id ->integer(32)"} : QStringList{});
        QCOMPARE(Children(Group(w, "Types")), QStringList{"pair"});
        QCOMPARE(Group(w, "Types")->child(0)->childCount(), 0);
        QCOMPARE(Children(Group(w, "Views")), QStringList{"v"});
        QCOMPARE(Children(Group(w, "Functions")), QStringList{"one"});
        // The function is listed but its result type could not be asked for any more, so the node
        // keeps its label with nothing behind it. The type pair likewise stays without its
        // attribute.
        QCOMPARE(Children(Group(w, "Functions")->child(0)), QStringList{"Returns: "});
        // Each table has exactly one column, so the number of columns equals the number of tables
        // that were answered.
        QCOMPARE(w.schemaBrowser().lstColumns().count(), answered);
        QVERIFY(w.widgets().ProgressBar1->isHidden());
        QVERIFY(!w.schemaBrowser().schemaBuildRunning());
        QVERIFY(w.widgets().sBtnRefresh->isEnabled());
        // The grid emptied with the connection; its count went with it.
        QCOMPARE(f->database->DSGeneral.rowCount(), 0);
        QCOMPARE(f->recordLabel(), QString());

        f->user.clear();
        // Stands in for the user at the connection dialog: fills in the four fields, presses
        // Connect and hands back the dialog's result. The cast is unchecked, so no other dialog
        // may open while this handler is set.
        f->user.onModal = [&](QDialog& dialog) {
            auto& d = static_cast<TFrmConnection&>(dialog);
            d.EditUser()->setText(many.server().user);
            d.EditPassword()->setText(many.server().password);
            d.EditDatabase()->setText(many.name());
            d.EditHost()->setText(many.server().host);
            d.BtnConnect()->click();
            return d.result();
        };
        QTemporaryDir home;
        // libpq looks for its password file where PGPASSFILE points. The old value is kept and the
        // variable names a file in a fresh temporary folder while the dialog connects, so the
        // user's own file plays no part.
        const QByteArray passFile = qgetenv("PGPASSFILE");
        qputenv("PGPASSFILE", QFile::encodeName(home.filePath(QStringLiteral("pgpass"))));
        w.connection().mnuNewConnectionClick();
        qputenv("PGPASSFILE", passFile);
        f->user.onModal = nullptr;
        QCOMPARE(f->user.messages(), QStringList{"Success!"});
        QVERIFY(c.connected());
        // No refresh is asked for after the dialog: connecting rebuilds the tree by itself. Table
        // t039 has its column, and the function has the result type that the lost session could
        // not give.
        QCOMPARE(Children(Group(w, "Tables")->child(39)), QStringList{"id ->integer(32)"});
        QCOMPARE(Children(Group(w, "Functions")->child(0)), QStringList{"Returns: integer"});
        c.close();
    }

    void refreshWithoutConnection()
    {
        refresh();
        f->database->DBConnection.close();
        // The first refresh builds a tree and this one finds no connection. It may show its box
        // but must leave the old tree standing, hence the eight roots.
        refresh();
        QCOMPARE(f->user.messages(), QStringList{"There is no connection..."});
        QCOMPARE(f->window->widgets().treeInfo->topLevelItemCount(), 8);
    }

    void emptyDatabaseShowsEightRootNodes()
    {
        TestDatabase empty(QStringLiteral("emptytree"));
        f->database->DBConnection.close();
        f->connectTo(empty);
        refresh();
        QCOMPARE(f->window->widgets().treeInfo->topLevelItemCount(), 8);
        // Starts at 1 because root 0 is the connection's own node and not a group.
        for (int i = 1; i < 8; ++i)
            QCOMPARE(f->window->widgets().treeInfo->topLevelItem(i)->childCount(), 0);
        QCOMPARE(f->window->schemaBrowser().ObjectCount(), 0);
        f->database->DBConnection.close();
    }

    // The sample database: the tree lists exactly what its catalogs hold.
    void sampleDatabase()
    {
        const QString folder = qEnvironmentVariable("TOVALIN_TESTDATA") + QStringLiteral("/pagila");
        // Missing sample files fail the case and do not skip it. With the variable unset the path
        // becomes "/pagila", which ends here as well.
        if (!QFile::exists(folder + QStringLiteral("/pagila-schema.sql")))
            QFAIL(qPrintable(QStringLiteral("the sample database is not at ") + folder));
        TestDatabase pagila(QStringLiteral("pagila"));
        for (const char* file : {"pagila-schema.sql", "pagila-data.sql"}) {
            QProcess psql;
            // Only the database name is passed, so host, user and password come from psql's
            // environment. Without ON_ERROR_STOP psql carries on after a failing statement and
            // still exits with 0, and the check of the exit code would miss it. The schema file
            // has to go before the data.
            psql.start(QStringLiteral("psql"), {"-q", "-v", "ON_ERROR_STOP=1", "-d", pagila.name(), "-f",
                                                folder + QLatin1Char('/') + QLatin1String(file)});
            QVERIFY(psql.waitForFinished(300000));
            QVERIFY2(psql.exitCode() == 0, psql.readAllStandardError().constData());
        }
        f->database->DBConnection.close();
        f->connectTo(pagila);
        QElapsedTimer timer;
        timer.start();
        refresh();
        qInfo("refresh of the sample database: %lld ms", qlonglong(timer.elapsed()));
        TfrmMain& w = *f->window;
        // Compared unsorted: the query orders by relname, and the tree has to list the tables in
        // the same order. Kind 'p' is a partitioned table; its partitions are ordinary tables of
        // kind 'r' and are listed too.
        QCOMPARE(
            Children(Group(w, "Tables")),
            pagila.column(
                "SELECT c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                "WHERE c.relkind IN ('r', 'p') AND n.nspname NOT IN ('pg_catalog', 'information_schema') "
                "ORDER BY c.relname"));
        QCOMPARE(Sorted(Children(Group(w, "Views"))),
                 Sorted(pagila.column(
                     "SELECT table_name FROM information_schema.views WHERE table_schema = 'public'")));
        QCOMPARE(Sorted(Children(Group(w, "Functions"))),
                 Sorted(pagila.column(
                     "SELECT proname FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace "
                     "WHERE nspname = 'public'")));
        // Triggers that the server makes itself, such as those behind foreign keys, are marked
        // internal and do not belong in the tree.
        QCOMPARE(Sorted(Children(Group(w, "Triggers"))),
                 Sorted(pagila.column("SELECT tgname FROM pg_trigger WHERE NOT tgisinternal")));
        QCOMPARE(Sorted(Children(Group(w, "Sequences"))),
                 Sorted(pagila.column("SELECT sequence_name FROM information_schema.sequences")));
        QCOMPARE(Group(w, "Domains")->childCount(),
                 pagila
                     .column("SELECT 1 FROM pg_type t JOIN pg_namespace n ON n.oid = t.typnamespace "
                             "WHERE t.typtype = 'd' AND n.nspname = 'public'")
                     .size());
        // Every table of "public" shows its columns in column order.
        QTreeWidgetItem* actor = Group(w, "Tables")->child(0);
        QCOMPARE(actor->text(0), QStringLiteral("actor"));
        QCOMPARE(Children(actor).first(), QStringLiteral("actor_id ->integer(32)"));
        // information_schema.columns also holds the columns of views; the join with pg_class keeps
        // those of tables and partitioned tables in "public", which are the ones the tree loads.
        QCOMPARE(w.schemaBrowser().lstColumns().count(),
                 pagila
                     .column("SELECT 1 FROM information_schema.columns c JOIN pg_class r ON "
                             "r.relname = c.table_name AND r.relkind IN ('r', 'p') JOIN pg_namespace n ON "
                             "n.oid = r.relnamespace AND n.nspname = 'public' WHERE "
                             "c.table_schema = 'public'")
                     .size());
        f->database->DBConnection.close();
    }
};

// The moc output is included below because the class with Q_OBJECT is defined in this source file
// and not in a header, and the generated code needs its full definition.
TOVALIN_WINDOW_TEST_MAIN(SchemaTreeTest)
#include "tst_schema_tree.moc"
