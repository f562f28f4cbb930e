// The compact row store: every value comes back byte for byte (NULL apart from empty, lengths on both
// sides of each step of the length prefix, values larger than a block), rows across blocks and offset
// groups, and what it costs next to the value bytes.
#include "db/PgHandles.h"
#include "db/PgTypes.h"
#include "db/RowStore.h"

#include <QTest>

#include <optional>
#include <string>

using namespace Qt::StringLiterals;

namespace {

using Value = std::optional<std::string>; // no value is NULL

// A result of text columns in the server's text format, built without a server.
PgResultHandle MakeResult(int columns, const std::vector<std::vector<Value>>& rows)
{
    PgResultHandle result = AdoptResult(PQmakeEmptyPGresult(nullptr, PGRES_TUPLES_OK));
    std::vector<std::string> names;
    std::vector<PGresAttDesc> attributes;
    for (int column = 0; column < columns; ++column)
        names.push_back("c" + std::to_string(column));
    for (std::string& name : names)
        attributes.push_back({name.data(), 0, 0, 0, PgType::Text, -1, -1});
    if (!PQsetResultAttrs(result.get(), columns, attributes.data()))
        qFatal("cannot build a result");
    for (int row = 0; row < int(rows.size()); ++row)
        for (int column = 0; column < columns; ++column) {
            const Value& value = rows[std::size_t(row)][std::size_t(column)];
            if (!PQsetvalue(result.get(), row, column, value ? const_cast<char*>(value->data()) : nullptr,
                            value ? int(value->size()) : -1))
                qFatal("cannot fill a result");
        }
    return result;
}

Value ValueAt(const RowStore& store, int row, int column)
{
    if (store.isNull(row, column))
        return std::nullopt;
    return std::string(store.value(row, column));
}

} // namespace

class RowStoreTest final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void valuesComeBackAsTheyWent_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("null");
        QTest::newRow("NULL") << 0 << true;
        QTest::newRow("empty") << 0 << false;
        QTest::newRow("one byte") << 1 << false;
        QTest::newRow("one-byte prefix, longest") << 126 << false;
        QTest::newRow("two-byte prefix, shortest") << 127 << false;
        QTest::newRow("two-byte prefix, longest") << 16382 << false;
        QTest::newRow("three-byte prefix") << 16383 << false;
        QTest::newRow("larger than a block") << 3 * 1024 * 1024 << false;
    }
    // Each value sits between a NULL and a short value, so that a wrong length would show in its
    // neighbours too.
    void valuesComeBackAsTheyWent()
    {
        QFETCH(int, length);
        QFETCH(bool, null);
        std::string text(std::size_t(length), 'v');
        for (std::size_t i = 0; i < text.size(); i += 97)
            text[i] = char('a' + i % 26);
        const Value value = null ? Value() : Value(text);
        const std::vector<std::vector<Value>> rows{
            {Value(), value, Value("after")}, {Value("x"), Value(), value}, {value, value, Value("")}};
        const PgResultHandle result = MakeResult(3, rows);
        RowStore store;
        store.setColumns(result.get());
        store.appendRows(result.get());
        store.finish();
        QCOMPARE(store.rowCount(), 3);
        QCOMPARE(store.columnCount(), 3);
        QCOMPARE(store.columns()[1].name, "c1"_ba);
        QCOMPARE(store.columns()[1].type, PgType::Text);
        for (int row = 0; row < 3; ++row) {
            RowStore::Cells cells = store.cells(row);
            std::string_view cell;
            bool cellIsNull = false;
            for (int column = 0; column < 3; ++column) {
                QVERIFY(ValueAt(store, row, column) == rows[std::size_t(row)][std::size_t(column)]);
                QVERIFY(cells.next(cell, cellIsNull));
                QCOMPARE(cellIsNull, !rows[std::size_t(row)][std::size_t(column)].has_value());
                QVERIFY(cell == store.value(row, column));
            }
            QVERIFY(!cells.next(cell, cellIsNull));
        }
    }

    // Many short rows fill block after block and offset group after offset group; every row is still
    // found, and the store costs little more than the values themselves.
    void manyRowsStayFoundAndCompact()
    {
        const int rows = 200'000;
        RowStore store;
        const PgResultHandle description = MakeResult(2, {});
        store.setColumns(description.get());
        for (int row = 0; row < rows; ++row) {
            const std::string number = std::to_string(row);
            const PgResultHandle one =
                MakeResult(2, {{Value(number), row % 10 == 0 ? Value() : Value("value " + number)}});
            store.appendRow(one.get(), 0);
        }
        store.finish();
        QCOMPARE(store.rowCount(), rows);
        for (int row : {0, 1, 16383, 16384, 16385, 99'999, rows - 1}) {
            QCOMPARE(QByteArray(store.value(row, 0).data(), qsizetype(store.value(row, 0).size())),
                     QByteArray::number(row));
            QCOMPARE(store.isNull(row, 1), row % 10 == 0);
        }
        // A prefix byte per cell and four bytes of offset per row, next to some 20 bytes of values.
        QVERIFY2(
            store.memoryBytes() < store.valueBytes() * 3 / 2,
            qPrintable(u"%1 bytes for %2 value bytes"_s.arg(store.memoryBytes()).arg(store.valueBytes())));
    }

    void rowsWithoutColumnsAndClearing()
    {
        // "SELECT FROM t" returns rows without columns.
        const PgResultHandle result = MakeResult(0, {});
        RowStore store;
        store.setColumns(result.get());
        store.appendRow(result.get(), 0);
        store.appendRow(result.get(), 1);
        QCOMPARE(store.rowCount(), 2);
        std::string_view cell;
        bool isNull = false;
        RowStore::Cells cells = store.cells(1);
        QVERIFY(!cells.next(cell, isNull));
        store.clear();
        QCOMPARE(store.rowCount(), 0);
        QCOMPARE(store.columnCount(), 0);
        QCOMPARE(store.valueBytes(), std::size_t(0));
    }
};

QTEST_GUILESS_MAIN(RowStoreTest)
#include "tst_row_store.moc"
