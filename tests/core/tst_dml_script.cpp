// The table scripts as text: how names and markers are written and the exact layout of each script.
#include "scripting/DmlScript.h"
#include "scripting/SqlNames.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Compares what the script writers return with fixed strings, so no database takes part. Qt Test
// runs a slot ending in _data first and then its partner once per row; the partner fetches the
// values by column name, so the names must match on both sides. The cases go from a single name,
// through a table name and a parameter marker, to whole scripts that combine written names and
// markers. Line ends, indents and trailing blanks are compared too, so a change to the layout
// means a change to the rows.
class TestDmlScript final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void scriptIdentifier_data();
    void scriptIdentifier();
    void scriptTableName_data();
    void scriptTableName();
    void parameterMarker_data();
    void parameterMarker();
    void scripts_data();
    void scripts();
    void noColumns();
};

// A name stays bare only if it reads back unchanged without quotes: lowercase ASCII letters,
// digits, "_" and "$", a letter or "_" first, and no keyword of the kinds that need quoting.
void TestDmlScript::scriptIdentifier_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("written");

    QTest::newRow("plain") << u"id"_s << u"id"_s;
    QTest::newRow("underscore, digit, dollar") << u"_a1$b"_s << u"_a1$b"_s;
    QTest::newRow("unreserved keyword") << u"name"_s << u"name"_s;
    // Being a keyword is not enough to be quoted: between and name stay bare, while select and
    // left do not.
    QTest::newRow("keyword that cannot name a type") << u"between"_s << u"between"_s;
    QTest::newRow("reserved keyword") << u"select"_s << u"\"select\""_s;
    QTest::newRow("keyword that may name a function") << u"left"_s << u"\"left\""_s;
    // The two ends of the keyword list, where a search with a wrong bound would miss a word and
    // leave it bare.
    QTest::newRow("first keyword") << u"all"_s << u"\"all\""_s;
    QTest::newRow("last keyword") << u"with"_s << u"\"with\""_s;
    // Keywords must match as whole words; selected merely starts with one.
    QTest::newRow("keyword as a prefix") << u"selected"_s << u"selected"_s;
    // Quotes are needed here for the capitals, as the server folds a bare name to lowercase.
    QTest::newRow("keyword in capitals") << u"SELECT"_s << u"\"SELECT\""_s;
    QTest::newRow("apostrophe") << u"O'Hara"_s << u"\"O'Hara\""_s;
    QTest::newRow("capitals") << u"MixedCase"_s << u"\"MixedCase\""_s;
    QTest::newRow("blank") << u"with blank"_s << u"\"with blank\""_s;
    QTest::newRow("leading digit") << u"1st"_s << u"\"1st\""_s;
    QTest::newRow("leading dollar") << u"$x"_s << u"\"$x\""_s;
    // A double quote inside the name is doubled: a"b has one, so the result has two inside and one
    // at each end.
    QTest::newRow("double quote") << u"a\"b"_s << u"\"a\"\"b\""_s;
    // The doubled quote keeps the identifier open, so the semicolon and the dashes stay part of
    // the name.
    QTest::newRow("crafted") << u"x\"; DROP TABLE victim; --"_s << u"\"x\"\"; DROP TABLE victim; --\""_s;
    QTest::newRow("line break") << u"a\r\nb"_s << u"\"a\r\nb\""_s;
    QTest::newRow("non-ASCII letter") << u"größe"_s << u"\"größe\""_s;
    // An empty name still gives a pair of quotes rather than nothing, so its place in a script is
    // not silently lost.
    QTest::newRow("empty") << QString() << u"\"\""_s;
}

void TestDmlScript::scriptIdentifier()
{
    QFETCH(QString, name);
    QFETCH(QString, written);
    QCOMPARE(ScriptIdentifier(name), written);
}

// Each part is written by the identifier rules on its own, and the schema is left out when it is
// public.
void TestDmlScript::scriptTableName_data()
{
    QTest::addColumn<QString>("schema");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("written");

    QTest::newRow("public") << u"public"_s << u"items"_s << u"items"_s;
    QTest::newRow("public, quoted name") << u"public"_s << u"MixedCase"_s << u"\"MixedCase\""_s;
    QTest::newRow("other schema") << u"sales"_s << u"items"_s << u"sales.items"_s;
    QTest::newRow("both quoted") << u"Sales"_s << u"user"_s << u"\"Sales\".\"user\""_s;
    // The comparison with public is case-sensitive: Public is another schema, so it is kept, and
    // quoted for its capital.
    QTest::newRow("only the exact public") << u"Public"_s << u"items"_s << u"\"Public\".items"_s;
    // Quoting each part before joining keeps the dot in a.b apart from the dot between schema and
    // table.
    QTest::newRow("dot inside a name") << u"a.b"_s << u"c"_s << u"\"a.b\".c"_s;
}

void TestDmlScript::scriptTableName()
{
    QFETCH(QString, schema);
    QFETCH(QString, name);
    QFETCH(QString, written);
    QCOMPARE(ScriptTableName(schema, name), written);
}

// A marker is a colon and the raw column name, with whatever is not an ASCII letter, digit or "_"
// turned into "_". Different columns can therefore get the same marker: "a b" and "a:b" would both
// give :a_b.
void TestDmlScript::parameterMarker_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("marker");

    QTest::newRow("plain") << u"price"_s << u":price"_s;
    QTest::newRow("capitals and digits kept") << u"MixedCase_2"_s << u":MixedCase_2"_s;
    // Unlike an identifier, a marker may start with a digit, since the colon comes first.
    QTest::newRow("leading digit kept") << u"1st"_s << u":1st"_s;
    QTest::newRow("blank") << u"with blank"_s << u":with_blank"_s;
    QTest::newRow("dollar") << u"$x"_s << u":_x"_s;
    // Each character is replaced separately: the quote, semicolon and blank after x give three
    // underscores, and the semicolon, blank and two dashes at the end give four.
    QTest::newRow("crafted") << u"x\"; DROP TABLE victim; --"_s << u":x___DROP_TABLE_victim____"_s;
    QTest::newRow("line break") << u"a\r\nb"_s << u":a__b"_s;
    QTest::newRow("colon") << u"a:b"_s << u":a_b"_s;
    QTest::newRow("non-ASCII letters") << u"größe"_s << u":gr__e"_s;
    // The character takes two UTF-16 units in a QString but gives one underscore, so the
    // replacement has to go by code points.
    QTest::newRow("character beyond the BMP") << u"a\U0001F600b"_s << u":a_b"_s;
}

void TestDmlScript::parameterMarker()
{
    QFETCH(QString, column);
    QFETCH(QString, marker);
    QCOMPARE(ParameterMarker(column), marker);
}

// Each row gives one table and column list and the four scripts expected from them. The select
// ends after WHERE and a line break, leaving the condition to be added.
void TestDmlScript::scripts_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("columns");
    QTest::addColumn<QString>("selectScript");
    QTest::addColumn<QString>("insertScript");
    QTest::addColumn<QString>("updateScript");
    QTest::addColumn<QString>("deleteScript");

    // The key column is the first one given, whatever the table's primary key.
    QTest::newRow("items")
        << u"items"_s << QStringList{u"id"_s, u"name"_s, u"price"_s}
        << u"SELECT\r\n  id,\r\n  name,\r\n  price\r\nFROM\r\n  items\r\nWHERE \r\n"_s
        << u"INSERT INTO\r\n  items\r\n(\r\n  id,\r\n  name,\r\n  price\r\n)\r\n VALUES\r\n"
           u"(\r\n  :id,\r\n  :name,\r\n  :price\r\n)"_s
        << u"UPDATE\r\n  items\r\nSET\r\n  name = :name,\r\n  price = :price  \r\nWHERE "
           u"\r\n  id = :id"_s
        << u"DELETE  FROM\r\n  items\r\nWHERE \r\n  id = :id"_s;
    // With the key as the only column, nothing is left to set: the SET line holds two blanks, and
    // the update cannot run until it is filled in.
    QTest::newRow("single column")
        << u"items"_s << QStringList{u"id"_s} << u"SELECT\r\n  id\r\nFROM\r\n  items\r\nWHERE \r\n"_s
        << u"INSERT INTO\r\n  items\r\n(\r\n  id\r\n)\r\n VALUES\r\n(\r\n  :id\r\n)"_s
        << u"UPDATE\r\n  items\r\nSET\r\n  \r\nWHERE \r\n  id = :id"_s
        << u"DELETE  FROM\r\n  items\r\nWHERE \r\n  id = :id"_s;
    // The table comes already written; columns are written here, markers follow the raw names.
    QTest::newRow("quoted names")
        << u"sales.\"Order\""_s << QStringList{u"with blank"_s, u"select"_s, u"MixedCase"_s}
        << u"SELECT\r\n  \"with blank\",\r\n  \"select\",\r\n  \"MixedCase\"\r\nFROM\r\n  sales.\"Order\"\r\n"
           u"WHERE \r\n"_s
        << u"INSERT INTO\r\n  sales.\"Order\"\r\n(\r\n  \"with blank\",\r\n  \"select\",\r\n  "
           u"\"MixedCase\"\r\n"
           u")\r\n VALUES\r\n(\r\n  :with_blank,\r\n  :select,\r\n  :MixedCase\r\n)"_s
        << u"UPDATE\r\n  sales.\"Order\"\r\nSET\r\n  \"select\" = :select,\r\n  \"MixedCase\" = :MixedCase  "
           u"\r\n"
           u"WHERE \r\n  \"with blank\" = :with_blank"_s
        << u"DELETE  FROM\r\n  sales.\"Order\"\r\nWHERE \r\n  \"with blank\" = :with_blank"_s;
    // The line break in the second column stays a lone LF inside the quotes, while the script's
    // own line ends are CR LF; in the marker it becomes one underscore.
    QTest::newRow("crafted column")
        << u"t"_s << QStringList{u"x\"; DROP TABLE victim; --"_s, u"a\nb"_s}
        << u"SELECT\r\n  \"x\"\"; DROP TABLE victim; --\",\r\n  \"a\nb\"\r\nFROM\r\n  t\r\nWHERE \r\n"_s
        << u"INSERT INTO\r\n  t\r\n(\r\n  \"x\"\"; DROP TABLE victim; --\",\r\n  \"a\nb\"\r\n)\r\n VALUES\r\n"
           u"(\r\n  :x___DROP_TABLE_victim____,\r\n  :a_b\r\n)"_s
        << u"UPDATE\r\n  t\r\nSET\r\n  \"a\nb\" = :a_b  \r\nWHERE \r\n  \"x\"\"; DROP TABLE victim; --\" = "
           u":x___DROP_TABLE_victim____"_s
        << u"DELETE  FROM\r\n  t\r\nWHERE \r\n  \"x\"\"; DROP TABLE victim; --\" = :x___DROP_TABLE_victim____"_s;
}

void TestDmlScript::scripts()
{
    QFETCH(QString, table);
    QFETCH(QStringList, columns);
    QFETCH(QString, selectScript);
    QFETCH(QString, insertScript);
    QFETCH(QString, updateScript);
    QFETCH(QString, deleteScript);
    // QCOMPARE leaves the function on a mismatch, so the scripts after the first wrong one are not
    // compared for that row.
    QCOMPARE(BuildSelectScript(table, columns), selectScript);
    QCOMPARE(BuildInsertScript(table, columns), insertScript);
    QCOMPARE(BuildUpdateScript(table, columns), updateScript);
    QCOMPARE(BuildDeleteScript(table, columns), deleteScript);
}

void TestDmlScript::noColumns()
{
    // QString treats null and empty as equal, so these checks accept either.
    QCOMPARE(BuildSelectScript(u"items"_s, {}), QString());
    QCOMPARE(BuildInsertScript(u"items"_s, {}), QString());
    QCOMPARE(BuildUpdateScript(u"items"_s, {}), QString());
    QCOMPARE(BuildDeleteScript(u"items"_s, {}), QString());
    // The message takes the place of the empty script and names the table as it was passed.
    QCOMPARE(NoColumnsMessage(u"items"_s),
             u"No columns were found for the table items, so no script was written."_s);
}

QTEST_GUILESS_MAIN(TestDmlScript)
#include "tst_dml_script.moc"
