/*
 * Checks the Pascal assignment that PascalCodeFor makes from the lines of an editor. Each line
 * becomes a quoted string with one blank added at its end, followed by a plus sign and CR LF; the
 * last line keeps its plus too. No lines, or a single empty one, give no result at all.
 */
#include "workbench/PascalCode.h"

#include <QTest>

class TestPascalCode final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void generates_data();
    void generates();
};

void TestPascalCode::generates_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("code");

    QTest::newRow("empty editor") << QStringList() << false << QString();
    QTest::newRow("one empty line") << QStringList{""} << false << QString();
    QTest::newRow("one character") << QStringList{"x"} << true << QString("sql_query:= 'x ' +\r\n");
    // Unlike one empty line, two are accepted, and each turns into a quoted blank.
    QTest::newRow("two empty lines") << QStringList{"", ""} << true
                                     << QString("sql_query:= ' ' +\r\n' ' +\r\n");
    QTest::newRow("worked example")
        << QStringList{"SELECT id, name", "  FROM customer", " WHERE id > 10"} << true
        << QString("sql_query:= 'SELECT id, name ' +\r\n'  FROM customer ' +\r\n' WHERE id > 10 ' +\r\n");
    QTest::newRow("apostrophes are not doubled")
        << QStringList{"SELECT 'it''s' AS t"} << true << QString("sql_query:= 'SELECT 'it''s' AS t ' +\r\n");
    // Blanks at the end are not trimmed: the two after `a` become three with the added one.
    QTest::newRow("blanks and tabs stay")
        << QStringList{"\t a  ", "  "} << true << QString("sql_query:= '\t a   ' +\r\n'   ' +\r\n");
    QTest::newRow("empty line inside")
        << QStringList{"a", "", "b"} << true << QString("sql_query:= 'a ' +\r\n' ' +\r\n'b ' +\r\n");
    QTest::newRow("non-ASCII kept") << QStringList{"SELECT 'Zürich €'"} << true
                                    << QString("sql_query:= 'SELECT 'Zürich €' ' +\r\n");
}

void TestPascalCode::generates()
{
    QFETCH(QStringList, lines);
    QFETCH(bool, accepted);
    QFETCH(QString, code);

    const std::optional<QString> result = PascalCodeFor(lines);
    QCOMPARE(result.has_value(), accepted);
    if (accepted) {
        QCOMPARE(*result, code);
        // No input above contains a semicolon, so one found here could only come from the
        // generator.
        QVERIFY(!result->contains(u';'));
    }
}

QTEST_GUILESS_MAIN(TestPascalCode)
#include "tst_pascal_code.moc"
