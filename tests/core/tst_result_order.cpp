/*
 * Checks the row order that AscendingRowOrder() works out for one column of a result. makeColumn()
 * builds a libpq result by hand and loads it into a RowStore, the sort returns row indexes, and
 * the tests compare either the values read in that order or the indexes themselves. The order
 * follows the column's type, with NULL last, and falls back to text collation for a type made in
 * the database or a date it cannot read. Equal values keep the server's order.
 */
#include "db/PgHandles.h"
#include "db/PgTypes.h"
#include "db/ResultOrder.h"
#include "db/RowStore.h"

#include <QLocale>
#include <QStringList>
#include <QTest>

#include <stdexcept>

namespace {

using Rows = std::unique_ptr<RowStore>;

// A one-column result in the server's text format, built without a server; a null QString is NULL.
Rows makeColumn(Oid type, const QStringList& values)
{
    PgResultHandle result = AdoptResult(PQmakeEmptyPGresult(nullptr, PGRES_TUPLES_OK));
    char name[] = "value";
    // Name, table, column number, format (0 is text), type, length and modifier. libpq copies the
    // name, so the local array may go.
    PGresAttDesc column{name, 0, 0, 0, type, -1, -1};
    if (!result || !PQsetResultAttrs(result.get(), 1, &column))
        qFatal("cannot build a result");
    for (int row = 0; row < values.size(); ++row) {
        const QByteArray text = values[row].toUtf8();
        // PQsetvalue() adds a row when the index equals the current row count, so the rows must
        // come in ascending order. A length of -1 stores NULL, while an empty but non-null text is
        // stored with length 0. The bytes are copied, which is why a local array is enough.
        if (!PQsetvalue(result.get(), row, 0,
                        values[row].isNull() ? nullptr : const_cast<char*>(text.constData()),
                        values[row].isNull() ? -1 : int(text.size())))
            qFatal("cannot fill a result");
    }
    auto rows = std::make_unique<RowStore>();
    rows->setColumns(result.get());
    rows->appendRows(result.get());
    return rows;
}

// A null and an empty QString compare equal in Qt, so a comparison of these lists does not tell
// NULL from an empty value.
QStringList valuesInOrder(const RowStore* rows, const std::vector<int>& order)
{
    QStringList values;
    for (int row : order) {
        const std::string_view value = rows->value(row, 0);
        values << (rows->isNull(row, 0) ? QString()
                                        : QString::fromUtf8(value.data(), qsizetype(value.size())));
    }
    return values;
}

const QString Null;

} // namespace

class TestResultOrder final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The collation cases expect English order, and the fixed default keeps the machine's own
    // locale out of it. It must be set before any text is sorted.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void ordersByType_data();
    void ordersByType();
    void keepsServerOrderAmongEquals_data();
    void keepsServerOrderAmongEquals();
    void rejectsMissingColumn();
    void longCollationSortLetsTheWindowBreathe();
};

// Tables of values read best one case to a few lines, as the server would print them.
// clang-format off
void TestResultOrder::ordersByType_data()
{
    QTest::addColumn<Oid>("type");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QStringList>("sorted");

    QTest::newRow("int4 by number, NULL last") << PgType::Int4
        << QStringList{Null, "10", "9", "-3", "0", "-20"}
        << QStringList{"-20", "-3", "0", "9", "10", Null};
    QTest::newRow("int8 limits") << PgType::Int8
        << QStringList{"9223372036854775807", "42", "-9223372036854775808"}
        << QStringList{"-9223372036854775808", "42", "9223372036854775807"};
    // 4294967295 is 2^32 - 1; read as a signed 32-bit number it would be -1 and come first.
    QTest::newRow("oid above int4") << PgType::ObjectId
        << QStringList{"4294967295", "26", "100"}
        << QStringList{"26", "100", "4294967295"};
    // The two long values differ only in the 18th decimal, which a double would lose. "0.000" and
    // "0" are equal and keep the order they came in.
    QTest::newRow("numeric exact at any precision") << PgType::Numeric
        << QStringList{"10.5", "9.75", "-1.2", "-1.23", "12345678901234567890.000000000000000001", "0.000",
                       "12345678901234567890", "-0.001", "0", "100", "99.999", "0.0001", "-1000"}
        << QStringList{"-1000", "-1.23", "-1.2", "-0.001", "0.000", "0", "0.0001", "9.75", "10.5", "99.999",
                       "100", "12345678901234567890", "12345678901234567890.000000000000000001"};
    QTest::newRow("numeric infinities, then NaN, then NULL") << PgType::Numeric
        << QStringList{"NaN", Null, "Infinity", "-5", "1", "-Infinity"}
        << QStringList{"-Infinity", "-5", "1", "Infinity", "NaN", Null};
    QTest::newRow("float8 with infinities and NaN") << PgType::Float8
        << QStringList{"NaN", Null, "Infinity", "1e+100", "-2.5", "0", "-Infinity", "1.5e-05", "-0"}
        << QStringList{"-Infinity", "-2.5", "0", "-0", "1.5e-05", "1e+100", "Infinity", "NaN", Null};
    QTest::newRow("float4") << PgType::Float4
        << QStringList{"3.4028235e+38", "-1.1754944e-38", "2"}
        << QStringList{"-1.1754944e-38", "2", "3.4028235e+38"};
    // Parentheses mean a negative amount, so ($20.00) is -20 and comes before -$10.00.
    QTest::newRow("money with separators, minus and parentheses") << PgType::Money
        << QStringList{"$1,234.50", "$5.00", "-$10.00", "($20.00)", "$0.99"}
        << QStringList{"($20.00)", "-$10.00", "$0.99", "$5.00", "$1,234.50"};
    QTest::newRow("bool") << PgType::Bool
        << QStringList{"t", Null, "f"}
        << QStringList{"f", "t", Null};
    // BC years count backwards: 44 BC comes before 1 BC, which is followed directly by year 1. As
    // text, 10000 would come before 2023.
    QTest::newRow("date across eras and five-digit years") << PgType::Date
        << QStringList{"2024-01-31", "infinity", "0044-03-15 BC", "12345-01-01", "0001-01-01", "-infinity",
                       "0001-12-31 BC", "10000-01-01", "2023-12-31"}
        << QStringList{"-infinity", "0044-03-15 BC", "0001-12-31 BC", "0001-01-01", "2023-12-31", "2024-01-31",
                       "10000-01-01", "12345-01-01", "infinity"};
    // Digits after the point are a fraction, not a whole number: .1229 is less than .123, though
    // 1229 is more than 123.
    QTest::newRow("timestamp with fractions") << PgType::Timestamp
        << QStringList{"2024-01-31 13:45:00.123", "2024-01-31 13:45:00", "2024-01-31 13:45:00.1229",
                       "2024-01-30 23:59:59.999999", "0100-06-01 00:00:00 BC", "infinity"}
        << QStringList{"0100-06-01 00:00:00 BC", "2024-01-30 23:59:59.999999", "2024-01-31 13:45:00",
                       "2024-01-31 13:45:00.1229", "2024-01-31 13:45:00.123", "infinity"};
    // In UTC the five of 2024 are 10:30 (+14, still on 31 January), 12:30 (+05:30), 12:45 (+01),
    // 12:50 and 13:00 (-05).
    QTest::newRow("timestamptz by instant") << PgType::TimestampTz
        << QStringList{"2024-01-31 13:45:00+01", "2024-01-31 12:50:00+00", "2024-01-31 08:00:00-05",
                       "2024-01-31 18:00:00+05:30", "1880-01-01 00:00:00+00:53:28", "2024-02-01 00:30:00+14",
                       "0044-03-15 12:00:00+00 BC", "-infinity"}
        << QStringList{"-infinity", "0044-03-15 12:00:00+00 BC", "1880-01-01 00:00:00+00:53:28",
                       "2024-02-01 00:30:00+14", "2024-01-31 18:00:00+05:30", "2024-01-31 13:45:00+01",
                       "2024-01-31 12:50:00+00", "2024-01-31 08:00:00-05"};
    QTest::newRow("time up to 24:00") << PgType::Time
        << QStringList{"24:00:00", "13:45:00.5", "09:00:00", "13:45:00"}
        << QStringList{"09:00:00", "13:45:00", "13:45:00.5", "24:00:00"};
    // 06:00-05 and 12:00+01 are both 11:00 UTC, so the zone decides and +01 goes first, against
    // the order they came in.
    QTest::newRow("timetz by UTC, then zone") << PgType::TimeTz
        << QStringList{"06:00:00-05", "12:00:00+01", "10:30:00+00"}
        << QStringList{"10:30:00+00", "12:00:00+01", "06:00:00-05"};
    // A month of 30 days comes after 29 days, and a year is 12 of them, 360 days. The mixed value
    // is -420 + 3 days, less about four hours.
    QTest::newRow("interval by length, a month as 30 days") << PgType::Interval
        << QStringList{"1 year", "1 day", "23:00:00", "1 mon", "29 days", "-1 years -2 mons +3 days -04:05:06",
                       "00:00:00", "25:00:00", "-00:00:00.5"}
        << QStringList{"-1 years -2 mons +3 days -04:05:06", "-00:00:00.5", "00:00:00", "23:00:00", "1 day",
                       "25:00:00", "29 days", "1 mon", "1 year"};
    QTest::newRow("uuid by bytes") << PgType::Uuid
        << QStringList{"ffffffff-0000-0000-0000-000000000000", "0a000000-0000-0000-0000-000000000000",
                       "a0000000-0000-0000-0000-000000000000"}
        << QStringList{"0a000000-0000-0000-0000-000000000000", "a0000000-0000-0000-0000-000000000000",
                       "ffffffff-0000-0000-0000-000000000000"};
    QTest::newRow("bytea by bytes") << PgType::Bytea
        << QStringList{"\\xff", "\\x0102", "\\x01"}
        << QStringList{"\\x01", "\\x0102", "\\xff"};
    // By code, "Banana" would lead because capitals come before small letters, and "école" would
    // come after "ezra".
    QTest::newRow("text by collation, not by code") << PgType::Text
        << QStringList{"cherry", "ezra", Null, "Banana", "école", "apple", "eagle"}
        << QStringList{"apple", "Banana", "cherry", "eagle", "école", "ezra", Null};
    // The server numbers objects made by users from 16384 up, so 16500 is no built-in type.
    QTest::newRow("a type made in the database sorts as text") << Oid(16500)
        << QStringList{"b", "A", "a"}
        << QStringList{"a", "A", "b"};
    QTest::newRow("json by collation") << PgType::Json
        << QStringList{"{\"b\": 1}", "[1]", "{\"a\": 2}"}
        << QStringList{"[1]", "{\"a\": 2}", "{\"b\": 1}"};
    // Read as dates, 01/31/2024 would be the last; as text it is the first.
    QTest::newRow("unparsable date falls back to text") << PgType::Date
        << QStringList{"12/31/2023", "01/31/2024", "02/01/2023"}
        << QStringList{"01/31/2024", "02/01/2023", "12/31/2023"};
}
// clang-format on

void TestResultOrder::ordersByType()
{
    QFETCH(Oid, type);
    QFETCH(QStringList, values);
    QFETCH(QStringList, sorted);
    const Rows result = makeColumn(type, values);
    QCOMPARE(valuesInOrder(result.get(), AscendingRowOrder(result.get(), 0)), sorted);
}

void TestResultOrder::keepsServerOrderAmongEquals_data()
{
    QTest::addColumn<Oid>("type");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QList<int>>("order");

    // The 1s are rows 2 and 5, the 2s rows 0 and 3, the NULLs rows 1 and 4, each pair in the order
    // it came.
    QTest::newRow("int4") << PgType::Int4 << QStringList{"2", Null, "1", "2", Null, "1"}
                          << QList<int>{2, 5, 0, 3, 1, 4};
    QTest::newRow("numeric of different scale")
        << PgType::Numeric << QStringList{"1.50", "1.5", "01.500"} << QList<int>{0, 1, 2};
    QTest::newRow("text") << PgType::Varchar << QStringList{"b", "a", "b", "a"} << QList<int>{1, 3, 0, 2};
}

void TestResultOrder::keepsServerOrderAmongEquals()
{
    QFETCH(Oid, type);
    QFETCH(QStringList, values);
    QFETCH(QList<int>, order);
    const Rows result = makeColumn(type, values);
    const std::vector<int> rows = AscendingRowOrder(result.get(), 0);
    QCOMPARE(QList<int>(rows.begin(), rows.end()), order);
}

void TestResultOrder::rejectsMissingColumn()
{
    const Rows result = makeColumn(PgType::Int4, {"1"});
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, AscendingRowOrder(result.get(), 1));
    // Without a store there are no rows, so the answer is an empty order and no exception.
    QVERIFY(AscendingRowOrder(nullptr, 0).empty());
}

QTEST_GUILESS_MAIN(TestResultOrder)
#include "tst_result_order.moc"

// Sorted in pieces with pauses in between, a large text column still comes out in the same order,
// equal values included.
void TestResultOrder::longCollationSortLetsTheWindowBreathe()
{
    QStringList values;
    // 299999 × 7919 does not fit a 32-bit int, hence qint64. The remainders run through all 100003
    // values before they repeat, so most texts occur three times, 100003 rows apart.
    for (int i = 0; i < 300000; ++i)
        values << QStringLiteral("v%1").arg((qint64(i) * 7919) % 100003);
    const Rows result = makeColumn(PgType::Text, values);
    int pauses = 0;
    const std::vector<int> pumped = AscendingRowOrder(result.get(), 0, [&] { ++pauses; });
    QVERIFY(pauses >= 8);
    // The second sort gets no callback, so the two orders differ if a pause disturbs the first
    // one.
    QVERIFY(pumped == AscendingRowOrder(result.get(), 0));
}
