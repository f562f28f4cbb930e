/*
 * Checks the SQL texts of the catalog lookups as plain strings, with no server: what the builders
 * return must equal the expected text character for character. The expected side is put together
 * from fixed pieces and literals quoted by hand, so a mistake in the quoting functions cannot hide
 * in both sides of a comparison. One pair of slots checks the quoting of names by itself, the
 * other the finished texts that contain such names. The builders run while the rows are set up;
 * the test slot then compares two finished strings.
 */
#include "schema/CatalogQueries.h"

#include <QStringView>
#include <QTest>

#include <initializer_list>

using namespace Qt::StringLiterals;

namespace {

// The catalog texts exactly as the server must receive them, blank runs included.
constexpr QStringView kDomains =
    u"SELECT domain_name, data_type, character_maximum_length, numeric_precision, numeric_scale "
    u"FROM information_schema.domains WHERE domain_name NOT IN('cardinal_number', 'yes_or_no', "
    u"'sql_identifier', 'character_data', 'time_stamp')";
constexpr QStringView kSequences = u"SELECT sequence_name FROM information_schema.sequences";
// The head stops right before a quoted literal and the middle and tail start right after one. They
// carry their own blanks, since Text joins the pieces without a separator: public and orders give
// c.table_schema = 'public' AND c.table_name = 'orders' ORDER BY.
constexpr QStringView kTableColumnsHead =
    u"SELECT c.column_name, c.data_type, c.character_maximum_length, c.numeric_precision, "
    u"c.numeric_scale FROM information_schema.columns c WHERE c.table_schema = ";
constexpr QStringView kTableColumnsMiddle = u" AND c.table_name = ";
constexpr QStringView kTableColumnsTail = u" ORDER BY c.ordinal_position";
// Row types have a typrelid; the relkind test lets through those of standalone composite types and
// so keeps out tables and views. The typarray test drops array types, and the last condition drops
// domains by bare name, whatever the schema.
constexpr QStringView kTypes =
    u"SELECT n.nspname as schema, t.typname as type FROM pg_type t LEFT JOIN   "
    u"pg_catalog.pg_namespace n ON n.oid = t.typnamespace WHERE (t.typrelid = 0 OR (SELECT "
    u"c.relkind = 'c' FROM pg_catalog.pg_class c WHERE c.oid = t.typrelid)) AND     NOT "
    u"EXISTS(SELECT 1 FROM pg_catalog.pg_type el WHERE el.oid = t.typelem AND el.typarray = "
    u"t.oid) AND     n.nspname NOT IN ('pg_catalog', 'information_schema') AND t.typname NOT "
    u"IN(SELECT domain_name FROM information_schema.domains)";
// The attributes hang on the pg_class row whose reltype is the type, so a type without such a row,
// an enum for instance, yields nothing. The type name ends the text, hence no tail piece.
constexpr QStringView kTypeAttributesHead =
    u"SELECT t.typname, attname, a.typname FROM pg_type t join pg_class on (reltype = t.oid) "
    u"join pg_attribute on (attrelid = pg_class.oid) join pg_type a on (atttypid = a.oid) WHERE "
    u"t.typname = ";
constexpr QStringView kTriggers =
    u"SELECT tgname AS trigger_name FROM pg_trigger WHERE tgname !~ '^pg_' AND tgname !~ '^RI_'";
constexpr QStringView kColumnNamesInSchemaHead =
    u"SELECT column_name FROM information_schema.columns WHERE table_schema = ";
constexpr QStringView kColumnNamesInSchemaMiddle = u" AND table_name = ";
constexpr QStringView kColumnNamesInSchemaTail = u" ORDER BY ordinal_position";
// The oid comes along because overloads share a proname; the two lookups below take it to reach
// one exact function.
constexpr QStringView kSchemaFunctionsWithOidHead =
    u"SELECT proname, p.oid FROM pg_catalog.pg_namespace n JOIN  pg_catalog.pg_proc p ON pronamespace "
    u"= n.oid WHERE nspname = ";
constexpr QStringView kFunctionResultByOidHead =
    u"SELECT pg_get_function_result FROM pg_get_function_result(";
constexpr QStringView kFunctionDefinitionByOidHead = u"SELECT pg_get_functiondef(";
constexpr QStringView kByOidTail = u")";
// No row compares this text as it stands: texts_data first replaces its SELECT consrc part and
// keeps the rest.
constexpr QStringView kDomainConstraintHead = u"SELECT consrc FROM pg_constraint WHERE conname LIKE ";

QString Text(std::initializer_list<QStringView> pieces)
{
    QString text;
    for (const QStringView piece : pieces)
        text.append(piece);
    return text;
}

} // namespace

class TestCatalogQueries final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void quoting_data();
    void quoting();
    void texts_data();
    void texts();
};

void TestCatalogQueries::quoting_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("literal");
    QTest::addColumn<QString>("identifier");
    QTest::addColumn<QString>("backslashLiteral"); // for a session that reads backslashes as escapes

    QTest::newRow("plain") << u"orders"_s << u"'orders'"_s << u"\"orders\""_s << u"'orders'"_s;
    // A null QString still gives a pair of quotes, so a condition built from it stays valid SQL
    // and compares with the empty string.
    QTest::newRow("empty") << QString() << u"''"_s << u"\"\""_s << u"''"_s;
    QTest::newRow("inner single quote") << u"O'Hara"_s << u"'O''Hara'"_s << u"\"O'Hara\""_s << u"'O''Hara'"_s;
    // Each form doubles its own delimiter alone: the double quote of a"b stays single in the
    // literal and is doubled in the identifier.
    QTest::newRow("inner double quote") << u"a\"b"_s << u"'a\"b'"_s << u"\"a\"\"b\""_s << u"'a\"b'"_s;
    QTest::newRow("only quotes") << u"''"_s << u"''''''"_s << u"\"''\""_s << u"''''''"_s;
    QTest::newRow("quotes at both ends") << u"\"x'"_s << u"'\"x'''"_s << u"\"\"\"x'\""_s << u"'\"x'''"_s;
    // Nothing but the quote character (and, for the escaping reading, the backslash) is touched: no
    // trimming, case folding or other escaping.
    QTest::newRow("blanks, case, backslash") << uR"( Mixed\Case )"_s << uR"(' Mixed\Case ')"_s
                                             << uR"(" Mixed\Case ")"_s << uR"(' Mixed\\Case ')"_s;
    // Left single, the backslash would swallow the first of the doubled quotes and the second would end
    // the literal.
    QTest::newRow("backslash before quote")
        << uR"(x\'; --)"_s << uR"('x\''; --')"_s << uR"("x\'; --")"_s << uR"('x\\''; --')"_s;
    // The backslash stands right before the closing quote. Under the escaping reading a single one
    // would make that quote part of the text and leave the literal open, so it must be doubled.
    QTest::newRow("trailing backslash") << uR"(a\)"_s << uR"('a\')"_s << uR"("a\")"_s << uR"('a\\')"_s;
    QTest::newRow("non-latin") << u"Größe_表"_s << u"'Größe_表'"_s << u"\"Größe_表\""_s << u"'Größe_表'"_s;
}

void TestCatalogQueries::quoting()
{
    QFETCH(QString, name);
    QFETCH(QString, literal);
    QFETCH(QString, identifier);
    QFETCH(QString, backslashLiteral);
    // The call without a style must give the same as Standard, which pins the default argument;
    // callers that leave the style out depend on it.
    QCOMPARE(QuotedLiteral(name), literal);
    QCOMPARE(QuotedLiteral(name, QuoteStyle::Standard), literal);
    QCOMPARE(QuotedLiteral(name, QuoteStyle::BackslashEscapes), backslashLiteral);
    QCOMPARE(QuotedIdentifier(name), identifier);
}

void TestCatalogQueries::texts_data()
{
    QTest::addColumn<QString>("built");
    QTest::addColumn<QString>("expected");

    QTest::newRow("domains") << DomainsQuery() << kDomains.toString();
    QTest::newRow("sequences") << SequencesQuery() << kSequences.toString();
    QTest::newRow("types") << TypesQuery() << kTypes.toString();
    QTest::newRow("views with schema")
        << ViewsWithSchemaQuery()
        << u"select table_name, table_schema from INFORMATION_SCHEMA.views WHERE table_schema = ANY "
           u"(current_schemas(false))"_s;
    QTest::newRow("triggers") << TriggersQuery() << kTriggers.toString();

    QTest::newRow("table columns") << TableColumnsQuery(u"public"_s, u"orders"_s)
                                   << Text({kTableColumnsHead, u"'public'", kTableColumnsMiddle, u"'orders'",
                                            kTableColumnsTail});
    // Schema and table must not trade places, and each is quoted on its own.
    QTest::newRow("table columns quotes")
        << TableColumnsQuery(u"it's"_s, u"O'Hara"_s)
        << Text({kTableColumnsHead, u"'it''s'", kTableColumnsMiddle, u"'O''Hara'", kTableColumnsTail});
    // Null names leave both conditions in place with empty literals; dropping a condition would
    // widen the lookup to other tables.
    QTest::newRow("table columns empty")
        << TableColumnsQuery(QString(), QString())
        << Text({kTableColumnsHead, u"''", kTableColumnsMiddle, u"''", kTableColumnsTail});

    QTest::newRow("type attributes") << TypeAttributesQuery(u"address"_s)
                                     << Text({kTypeAttributesHead, u"'address'"});
    QTest::newRow("type attributes quote")
        << TypeAttributesQuery(u"a'b"_s) << Text({kTypeAttributesHead, u"'a''b'"});

    QTest::newRow("column names in schema")
        << ColumnNamesQuery(u"public"_s, u"film"_s)
        << Text({kColumnNamesInSchemaHead, u"'public'", kColumnNamesInSchemaMiddle, u"'film'",
                 kColumnNamesInSchemaTail});
    QTest::newRow("column names in schema quotes")
        << ColumnNamesQuery(u"it's"_s, u"O'Hara"_s)
        << Text({kColumnNamesInSchemaHead, u"'it''s'", kColumnNamesInSchemaMiddle, u"'O''Hara'",
                 kColumnNamesInSchemaTail});

    QTest::newRow("schema functions with oid")
        << SchemaFunctionsWithOidQuery(u"public"_s) << Text({kSchemaFunctionsWithOidHead, u"'public'"});
    // Oids are unsigned: the largest one must not turn negative.
    QTest::newRow("function result by oid")
        << FunctionResultQuery(16385u) << Text({kFunctionResultByOidHead, u"16385", kByOidTail});
    // 4294967295 is 2^32 - 1; passed through a signed 32-bit integer it would be printed as -1.
    QTest::newRow("function result by largest oid")
        << FunctionResultQuery(4294967295u) << Text({kFunctionResultByOidHead, u"4294967295", kByOidTail});
    QTest::newRow("function definition by oid")
        << FunctionDefinitionQuery(0u) << Text({kFunctionDefinitionByOidHead, u"0", kByOidTail});

    // The quote style reaches every literal of a text, both of a two-name text included.
    QTest::newRow("table columns backslashes")
        << TableColumnsQuery(uR"(s\)"_s, uR"(t\')"_s, QuoteStyle::BackslashEscapes)
        << Text({kTableColumnsHead, uR"('s\\')", kTableColumnsMiddle, uR"('t\\''')", kTableColumnsTail});
    // Both names end in a backslash. Left single, the one in the schema would escape its closing
    // quote, and the literal would run on into the condition on the table name.
    QTest::newRow("column names in schema backslashes")
        << ColumnNamesQuery(uR"(s\)"_s, uR"(t\)"_s, QuoteStyle::BackslashEscapes)
        << Text({kColumnNamesInSchemaHead, uR"('s\\')", kColumnNamesInSchemaMiddle, uR"('t\\')",
                 kColumnNamesInSchemaTail});

    // consrc left pg_constraint in PostgreSQL 12; only the column read changes, the prefix match stays.
    const QString constraintHead =
        kDomainConstraintHead.toString().replace(u"SELECT consrc "_s, u"SELECT pg_get_constraintdef(oid) "_s);
    // The percent sign goes inside the literal, after the name: d becomes 'd%', which matches any
    // constraint name beginning with d.
    QTest::newRow("domain constraint") << DomainConstraintQuery(u"d"_s) << Text({constraintHead, u"'d%'"});
    // Wildcards in the name itself are not escaped: the underscore of a_b% still matches any one
    // character, so a constraint called axb_check would match this pattern as well.
    QTest::newRow("domain constraint wildcards kept")
        << DomainConstraintQuery(u"a_b%"_s) << Text({constraintHead, u"'a_b%%'"});
    QTest::newRow("domain constraint quote")
        << DomainConstraintQuery(u"O'Hara"_s) << Text({constraintHead, u"'O''Hara%'"});
    // An empty name leaves the bare pattern '%', which matches the name of every constraint.
    QTest::newRow("domain constraint empty")
        << DomainConstraintQuery(QString()) << Text({constraintHead, u"'%'"});
}

void TestCatalogQueries::texts()
{
    QFETCH(QString, built);
    QFETCH(QString, expected);
    QCOMPARE(built, expected);
}

QTEST_GUILESS_MAIN(TestCatalogQueries)
#include "tst_catalog_queries.moc"
