// The standing table of hostile names: quotes, backslashes, ";", "%", "$(...)", backticks, a line break,
// 63 bytes, non-ASCII, and a name built to break out of its literal. Each names a table and its column,
// a composite type and its attribute, a domain, a sequence, a view, a trigger and a function, and goes
// through every catalog query and statement it reaches (the refresh, the column listings of completion,
// the tree's menus: definitions, scripts, view data, truncate and drop), under both settings of
// standard_conforming_strings. The server log (log_statement = all, on a cluster of the test's own) must
// show nothing but the texts the program meant to send, and a canary table stays empty.
#include "WindowFixture.h"

#include "db/SqlLiteral.h"
#include "schema/CatalogQueries.h"
#include "schema/CatalogRunner.h"
#include "schema/ColumnCache.h"
#include "schema/ui/SchemaNodes.h"
#include "scripting/ObjectStatements.h"
#include "scripting/SqlNames.h"
#include "scripting/ui/DefinitionViewers.h"
#include "scripting/ui/ObjectMaintenance.h"
#include "scripting/ui/TableScripts.h"
#include "support/PrivateCluster.h"

#include <QDir>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTreeWidget>

namespace {

QTreeWidgetItem* Child(QTreeWidgetItem* parent, const QString& text)
{
    for (int i = 0; parent && i < parent->childCount(); ++i)
        if (parent->child(i)->text(0) == text)
            return parent->child(i);
    return nullptr;
}

QStringList Children(QTreeWidgetItem* node)
{
    QStringList texts;
    for (int i = 0; node && i < node->childCount(); ++i)
        texts.append(node->child(i)->text(0));
    return texts;
}

// The statements one backend sent, as the server logged them: "statement: " (the simple protocol) or
// "execute <unnamed>: " (the extended one), continuation lines joined back with their line breaks.
QStringList LoggedStatements(const QByteArray& log, int pid, QStringList& errors)
{
    QStringList statements;
    const QString prefix = QStringLiteral("@@%1@@").arg(pid);
    QString* open = nullptr;
    for (const QString& line : QString::fromUtf8(log).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1Char('\t'))) {
            if (open)
                *open += QLatin1Char('\n') + line.mid(1);
            continue;
        }
        open = nullptr;
        if (!line.startsWith(prefix))
            continue;
        const QString entry = line.mid(prefix.size());
        static const QRegularExpression statement(QStringLiteral("^LOG:  (statement|execute <unnamed>): "));
        const QRegularExpressionMatch match = statement.match(entry);
        if (match.hasMatch()) {
            statements.append(entry.mid(match.capturedLength()));
            open = &statements.last();
        } else if (entry.startsWith(QLatin1String("ERROR:"))) {
            errors.append(entry);
        }
    }
    return statements;
}

} // namespace

class HostileNamesTest final : public QObject {
    Q_OBJECT
    std::unique_ptr<PrivateCluster> cluster;
    QTemporaryDir work; // the tools' scripts and output files go to the working folder
    QString previousFolder;

private Q_SLOTS:
    void initTestCase()
    {
        previousFolder = QDir::currentPath();
        QVERIFY(QDir::setCurrent(work.path()));
        cluster = std::make_unique<PrivateCluster>(
            QStringLiteral("-c log_statement=all -c log_line_prefix=@@%p@@"));
    }
    void cleanupTestCase()
    {
        cluster.reset();
        QDir::setCurrent(previousFolder);
    }

    void hostileName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("standard"); // standard_conforming_strings
        const QString names[][2] = {
            {"apostrophe", "O'Hara"},
            {"double quotes", "say \"hi\""},
            {"backslash", "back\\slash"},
            {"breaking out of its literal", "x\\'; insert into canary values (2); --"},
            {"semicolon", "semi;colon"},
            {"LIKE wildcards", "per%cent_"},
            {"command substitution", "$(touch /tmp/tovalin-pwned)"},
            {"backticks", "`id`"},
            {"line break", "line\nbreak"},
            {"63 bytes", QString(63, QLatin1Char('n'))},
            {"63 bytes of two-byte letters", QString(31, QChar(0xE9)) + QLatin1Char('x')},
            {"non-ASCII", QStringLiteral("Grüße 表 😀")},
        };
        for (const auto& name : names)
            for (const bool standard : {true, false})
                QTest::addRow("%s, standard_conforming_strings %s", qPrintable(name[0]),
                              standard ? "on" : "off")
                    << name[1] << standard;
    }
    void hostileName()
    {
        QFETCH(QString, name);
        QFETCH(bool, standard);
        QVERIFY(name.toUtf8().size() <= 63);
        const ClusterScope scope(*cluster);
        TestDatabase db(QStringLiteral("hostile"));
        const QString id = QuotedIdentifier(name);
        // Types are looked up by name alone: the type attributes query finds the row types of the table
        // and the view as well, and the types query leaves out every type named like a domain. The type
        // and the domain get a letter more (or instead of the last one).
        auto variant = [&](QChar letter) {
            return (name.toUtf8().size() < 63 ? name : name.chopped(1)) + letter;
        };
        const QString type = variant(QLatin1Char('t')), domain = variant(QLatin1Char('d'));
        db.exec(QStringLiteral("CREATE TABLE canary(n int);"
                               "CREATE TABLE public.%1 (%1 int); INSERT INTO public.%1 VALUES (1);"
                               "CREATE SCHEMA typ; CREATE TYPE typ.%3 AS (%1 int);"
                               "CREATE SCHEMA dom; CREATE DOMAIN dom.%2 AS integer CHECK (VALUE > 0);"
                               "CREATE SCHEMA seq; CREATE SEQUENCE seq.%1;"
                               "CREATE SCHEMA vw; CREATE VIEW vw.%1 AS SELECT 1 AS one;"
                               "CREATE FUNCTION public.%1() RETURNS integer LANGUAGE sql AS 'select 1';"
                               "CREATE FUNCTION public.touch() RETURNS trigger LANGUAGE plpgsql AS "
                               "$$BEGIN RETURN NEW; END$$;"
                               "CREATE TRIGGER %1 BEFORE INSERT ON public.%1 FOR EACH ROW EXECUTE FUNCTION "
                               "public.touch();")
                    .arg(id, QuotedIdentifier(domain), QuotedIdentifier(type)));
        db.exec(QStringLiteral("ALTER DATABASE %1 SET search_path = public, vw, dom, seq, typ")
                    .arg(QuotedIdentifier(db.name())));
        if (!standard)
            db.exec(QStringLiteral("ALTER DATABASE %1 SET standard_conforming_strings = off")
                        .arg(QuotedIdentifier(db.name())));

        WindowFixture f;
        f.connectTo(db);
        PgConnection& c = f.database->DBConnection;
        const QuoteStyle style = standard ? QuoteStyle::Standard : QuoteStyle::BackslashEscapes;
        QCOMPARE(c.quoteStyle(), style);
        const int pid = PQbackendPID(c.handle());

        // The refresh: every list and every lookup finds the name, and nothing fails.
        f.window->schemaBrowser().sBtnRefreshClick();
        QCOMPARE(f.user.messages(), QStringList{});
        TfrmMain& w = *f.window;
        const QString column = name + QStringLiteral(" ->integer(32)");
        QCOMPARE(Children(Child(Group(w, "Tables"), name)), QStringList{column});
        QCOMPARE(Children(Child(Group(w, "Types"), type)), QStringList{name + QStringLiteral(" ->int4")});
        QVERIFY(Child(Group(w, "Domains"), domain + QStringLiteral(" ->integer(32)")));
        QVERIFY(Child(Group(w, "Sequences"), name));
        QVERIFY(Child(Group(w, "Views"), name));
        QVERIFY(Child(Group(w, "Triggers"), name));
        QTreeWidgetItem* function = Child(Group(w, "Functions"), name);
        QVERIFY(function);
        QCOMPARE(Children(function), QStringList{"Returns: integer"});

        // The column listings of completion, by a literal and by a parameter.
        // Every relation of the name counts: the table, the view and the sequence, ordered by the bytes
        // (the cluster's collation is C).
        QStringList columns{name, "one", "last_value", "log_cnt", "is_called"};
        std::sort(columns.begin(), columns.end(),
                  [](const QString& a, const QString& b) { return a.toUtf8() < b.toUtf8(); });
        // A name with a non-ASCII letter matches itself in both listings (upper() in one collation).
        QCOMPARE(c.columnNames(name), columns);
        QCOMPARE(ColumnCache(c).columnNamesOfEach({name}), std::vector<QStringList>{columns});

        // The tree's menus, on the nodes of the name: the definitions, a script, view data, truncate and
        // drop reach exactly the object named.
        auto select = [&](QTreeWidgetItem* node) {
            QVERIFY(node);
            w.widgets().treeInfo->setCurrentItem(node);
        };
        f.user.clear();
        const quint32 oid = function->data(0, kNodeOidRole).toUInt();
        select(function);
        w.definitionViewers().MenuItem7Click();
        select(Child(Group(w, "Domains"), domain + QStringLiteral(" ->integer(32)")));
        w.definitionViewers().mnuDomainConstraintClick();
        QTreeWidgetItem* table = Child(Group(w, "Tables"), name);
        select(table);
        w.tableScripts().mnuSelectScriptClick();
        QVERIFY(w.widgets().MemoSQL->text().contains(ScriptIdentifier(name)));
        // The definition through pg_dump: the name on a command line, through a script.
        w.tools().mnuTblFullDDLClick();
        QCOMPARE(f.user.messages(), QStringList{});
        QVERIFY2(w.widgets().MemoSQL->text().contains(QStringLiteral("CREATE TABLE public.")),
                 qPrintable(w.widgets().MemoSQL->text()));
        w.objectMaintenance().mnuViewDataClick();
        QCOMPARE(f.recordLabel(), QStringLiteral(" Records: 1"));
        w.objectMaintenance().mnuTruncateTblClick();
        select(Child(Group(w, "Views"), name));
        w.objectMaintenance().mnuDropViewClick();
        select(table);
        w.objectMaintenance().mnuDropTableClick();
        w.workbench().sbtnApplyClick();
        QCOMPARE(f.user.messages().size(), 4); // the three commands' outcomes and the commit
        QCOMPARE(f.user.messages().last(), QStringLiteral("Commit, changes are saved"));
        QCOMPARE(
            db.value(QStringLiteral("SELECT count(*) FROM pg_class WHERE relname = %1 AND relnamespace IN "
                                    "('public'::regnamespace, 'vw'::regnamespace)")
                         .arg(QuotedLiteral(name))),
            QStringLiteral("0"));
        QCOMPARE(db.value(QStringLiteral("SELECT count(*) FROM canary")), QStringLiteral("0"));
        c.close();

        // The log: the texts the program built, and nothing else.
        QSet<QString> meant{
            QStringLiteral("BEGIN"),
            QStringLiteral("COMMIT"),
            QStringLiteral("ROLLBACK"),
            QStringLiteral("SAVEPOINT tovalin_lookup"),
            QStringLiteral("RELEASE SAVEPOINT tovalin_lookup"),
            QStringLiteral("ROLLBACK TO SAVEPOINT tovalin_lookup"),
            DomainsQuery(),
            SequencesQuery(),
            TypesQuery(),
            ViewsWithSchemaQuery(),
            TriggersQuery(),
            SchemaFunctionsWithOidQuery(QStringLiteral("public"), style),
            TableColumnsQuery(QStringLiteral("public"), name, style),
            TableColumnsQuery(QStringLiteral("public"), QStringLiteral("canary"), style),
            TypeAttributesQuery(type, style),
            FunctionDefinitionQuery(oid),
            DomainConstraintQuery(domain, style),
            ColumnNamesQuery(QStringLiteral("public"), name, style),
            ObjectCommandFor(ObjectAction::ViewData, QStringLiteral("public"), name).statement,
            ObjectCommandFor(ObjectAction::TruncateTable, QStringLiteral("public"), name).statement,
            ObjectCommandFor(ObjectAction::DropView, QStringLiteral("vw"), name).statement,
            ObjectCommandFor(ObjectAction::DropTable, QStringLiteral("public"), name).statement};
        for (int i = 0; i < Group(w, "Functions")->childCount(); ++i)
            meant.insert(
                FunctionResultQuery(Group(w, "Functions")->child(i)->data(0, kNodeOidRole).toUInt()));
        QStringList errors;
        const QStringList logged = LoggedStatements(cluster->log(), pid, errors);
        QVERIFY(logged.size() > 20);
        QCOMPARE(errors, QStringList{});
        for (const QString& statement : logged) {
            // The listings of the database layer: one without names, one with the name as a literal,
            // the completion's columns with the names as a parameter (logged apart from the text).
            const bool listing =
                statement.startsWith(
                    QLatin1String("SELECT c.relname, n.nspname FROM pg_catalog.pg_class c ")) ||
                (statement.startsWith(QLatin1String("SELECT a.attname FROM pg_catalog.pg_attribute a ")) &&
                 statement.contains(QStringLiteral("upper(%1)").arg(QuotedLiteral(name, style)))) ||
                statement.startsWith(QLatin1String("SELECT t.name, a.attname FROM unnest($1::text[]) ")) ||
                statement.startsWith(
                    QLatin1String("SELECT upper(c.relname::text COLLATE \"default\"), a.attname, NULL FROM "
                                  "pg_catalog.pg_attribute a "));
            QVERIFY2(meant.contains(statement) || listing,
                     qPrintable(QStringLiteral("unexpected: ") + statement));
        }
    }
};

TOVALIN_WINDOW_TEST_MAIN(HostileNamesTest)
#include "tst_hostile_names.moc"
