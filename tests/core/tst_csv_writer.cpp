/*
 * Checks the exact bytes that CsvWriter sends to a device, what another reader makes of them, how
 * much the writer holds back, and how a failing device is reported. makeResult builds a query
 * result with libpq alone and loads it into a RowStore, so no server is needed. writeAll then
 * drives the writer in the order header, rows, finish; bytes may still be held back until finish.
 * Failures arrive as std::runtime_error, which failureOf turns into a string to compare.
 */
#include "db/PgHandles.h"
#include "db/PgTypes.h"
#include "db/RowStore.h"
#include "workbench/CsvWriter.h"

#include <QBuffer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <stdexcept>

namespace {

struct Column {
    QByteArray name;
    Oid type;
};
using Columns = QList<Column>;
using Rows = QList<QStringList>; // a null QString is NULL

// A result in the server's text format, built without a server.
std::unique_ptr<RowStore> makeResult(const Columns& columns, const Rows& rows)
{
    PgResultHandle result = AdoptResult(PQmakeEmptyPGresult(nullptr, PGRES_TUPLES_OK));
    std::vector<PGresAttDesc> attributes;
    // The attributes only borrow each name's bytes; PQsetResultAttrs copies them into the result.
    // Format 0 means text, and the two -1 stand for no fixed length and no type modifier.
    for (const Column& column : columns)
        attributes.push_back({const_cast<char*>(column.name.constData()), 0, 0, 0, column.type, -1, -1});
    if (!result || !PQsetResultAttrs(result.get(), int(attributes.size()), attributes.data()))
        qFatal("cannot build a result");
    // PQsetvalue adds a row only when its number equals the current row count, so rows must go in
    // ascending. It copies the bytes, so text may die after each turn.
    for (int row = 0; row < rows.size(); ++row)
        for (int column = 0; column < rows[row].size(); ++column) {
            const QString& value = rows[row][column];
            QByteArray text = value.toUtf8();
            // Length -1 with a null pointer stores NULL; an empty string is stored with length 0.
            if (!PQsetvalue(result.get(), row, column, value.isNull() ? nullptr : text.data(),
                            value.isNull() ? -1 : int(text.size())))
                qFatal("cannot fill a result");
        }
    auto store = std::make_unique<RowStore>();
    store->setColumns(result.get());
    store->appendRows(result.get());
    return store;
}

void writeAll(CsvWriter& writer, const RowStore* result)
{
    writer.writeHeader(*result);
    for (int row = 0; row < result->rowCount(); ++row)
        writer.writeRow(*result, row);
    writer.finish();
}

QByteArray csvOf(const Columns& columns, const Rows& rows)
{
    const auto result = makeResult(columns, rows);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    CsvWriter writer(buffer);
    writeAll(writer, result.get());
    return buffer.data();
}

// A device that refuses every byte, as a full disk does.
class RefusingDevice final : public QIODevice {
public:
    // QIODevice::write fails on a closed device without calling writeData, so the device opens
    // itself.
    RefusingDevice() { open(QIODevice::WriteOnly); }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64) override
    {
        setErrorString(QStringLiteral("No space left on device"));
        return -1;
    }
};

// Gives the exception's text, or a null string when step returns normally. Exceptions of other
// kinds pass through and fail the test.
QString failureOf(const std::function<void()>& step)
{
    try {
        step();
    } catch (const std::runtime_error& error) {
        return QString::fromStdString(error.what());
    }
    return {};
}

const QString Null;

} // namespace

Q_DECLARE_METATYPE(Columns)
Q_DECLARE_METATYPE(Rows)

class TestCsvWriter final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void writesExactBytes_data();
    void writesExactBytes();
    void readsBackWithPythonCsv();
    void keepsOnlyABufferInMemory();
    void reportsTheDeviceError();
};

void TestCsvWriter::writesExactBytes_data()
{
    QTest::addColumn<Columns>("columns");
    QTest::addColumn<Rows>("rows");
    QTest::addColumn<QByteArray>("csv");

    QTest::newRow("text quoted for a blank or a semicolon only")
        << Columns{{"name", PgType::Text}} << Rows{{"two words"}, {"a;b"}, {"c"}}
        << QByteArray("name\r\n\"two words\"\r\n\"a;b\"\r\nc\r\n");
    // The timestamp holds a blank yet stays bare, because a blank calls for quotes only in text.
    // NULL and the empty string look the same, so the second row is four semicolons and NaN.
    QTest::newRow("numbers, dates and booleans bare, NULL and empty string empty")
        << Columns{{"id", PgType::Int4},
                   {"amount", PgType::Numeric},
                   {"at", PgType::TimestampTz},
                   {"ok", PgType::Bool},
                   {"note", PgType::Varchar}}
        << Rows{{"1", "-1234.50", "2024-01-31 13:45:00+01", "t", ""}, {Null, "NaN", Null, Null, Null}}
        << QByteArray("id;amount;at;ok;note\r\n1;-1234.50;2024-01-31 13:45:00+01;t;\r\n;NaN;;;\r\n");
    // PostgreSQL gives types made by users ids from 16384 up, so 16500 is none of the built-in
    // ones, yet its value is quoted for a blank just as text is.
    QTest::newRow("every character type and types made in the database")
        << Columns{{"c", PgType::Bpchar}, {"n", PgType::Name}, {"x", PgType::Xml}, {"e", Oid(16500)}}
        << Rows{{"ab  ", "a b", "<a> </a>", "big one"}}
        << QByteArray("c;n;x;e\r\n\"ab  \";\"a b\";\"<a> </a>\";\"big one\"\r\n");
    // The last value, a single quote mark, becomes four: one opens the field, two stand for the
    // mark, one closes it.
    QTest::newRow("quotes inside text doubled")
        << Columns{{"t", PgType::Text}} << Rows{{"say \"hi\""}, {"a\"b"}, {"\""}}
        << QByteArray("t\r\n\"say \"\"hi\"\"\"\r\n\"a\"\"b\"\r\n\"\"\"\"\r\n");
    QTest::newRow("line breaks inside text enclosed")
        << Columns{{"t", PgType::Text}} << Rows{{"one\r\ntwo"}, {"lf\nonly"}}
        << QByteArray("t\r\n\"one\r\ntwo\"\r\n\"lf\nonly\"\r\n");
    // "[1, 2]" has a blank and "{1,2}" a comma, but neither breaks a line split at semicolons. In
    // the second row the quote marks inside the first and last values force quoting and are
    // doubled.
    QTest::newRow("json and arrays bare unless they hold a delimiter, quote or break")
        << Columns{{"j", PgType::Json}, {"a", Oid(1007)}, {"s", Oid(1009)}}
        << Rows{{"[1, 2]", "{1,2}", "{a,b}"}, {"{\"k\": \"x;y\"}", "{3}", "{\"a b\",c}"}}
        << QByteArray(
               "j;a;s\r\n[1, 2];{1,2};{a,b}\r\n\"{\"\"k\"\": \"\"x;y\"\"}\";{3};\"{\"\"a b\"\",c}\"\r\n");
    QTest::newRow("column names quoted only when they would break the line")
        << Columns{{"two words", PgType::Int4}, {"a;b", PgType::Int4}, {"say\"x", PgType::Int4}} << Rows{}
        << QByteArray("two words;\"a;b\";\"say\"\"x\"\r\n");
    QTest::newRow("UTF-8 as delivered, no byte order mark")
        << Columns{{"größe", PgType::Text}} << Rows{{"Grüße aus Köln"}, {"日本"}}
        << QString("größe\r\n\"Grüße aus Köln\"\r\n日本\r\n").toUtf8();
}

void TestCsvWriter::writesExactBytes()
{
    QFETCH(Columns, columns);
    QFETCH(Rows, rows);
    QFETCH(QByteArray, csv);
    QCOMPARE(csvOf(columns, rows), csv);
}

void TestCsvWriter::readsBackWithPythonCsv()
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        QFAIL("python3 is needed to read the file back (scripts/install-deps.sh installs it)");

    const Columns columns{{"id", PgType::Int4}, {"label", PgType::Text},    {"doc", PgType::Jsonb},
                          {"tags", Oid(1009)},  {"price", PgType::Numeric}, {"say \"x\"; y", PgType::Text}};
    const Rows rows{
        {"1", "plain", "{\"a\": 1}", "{x,y}", "1.50", "z"},
        {"2", "semi;colon", "{\"k\": \"v;w\", \"q\": \"\\\"\"}", "{\"a;b\",\"c d\"}", "-0.5", " lead"},
        {"3", "cr\rlf\nboth\r\n", "[\"line\\nbreak\"]", "{NULL,\"\\\"\"}", "NaN", "trail "},
        {"4", "\"quoted\"", "null", "{}", Null, "\""},
        {"5", "", Null, Null, "0", "ünïcödé ☃ 日本"},
        {Null, Null, "\"just a string\"", "{\"\"}", "12345678901234567890.1", ";"},
    };
    const auto result = makeResult(columns, rows);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("nasty.csv")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    CsvWriter writer(file);
    writeAll(writer, result.get());
    // Closing flushes QFile's own buffer, so the other process sees the whole file.
    file.close();

    QProcess reader;
    // With newline='' Python leaves line breaks untranslated, so the lone carriage return in row 3
    // survives. json.dumps writes non-ASCII as escapes, so the encoding of the pipe does not
    // matter.
    reader.start(python, {QStringLiteral("-c"),
                          QStringLiteral("import csv, json, sys\n"
                                         "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                                         "    print(json.dumps(list(csv.reader(f, delimiter=';'))))\n"),
                          file.fileName()});
    QVERIFY(reader.waitForFinished(60000));
    QCOMPARE(reader.exitCode(), 0);

    QJsonArray expected{
        QJsonArray::fromStringList(QStringList{"id", "label", "doc", "tags", "price", "say \"x\"; y"})};
    for (const QStringList& row : rows) {
        // NULL and the empty string are both written as an empty field, which Python reads as an
        // empty string, so the expected values drop the difference too.
        QStringList values;
        for (const QString& value : row)
            values << (value.isNull() ? QString("") : value);
        expected.append(QJsonArray::fromStringList(values));
    }
    QCOMPARE(QJsonDocument::fromJson(reader.readAllStandardOutput()).array(), expected);
}

void TestCsvWriter::keepsOnlyABufferInMemory()
{
    const QString value(1000, QLatin1Char('x'));
    const auto result = makeResult({{"t", PgType::Text}}, Rows(500, QStringList{value}));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    CsvWriter writer(buffer);
    writer.writeHeader(*result);
    for (int row = 0; row < result->rowCount(); ++row) {
        writer.writeRow(*result, row);
        // The header t and its line end take 3 bytes, each row 1000 characters and a line end,
        // 1002 bytes: after row 0 that is 1005. The gap to the buffer's size is what the writer
        // still holds, and it must stay within 65 KiB although the whole output is 501003 bytes.
        const qint64 written = 3 + qint64(row + 1) * 1002;
        QVERIFY2(written - buffer.size() <= 65 * 1024, "more than one buffer held back");
    }
    writer.finish();
    QCOMPARE(buffer.size(), 3 + 500 * 1002);
}

void TestCsvWriter::reportsTheDeviceError()
{
    const auto small = makeResult({{"t", PgType::Text}}, Rows{{"a"}});
    RefusingDevice refusing;
    CsvWriter onRefusing(refusing);
    onRefusing.writeHeader(*small);
    onRefusing.writeRow(*small, 0);
    // The six bytes written so far are still held by the writer, so the calls above raise nothing
    // and the refusal comes out of finish.
    QCOMPARE(failureOf([&] { onRefusing.finish(); }), QStringLiteral("No space left on device"));

    // A value of 71680 bytes is more than the writer may hold back, so the error must come out of
    // writeRow itself, before finish.
    const auto large = makeResult({{"t", PgType::Text}}, Rows{{QString(70 * 1024, QLatin1Char('y'))}});
    RefusingDevice refusingEarly;
    CsvWriter beforeFinish(refusingEarly);
    QCOMPARE(failureOf([&] { beforeFinish.writeRow(*large, 0); }), QStringLiteral("No space left on device"));

    // A file keeps its own buffer, so a full disk may show only when that buffer is flushed.
    QFile full(QStringLiteral("/dev/full"));
    if (!full.open(QIODevice::WriteOnly))
        QFAIL("/dev/full is needed to see a full disk");
    // The kernel refuses every write to /dev/full for lack of space. Only the presence of a
    // message is checked, not its words.
    CsvWriter onFull(full);
    onFull.writeHeader(*small);
    QVERIFY(!failureOf([&] { onFull.finish(); }).isEmpty());
}

QTEST_GUILESS_MAIN(TestCsvWriter)
#include "tst_csv_writer.moc"
