// The definition of a table or view as the SQL editor receives it from pg_dump's schema-only output:
// the line rules on made-up files of both forms (with and without the \restrict lines), and real
// pg_dump 15 output run against the test server through the hidden-mode script.
#include "tools/CommandLine.h"
#include "tools/DumpOutput.h"

#include "common/TerminalCommand.h"
#include "support/Files.h"
#include "support/TestDatabase.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QStringList Numbered(int count)
{
    QStringList lines;
    for (int i = 1; i <= count; ++i)
        lines.append(QStringLiteral("line %1").arg(i));
    return lines;
}

QString EditorText(const QStringList& lines)
{
    QString text;
    for (const QString& line : lines)
        text += line + QLatin1String("\r\n");
    return text;
}

// pg_dump's header as releases before the \restrict lines wrote it for a table: 22 lines.
QStringList TableHeader()
{
    QStringList header{"--", "-- PostgreSQL database dump",          "--",
                       "",   "-- Dumped from database version 15.1", "-- Dumped by pg_dump version 15.1",
                       ""};
    for (int i = 0; i < 10; ++i)
        header.append(QStringLiteral("SET option%1 = 0;").arg(i));
    header << ""
           << "SET default_tablespace = '';"
           << ""
           << "SET default_table_access_method = heap;"
           << "";
    return header;
}

const QStringList TableBody{"--",
                            "-- Name: t; Type: TABLE; Schema: public; Owner: joe",
                            "--",
                            "",
                            "CREATE TABLE public.t (",
                            "    id integer",
                            ");",
                            ""};
const QStringList Tail{"--", "-- PostgreSQL database dump complete", "--", ""};

QByteArray Joined(const QStringList& lines, const char* lineEnd)
{
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += line.toUtf8() + lineEnd;
    return bytes;
}

// The lines that carry a time or an object id, which change from run to run.
QString WithoutRunDetails(QString text)
{
    QStringList lines = text.split(QStringLiteral("\r\n"));
    for (QString& line : lines) {
        if (line.startsWith(QLatin1String("-- TOC entry ")))
            line = QStringLiteral("-- TOC entry #");
        else if (line.startsWith(QLatin1String("-- Completed on ")))
            line = QStringLiteral("-- Completed on #");
    }
    return lines.join(QStringLiteral("\r\n"));
}

} // namespace

Q_DECLARE_METATYPE(DumpedObject)

class DumpOutputTest final : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestDatabase> database_;
    QTemporaryDir work_;

    // Runs the definition dump of one object through tmp.bat in a fresh working folder and returns
    // what the editor would receive.
    DefinitionText Dump(const QString& schema, const QString& name, DumpedObject object,
                        std::optional<int>* exitStatus = nullptr)
    {
        QFile::remove(work_.filePath(DefinitionDumpFileName));
        const TestServer& server = database_->server();
        const ToolCommand command =
            DefinitionDumpCommand({server.user, server.host, database_->name()}, schema, name);
        const QString script =
            ScriptText(RenderPosix(command).value(), ScriptMode::Hidden, ScriptPlatform::Posix);
        if (const QString error = WriteScriptFile(work_.filePath(HiddenScriptName), script).failureText();
            !error.isEmpty())
            return {false, QString(), error};
        const ScriptRun run = RunScriptHidden(work_.path(), HiddenScriptName);
        if (exitStatus)
            *exitStatus = run.exitStatus;
        return ReadDefinitionDump(work_.filePath(DefinitionDumpFileName), object);
    }

private Q_SLOTS:
    void initTestCase()
    {
        database_ = std::make_unique<TestDatabase>(QStringLiteral("dumpout"));
        database_->exec(QStringLiteral(
            "CREATE TABLE t (id integer PRIMARY KEY, txt text NOT NULL DEFAULT 'x');"
            "CREATE VIEW v AS SELECT id FROM t;"
            "CREATE TABLE \"MixedCase\" (a integer); CREATE TABLE mixedcase (b integer);"
            "CREATE TABLE \"a?c\" (a integer); CREATE TABLE abc (b integer);"
            "CREATE SCHEMA \"my schema\"; CREATE TABLE \"my schema\".\"Order \"\"Lines\"\"\" (a integer);"));
    }
    void cleanupTestCase() { database_.reset(); }

    void fileLines_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("empty") << QByteArray() << QStringList();
        QTest::newRow("every line end") << QByteArray("a\r\nb\nc\rd") << QStringList{"a", "b", "c", "d"};
        QTest::newRow("final break adds no line") << QByteArray("a\n") << QStringList{"a"};
        QTest::newRow("empty lines kept") << QByteArray("a\n\n\r\r\n") << QStringList{"a", "", "", ""};
        QTest::newRow("utf-8") << QByteArray("caf\xc3\xa9\n") << QStringList{QStringLiteral("café")};
    }
    void fileLines()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, lines);
        QCOMPARE(DumpFileLines(bytes), lines);
    }

    void lineCounts_data()
    {
        QTest::addColumn<DumpedObject>("object");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        const QString tooShort = QStringLiteral(
            "The dump output is too short for a %1 definition: %2 lines, at least %3 are needed.");
        QTest::newRow("table of 24 lines") << DumpedObject::Table << 24 << QString()
                                           << tooShort.arg(QStringLiteral("table")).arg(24).arg(25);
        QTest::newRow("table of 25 lines")
            << DumpedObject::Table << 25 << EditorText({"line 24", "line 25"}) << QString();
        QTest::newRow("table of 27 lines")
            << DumpedObject::Table << 27 << EditorText({"line 23", "line 24", "line 26", "line 27"})
            << QString();
        QTest::newRow("view of 20 lines")
            << DumpedObject::View << 20 << QString() << tooShort.arg(QStringLiteral("view")).arg(20).arg(21);
        QTest::newRow("view of 21 lines")
            << DumpedObject::View << 21 << EditorText({"line 20", "line 21"}) << QString();
        QTest::newRow("view of 23: first shown is the 19th")
            << DumpedObject::View << 23 << EditorText({"line 19", "line 20", "line 22", "line 23"})
            << QString();
        QTest::newRow("empty file") << DumpedObject::Table << 0 << QString()
                                    << tooShort.arg(QStringLiteral("table")).arg(0).arg(25);
    }
    void lineCounts()
    {
        QFETCH(DumpedObject, object);
        QFETCH(int, count);
        QFETCH(QString, text);
        QFETCH(QString, error);
        const DefinitionText definition = DefinitionFromDumpLines(Numbered(count), object);
        QCOMPARE(definition.ok, error.isEmpty());
        QCOMPARE(definition.text, text);
        QCOMPARE(definition.error, error);
    }

    // The same dump with and without the \restrict lines, with either line end, gives the same text.
    void restrictLinesDropped_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QStringList plain = TableHeader() + TableBody + Tail;
        QStringList restricted = plain;
        restricted.insert(4, QStringLiteral("\\restrict AbC123"));
        restricted.insert(5, QString());
        restricted << "\\unrestrict AbC123"
                   << "";
        QTest::newRow("without restrict, LF") << Joined(plain, "\n");
        QTest::newRow("with restrict, LF") << Joined(restricted, "\n");
        QTest::newRow("with restrict, CR LF") << Joined(restricted, "\r\n");
    }
    void restrictLinesDropped()
    {
        QFETCH(QByteArray, bytes);
        const DefinitionText definition = DefinitionFromDumpLines(DumpFileLines(bytes), DumpedObject::Table);
        QVERIFY2(definition.ok, qPrintable(definition.error));
        QCOMPARE(definition.text, EditorText(TableBody + QStringList{"--", "--", ""}));
    }

    void restrictLineWithoutEmptyLineAfterIt()
    {
        QStringList lines = Numbered(25);
        lines.insert(3, QStringLiteral("\\restrict k"));
        lines.insert(10, QStringLiteral("\\unrestrict k"));
        lines.insert(11, QStringLiteral("\\restrictive is not one"));
        const DefinitionText definition = DefinitionFromDumpLines(lines, DumpedObject::Table);
        QCOMPARE(definition.text, EditorText({"line 22", "line 24", "line 25"}));
    }

    void missingFile()
    {
        const QString path = work_.filePath(QStringLiteral("absent.txt"));
        const DefinitionText definition = ReadDefinitionDump(path, DumpedObject::View);
        QVERIFY(!definition.ok);
        QCOMPARE(definition.text, QString());
        QCOMPARE(definition.error, QStringLiteral("No such file or directory: ") + path);
    }

    void realTableDump()
    {
        std::optional<int> status;
        const DefinitionText definition =
            Dump(QStringLiteral("public"), QStringLiteral("t"), DumpedObject::Table, &status);
        QCOMPARE(status, std::optional<int>(0));
        QVERIFY2(definition.ok, qPrintable(definition.error));
        const QString owner = database_->server().user;
        // pg_dump 15 with -v writes "Started on" and "Completed on" lines besides what the fixed count
        // allows for, so the text begins two lines before the table's block.
        QCOMPARE(WithoutRunDetails(definition.text),
                 EditorText({"SET default_table_access_method = heap;",
                             "",
                             "--",
                             "-- TOC entry #",
                             "-- Name: t; Type: TABLE; Schema: public; Owner: " + owner,
                             "--",
                             "",
                             "CREATE TABLE public.t (",
                             "    id integer NOT NULL,",
                             "    txt text DEFAULT 'x'::text NOT NULL",
                             ");",
                             "",
                             "",
                             "ALTER TABLE public.t OWNER TO " + owner + ";",
                             "",
                             "--",
                             "-- TOC entry #",
                             "-- Name: t t_pkey; Type: CONSTRAINT; Schema: public; Owner: " + owner,
                             "--",
                             "",
                             "ALTER TABLE ONLY public.t",
                             "    ADD CONSTRAINT t_pkey PRIMARY KEY (id);",
                             "",
                             "",
                             "-- Completed on #",
                             "",
                             "--",
                             "--",
                             ""}));
    }

    void realViewDump()
    {
        const DefinitionText definition =
            Dump(QStringLiteral("public"), QStringLiteral("v"), DumpedObject::View);
        QVERIFY2(definition.ok, qPrintable(definition.error));
        const QString owner = database_->server().user;
        QCOMPARE(WithoutRunDetails(definition.text),
                 EditorText({"SET row_security = off;", "", "--", "-- TOC entry #",
                             "-- Name: v; Type: VIEW; Schema: public; Owner: " + owner, "--", "",
                             "CREATE VIEW public.v AS", " SELECT t.id", "   FROM public.t;", "", "",
                             "ALTER TABLE public.v OWNER TO " + owner + ";", "", "-- Completed on #", "",
                             "--", "--", ""}));
    }

    // As a pattern, MixedCase would match mixedcase, and a?c would match abc too.
    void dumpNamesExactlyOneObject_data()
    {
        QTest::addColumn<QString>("schema");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("created");
        QTest::newRow("letter case") << "public"
                                     << "MixedCase"
                                     << "CREATE TABLE public.\"MixedCase\" (";
        QTest::newRow("pattern character") << "public"
                                           << "a?c"
                                           << "CREATE TABLE public.\"a?c\" (";
        QTest::newRow("blanks and quotes") << "my schema"
                                           << "Order \"Lines\""
                                           << "CREATE TABLE \"my schema\".\"Order \"\"Lines\"\"\" (";
    }
    void dumpNamesExactlyOneObject()
    {
        QFETCH(QString, schema);
        QFETCH(QString, name);
        QFETCH(QString, created);
        const DefinitionText definition = Dump(schema, name, DumpedObject::Table);
        QVERIFY2(definition.ok, qPrintable(definition.error));
        const QStringList creates = definition.text.split(QStringLiteral("\r\n"))
                                        .filter(QRegularExpression(QStringLiteral("^CREATE ")));
        QCOMPARE(creates, QStringList{created});
    }

    void failedDumpLeavesNoFile()
    {
        std::optional<int> status;
        const DefinitionText definition =
            Dump(QStringLiteral("public"), QStringLiteral("no such table"), DumpedObject::Table, &status);
        QCOMPARE(status, std::optional<int>(1));
        QCOMPARE(definition.error,
                 QStringLiteral("No such file or directory: ") + work_.filePath(DefinitionDumpFileName));
    }
};

QTEST_GUILESS_MAIN(DumpOutputTest)
#include "tst_dump_output.moc"
