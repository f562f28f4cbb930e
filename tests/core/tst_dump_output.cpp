// The definition of a table or view as the SQL editor receives it from pg_dump's schema-only output:
// the cut by the dump's structure on made-up files of every form (older releases, \restrict lines, the
// comment lines of -v, either line end), and real pg_dump 15 output, with and without -v, run against
// the test server through the hidden-mode script.
#include "tools/CommandLine.h"
#include "tools/DumpOutput.h"

#include "common/TerminalCommand.h"
#include "support/Files.h"
#include "support/TestDatabase.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Checks how the text of a dump becomes the definition shown in the editor. Made-up dumps are
// built as line lists, turned into bytes by Joined, split by DumpFileLines and cut by
// DefinitionFromDumpLines; real ones are produced by Dump, which runs the tool and reads its file
// back. Expected texts come from EditorText, which ends every line, the last included, with CR LF.
// WithoutTocLines removes what -v adds, so that one expected text serves both forms. The cases
// with real dumps share one database, made before the first test, and one working folder.
QString EditorText(const QStringList& lines)
{
    QString text;
    for (const QString& line : lines)
        text += line + QLatin1String("\r\n");
    return text;
}

// pg_dump's header for a table, as releases before the \restrict lines wrote it.
QStringList TableHeader()
{
    // The positions in this list matter to its users: seven lines here, ten options, then five
    // more lines. CurrentDump inserts at fixed indexes, and the view case keeps just the first 17
    // lines.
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

// Two objects; the comment's quoted text holds lines that look like pg_dump's own comments.
const QStringList TableBody{"--",
                            "-- Name: t; Type: TABLE; Schema: public; Owner: joe",
                            "--",
                            "",
                            "CREATE TABLE public.t (",
                            "    id integer",
                            ");",
                            "",
                            "",
                            "--",
                            "-- Name: TABLE t; Type: COMMENT; Schema: public; Owner: joe",
                            "--",
                            "",
                            "COMMENT ON TABLE public.t IS 'a",
                            "-- Name: x",
                            "--",
                            "-- PostgreSQL database dump complete",
                            "-- Completed on never';",
                            "",
                            ""};
// The closing comment that marks a finished dump, followed by an empty line. TableShown below it
// is computed from TableBody at start-up, so it must stay after TableBody in this file.
const QStringList Tail{"--", "-- PostgreSQL database dump complete", "--", ""};
// What is shown of TableBody: its last statement ends the text.
const QStringList TableShown = TableBody.mid(0, TableBody.size() - 2);

// The lines -v adds before each "-- Name: " line.
QStringList WithTocEntries(const QStringList& body)
{
    QStringList lines;
    // Numbers go up with each match: the table gets 214 and its comment 215, which is why the
    // comment's dependency line names 214.
    int entry = 214;
    for (const QString& line : body) {
        // Only the start of the line is tested, so the "-- Name: x" line in the quoted text gets
        // an entry as well. Expected texts pass through this same function and carry it too.
        if (line.startsWith(QLatin1String("-- Name: "))) {
            lines << QStringLiteral("-- TOC entry %1 (class 1259 OID 16385)").arg(entry++);
            if (line.contains(QLatin1String("COMMENT")))
                lines << QStringLiteral("-- Dependencies: 214");
        }
        lines << line;
    }
    return lines;
}

// A dump as pg_dump 15.14 and later write it: \restrict after the header's comment block, \unrestrict
// at the end; with -v also the start and completion times and the TOC entries.
QStringList CurrentDump(bool verbose)
{
    QStringList lines = TableHeader();
    // Index 4 is the line after the opening comment block and its empty line. The two insertions
    // move the "Dumped from" and "Dumped by" lines to 6 and 7 and the empty line after them to 8.
    lines.insert(4, QStringLiteral("\\restrict AbC123"));
    lines.insert(5, QString());
    if (verbose) {
        // Index 9 is right after that empty line and holds only once the \restrict lines are in;
        // inserting in another order would put the start time elsewhere.
        lines.insert(9, QStringLiteral("-- Started on 2026-12-25 01:31:21 UTC"));
        lines.insert(10, QString());
    }
    lines += verbose ? WithTocEntries(TableBody) : TableBody;
    // The completion time stands between the last object and the closing comment, so it must not
    // show up in the cut text.
    if (verbose)
        lines << "-- Completed on 2026-12-25 01:31:22 UTC"
              << "";
    lines += Tail;
    lines << "\\unrestrict AbC123"
          << "";
    return lines;
}

// Puts the line end after every line, the last one too. As the dumps end with an empty line, their
// bytes end with two line breaks.
QByteArray Joined(const QStringList& lines, const char* lineEnd)
{
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += line.toUtf8() + lineEnd;
    return bytes;
}

// Covers both kinds of line that WithTocEntries adds; a new kind there needs a test here as well.
bool IsTocLine(const QString& line)
{
    return line.startsWith(QLatin1String("-- TOC entry ")) ||
           line.startsWith(QLatin1String("-- Dependencies: "));
}

// The text without the lines that -v writes inside the objects' comment blocks.
QString WithoutTocLines(const QString& text)
{
    // A text that ends with CR LF splits into a last, empty entry, and joining turns it back into
    // the final line end, so nothing but the TOC lines changes.
    QStringList lines = text.split(QStringLiteral("\r\n"));
    lines.removeIf(IsTocLine);
    return lines.join(QStringLiteral("\r\n"));
}

} // namespace

class DumpOutputTest final : public QObject {
    Q_OBJECT

private:
    // Created in initTestCase and released in cleanupTestCase; Dump and the tests of real dumps
    // need it in between.
    std::unique_ptr<TestDatabase> database_;
    // One folder for the whole run, removed with the test object. Dump writes the same script and
    // output names into it each time.
    QTemporaryDir work_;

    // Runs the definition dump of one object through tmp.bat in a fresh working folder and returns
    // what the editor would receive.
    Outcome<QString> Dump(const QString& schema, const QString& name, std::optional<int>* exitStatus = nullptr,
                          bool verbose = true)
    {
        // The folder is reused, so a definition left by an earlier call would be read as this
        // call's result if the tool wrote nothing.
        QFile::remove(work_.filePath(DefinitionDumpFileName));
        const TestServer& server = database_->server();
        ToolCommand command =
            DefinitionDumpCommand({server.user, server.host, database_->name()}, schema, name);
        // The quiet form is the same command with its -v taken out. Only fixed items are changed,
        // and the blanks around -v are part of the match, so one must stay between the
        // neighbouring arguments.
        if (!verbose)
            for (CommandItem& item : command.items)
                if (item.kind == CommandItem::Kind::Fixed)
                    item.text.replace(QLatin1String(" -v "), QLatin1String(" "));
        const QString script =
            ScriptText(RenderPosix(command).value(), ScriptMode::Hidden, ScriptPlatform::Posix);
        // If the script cannot be written, nothing is run and the caller's exit status keeps its
        // old value.
        if (const Outcome<> written = WriteScriptFile(work_.filePath(HiddenScriptName), script); !written)
            return written.failure();
        const ScriptRun run = RunScriptHidden(work_.path(), HiddenScriptName);
        // A nonzero status is handed over but does not make Dump fail by itself; success or
        // failure of the result comes from reading the file.
        if (exitStatus)
            *exitStatus = run.exitStatus;
        return ReadDefinitionDump(work_.filePath(DefinitionDumpFileName));
    }

private Q_SLOTS:
    void initTestCase()
    {
        database_ = std::make_unique<TestDatabase>(QStringLiteral("dumpout"));
        // The names come in pairs that differ only by case or by a pattern character, and one
        // schema and table need quoting, so that a loosely quoted name would pick the wrong object
        // or none. The primary key and the default on t make the dump hold more than one object
        // and a rewritten column.
        database_->exec(QStringLiteral(
            "CREATE TABLE t (id integer PRIMARY KEY, txt text NOT NULL DEFAULT 'x');"
            "CREATE VIEW v AS SELECT id FROM t;"
            "CREATE TABLE \"MixedCase\" (a integer); CREATE TABLE mixedcase (b integer);"
            "CREATE TABLE \"a?c\" (a integer); CREATE TABLE abc (b integer);"
            "CREATE TABLE part (a integer, b text) PARTITION BY RANGE (a);"
            "CREATE TABLE part_low PARTITION OF part FOR VALUES FROM (0) TO (10);"
            "CREATE SCHEMA \"my schema\"; CREATE TABLE \"my schema\".\"Order \"\"Lines\"\"\" (a integer);"));
    }
    void cleanupTestCase() { database_.reset(); }

    // CR LF, LF and CR alone each end a line, and a line end closes a line rather than opening a
    // new one.
    void fileLines_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("empty") << QByteArray() << QStringList();
        // The last line, d, counts although no line end follows it.
        QTest::newRow("every line end") << QByteArray("a\r\nb\nc\rd") << QStringList{"a", "b", "c", "d"};
        QTest::newRow("final break adds no line") << QByteArray("a\n") << QStringList{"a"};
        // After a come LF, CR and CR LF, each closing an empty line: three empty entries. The
        // first CR stands alone because the next character is another CR, not LF.
        QTest::newRow("empty lines kept") << QByteArray("a\n\n\r\r\n") << QStringList{"a", "", "", ""};
        QTest::newRow("utf-8") << QByteArray("caf\xc3\xa9\n") << QStringList{QStringLiteral("café")};
    }
    void fileLines()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, lines);
        QCOMPARE(DumpFileLines(bytes), lines);
    }

    // Every form pg_dump writes gives the objects' blocks and nothing around them; -v's TOC lines
    // inside the blocks are the only difference.
    void cutByStructure_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        // The expected texts come from TableShown, which lacks the two empty lines at the end of
        // TableBody; the cut has to drop them before the closing comment.
        const QString plain = EditorText(TableShown);
        const QString verbose = EditorText(WithTocEntries(TableShown));
        QTest::newRow("older release") << Joined(TableHeader() + TableBody + Tail, "\n") << plain;
        QTest::newRow("restrict lines") << Joined(CurrentDump(false), "\n") << plain;
        QTest::newRow("restrict lines, CR LF") << Joined(CurrentDump(false), "\r\n") << plain;
        QTest::newRow("-v") << Joined(CurrentDump(true), "\n") << verbose;
        QTest::newRow("-v, CR LF") << Joined(CurrentDump(true), "\r\n") << verbose;
        // The first 17 lines end with the ten options, so the default_tablespace and access method
        // lines are gone; one empty line is put back before the first object.
        QTest::newRow("a view's shorter header")
            << Joined(TableHeader().mid(0, 17) + QStringList{""} + TableBody + Tail, "\n") << plain;
        // Removing one byte takes away the line end of the empty last line, so the file ends right
        // after the closing "--" line.
        QTest::newRow("no final line break")
            << Joined(TableHeader() + TableBody + Tail, "\n").chopped(1) << plain;
    }
    void cutByStructure()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        const Outcome<QString> definition = DefinitionFromDumpLines(DumpFileLines(bytes));
        QVERIFY2(definition.ok(), qPrintable(definition.failureText()));
        QCOMPARE((*definition), text);
        // With the TOC lines gone, the verbose rows must equal the plain text as well, which also
        // shows that nothing else was added.
        QCOMPARE(WithoutTocLines(*definition), EditorText(TableShown));
    }

    // Two failures are told apart: no object was found, or objects are there but the closing
    // comment is not.
    void incompleteDumpsGiveNoText_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("error");
        const QString noObject = QStringLiteral("The dump output holds no object definition.");
        const QString unfinished =
            QStringLiteral("The dump output ends before pg_dump's closing comment; the dump did not finish.");
        const QStringList dump = CurrentDump(true);
        QTest::newRow("empty file") << QStringList() << noObject;
        // The closing comment is present here, so the dump is complete; it fails only because
        // nothing lies between header and end.
        QTest::newRow("header only") << TableHeader() + Tail << noObject;
        // Ends with the line ");" of the CREATE TABLE statement, so an object has begun but
        // neither the rest nor the closing comment follows.
        QTest::newRow("cut off in a statement") << dump.mid(0, dump.indexOf(");") + 1) << unfinished;
        QTest::newRow("cut off in the closing comment") << dump.mid(0, dump.size() - 5) << unfinished;
        // The list stops just after the "dump complete" line inside the quoted comment text. That
        // look-alike must not be taken for the real closing comment.
        QTest::newRow("the closing line only in a statement")
            << TableHeader() + TableBody.mid(0, TableBody.indexOf("-- Completed on never';")) << unfinished;
    }
    void incompleteDumpsGiveNoText()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, error);
        const Outcome<QString> definition = DefinitionFromDumpLines(lines);
        QVERIFY(!definition.ok()); // no text at all, not an empty one
        QCOMPARE(definition.failureText(), error);
    }

    // A missing file is reported as a failure with its full path, the same text that
    // failedDumpLeavesNoFile expects after a failed run.
    void missingFile()
    {
        const QString path = work_.filePath(QStringLiteral("absent.txt"));
        const Outcome<QString> definition = ReadDefinitionDump(path);
        QVERIFY(!definition.ok()); // no text at all, not an empty one
        QCOMPARE(definition.failureText(), QStringLiteral("No such file or directory: ") + path);
    }

    void realTableDump()
    {
        // Starts empty, so the comparison with 0 also fails if the script was never run or gave no
        // exit status.
        std::optional<int> status;
        const Outcome<QString> definition = Dump(QStringLiteral("public"), QStringLiteral("t"), &status);
        QCOMPARE(status, std::optional<int>(0));
        QVERIFY2(definition.ok(), qPrintable(definition.failureText()));
        const QString owner = database_->server().user;
        // The dump gives the server's form of the table, not the text it was created with: the
        // default becomes 'x'::text and the primary key a separate ALTER TABLE. The owner is
        // inserted as it is, which fits only a user name that needs no quotes.
        QCOMPARE(WithoutTocLines(*definition),
                 EditorText({"--", "-- Name: t; Type: TABLE; Schema: public; Owner: " + owner, "--", "",
                             "CREATE TABLE public.t (", "    id integer NOT NULL,",
                             "    txt text DEFAULT 'x'::text NOT NULL", ");", "", "",
                             "ALTER TABLE public.t OWNER TO " + owner + ";", "", "--",
                             "-- Name: t t_pkey; Type: CONSTRAINT; Schema: public; Owner: " + owner, "--", "",
                             "ALTER TABLE ONLY public.t", "    ADD CONSTRAINT t_pkey PRIMARY KEY (id);"}));
    }

    void realViewDump()
    {
        const Outcome<QString> definition = Dump(QStringLiteral("public"), QStringLiteral("v"));
        QVERIFY2(definition.ok(), qPrintable(definition.failureText()));
        const QString owner = database_->server().user;
        // The server prints the view from its stored query, so SELECT id FROM t comes back with
        // the column qualified, the schema added and a line for each clause.
        QCOMPARE(WithoutTocLines(*definition),
                 EditorText({"--", "-- Name: v; Type: VIEW; Schema: public; Owner: " + owner, "--", "",
                             "CREATE VIEW public.v AS", " SELECT t.id", "   FROM public.t;", "", "",
                             "ALTER TABLE public.v OWNER TO " + owner + ";"}));
    }

    // pg_dump 15.18 writes more lines before the first object with -v than without; the text shown is
    // the same but for the TOC lines inside the blocks.
    void sameTextWithAndWithoutVerbose_data()
    {
        // The first column leaves out the owner, which the test appends; the last column marks it
        // with %1 where the line ends with it. The owner is known only from the server at run
        // time.
        QTest::addColumn<QString>("schema");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::newRow("table") << "public"
                               << "t"
                               << "-- Name: t; Type: TABLE; Schema: public"
                               << "    ADD CONSTRAINT t_pkey PRIMARY KEY (id);";
        QTest::newRow("partitioned table") << "public"
                                           << "part"
                                           << "-- Name: part; Type: TABLE; Schema: public"
                                           << "ALTER TABLE public.part OWNER TO %1;";
        QTest::newRow("view") << "public"
                              << "v"
                              << "-- Name: v; Type: VIEW; Schema: public"
                              << "ALTER TABLE public.v OWNER TO %1;";
        QTest::newRow("name with quotes") << "my schema"
                                          << "Order \"Lines\""
                                          << "-- Name: Order \"Lines\"; Type: TABLE; Schema: my schema"
                                          << "ALTER TABLE \"my schema\".\"Order \"\"Lines\"\"\" OWNER TO %1;";
    }
    void sameTextWithAndWithoutVerbose()
    {
        QFETCH(QString, schema);
        QFETCH(QString, name);
        QFETCH(QString, first);
        QFETCH(QString, last);
        const QString owner = database_->server().user;
        // Both runs write the same file, but the first text is already held in verbose when the
        // second run deletes it.
        const Outcome<QString> verbose = Dump(schema, name, nullptr, true);
        const Outcome<QString> quiet = Dump(schema, name, nullptr, false);
        QVERIFY2(verbose.ok(), qPrintable(verbose.failureText()));
        QVERIFY2(quiet.ok(), qPrintable(quiet.failureText()));
        // The leading CR LF requires the entry to follow another line, namely the "--" that opens
        // the object's comment block.
        QVERIFY(verbose->contains(QLatin1String("\r\n-- TOC entry ")));
        QVERIFY(!quiet->contains(QLatin1String("-- TOC entry ")));
        QCOMPARE(WithoutTocLines(*verbose), (*quiet));
        const QStringList lines = quiet->split(QStringLiteral("\r\n"));
        QCOMPARE(lines.value(0), QStringLiteral("--"));
        QCOMPARE(lines.value(1), first + QStringLiteral("; Owner: ") + owner);
        // The text ends with CR LF, so the split gives an empty last entry and the last real line
        // is the one before it. A row without %1 passes through the replacement unchanged.
        QCOMPARE(lines.value(lines.size() - 2), last.replace(QLatin1String("%1"), owner));
        QCOMPARE(lines.last(), QString()); // the last line's CR LF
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
        const Outcome<QString> definition = Dump(schema, name);
        QVERIFY2(definition.ok(), qPrintable(definition.failureText()));
        // Keeps the lines that start with CREATE; a second matching table would add another such
        // line and break the comparison with a single-entry list.
        const QStringList creates = definition->split(QStringLiteral("\r\n"))
                                        .filter(QRegularExpression(QStringLiteral("^CREATE ")));
        QCOMPARE(creates, QStringList{created});
    }

    // The dump of an unknown table ends with status 1 and leaves no output file, so the failure
    // comes from reading the missing file. This relies on Dump having deleted the file of the test
    // before.
    void failedDumpLeavesNoFile()
    {
        std::optional<int> status;
        const Outcome<QString> definition =
            Dump(QStringLiteral("public"), QStringLiteral("no such table"), &status);
        QCOMPARE(status, std::optional<int>(1));
        QCOMPARE(definition.failureText(),
                 QStringLiteral("No such file or directory: ") + work_.filePath(DefinitionDumpFileName));
    }
};

// Supplies main with a QCoreApplication and no GUI. The .moc include after it is needed because
// the class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(DumpOutputTest)
#include "tst_dump_output.moc"
