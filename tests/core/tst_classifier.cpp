/*
 * Holds the statement classifier to hand-worked tables and to a second, reference implementation.
 * The tables for the two strips and for the classification run their inputs through both. Two
 * further slots feed random texts and a folder of SQL files to both and stop at the first
 * difference, which FirstDifference finds and Mismatch puts into words. Text goes through in a
 * fixed order: lines become editor text, comments are stripped, and the rest is classified by a
 * number in which 0 stands for no command found.
 */
#include "tests/support/ReferenceClassifier.h"
#include "workbench/StatementClassifier.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStringList>
#include <QTest>

#include <algorithm>

#include <cstdint>
#include <iterator>
#include <random>

namespace {

// Line breaks and other control characters made visible, so that a failing text can be read back.
QString Shown(QStringView text)
{
    QString shown;
    for (const QChar c : text) {
        // The backslash is doubled as well, or a backslash followed by n in the text would look
        // the same as a line feed.
        if (c == u'\n')
            shown += QLatin1StringView("\\n");
        else if (c == u'\r')
            shown += QLatin1StringView("\\r");
        else if (c == u'\\')
            shown += QLatin1StringView("\\\\");
        else
            shown += c;
    }
    return u'"' + shown + u'"';
}

// A long text is shown only around the place where the two results part.
QString Mismatch(const QString& what, const QString& input, const QString& actual, const QString& expected)
{
    constexpr qsizetype shortText = 200;
    constexpr qsizetype context = 60;
    // All texts go in with one arg call, which does not look for place markers inside what it has
    // just inserted; a %1 in the SQL stays as it is.
    if (input.size() <= shortText)
        return QStringLiteral("%1(%2) gives %3, expected %4")
            .arg(what, Shown(input), Shown(actual), Shown(expected));
    qsizetype at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at])
        ++at;
    // Sixty characters before the difference and sixty from it on are shown: a difference at 1000
    // gives characters 940 to 1059. Near the start the maximum keeps the window from beginning
    // below 0.
    const qsizetype from = std::max<qsizetype>(0, at - context);
    return QStringLiteral("%1 of a text of %2 characters parts at %3: gives ...%4, expected ...%5")
        .arg(what)
        .arg(input.size())
        .arg(at)
        .arg(Shown(QStringView(actual).mid(from, 2 * context)),
             Shown(QStringView(expected).mid(from, 2 * context)));
}

// What both implementations are compared on: the two strips and the classification, each on its own.
QString FirstDifference(const QString& text)
{
    // An empty return means that both agree. The strips come first, so a difference there is
    // reported under its own name and not as a wrong type; past that check, stripped is the same
    // for both implementations.
    const QString stripped = StripComments(text);
    const QString referenceStripped = ReferenceStripComments(text);
    if (stripped != referenceStripped)
        return Mismatch(QStringLiteral("StripComments"), text, stripped, referenceStripped);
    const QString unquoted = StripQuotedText(text);
    const QString referenceUnquoted = ReferenceStripQuotedText(text);
    if (unquoted != referenceUnquoted)
        return Mismatch(QStringLiteral("StripQuotedText"), text, unquoted, referenceUnquoted);
    for (const QString& statement : {text, stripped}) {
        const int type = ClassifyStatement(statement);
        const int referenceType = ReferenceClassify(statement);
        if (type != referenceType)
            return Mismatch(QStringLiteral("ClassifyStatement"), statement, QString::number(type),
                            QString::number(referenceType));
    }
    return {};
}

// Random texts built from the characters the rules react to and from pieces that combine them.
class TextGenerator final {
public:
    explicit TextGenerator(std::uint32_t seed) : random_(seed) {}

    QString next()
    {
        // Quotes, dashes, slashes and blanks are repeated in the list and so drawn more often,
        // which makes pairs such as -- or '' likelier. The last two characters, é and the long s,
        // lie outside ASCII.
        static const QString characters =
            QString::fromUtf8("'''---**///\"\"$$\\Ee   \r\n\ncReAtOpyLdInsUvm_1x\xc3\xa9\xc5\xbf");
        static const QString pieces[] = {"\r\n",   "create", "DROP",     "Select", "insert", "upDate",
                                         "delete", "vacuum", "TRUNCATE", "copy",   "alter",  "--",
                                         "/*",     "*/",     "''",       "$$",     "$a$",    "E'",
                                         "$1",     "$a",     "a$",       "\n--"};
        // One draw covers both lists: numbers below the 45 characters pick a character, the rest a
        // piece, so 45 picks the first piece. The standard fixes the engine's output for a seed,
        // so the plain remainder gives the same texts with any library, which a distribution
        // object would not promise.
        const auto choices = std::uint32_t(characters.size() + std::size(pieces));
        const std::uint32_t length = random_() % 41;
        QString text;
        for (std::uint32_t i = 0; i < length; ++i) {
            const std::uint32_t choice = random_() % choices;
            if (choice < characters.size())
                text += characters[choice];
            else
                text += pieces[choice - characters.size()];
        }
        return text;
    }

private:
    std::mt19937 random_;
};

QString ReadText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return QString::fromUtf8(file.readAll());
}

// The file as the editor would hand it over: its lines, each ended by "\r\n".
QString AsEditorText(const QString& fileText)
{
    // A text ending in a line feed splits into one empty string too many: two ended lines give
    // three strings, and the last is dropped. A real blank line at the end stays.
    QStringList lines = fileText.split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    // Lines from a file with \r\n breaks still carry the \r; if it were left in, EditorText would
    // put a second one after it.
    for (QString& line : lines)
        if (line.endsWith(u'\r'))
            line.chop(1);
    return EditorText(lines);
}

} // namespace

// The tables hold the rules' outcomes worked out by hand; the reference must meet them as well, since
// the comparisons on generated texts and on the corpus take it as the yardstick.
class TestClassifier final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void classifiesEditorText_data();
    void classifiesEditorText();
    void classifiesStatement_data();
    void classifiesStatement();
    void stripsComments_data();
    void stripsComments();
    void stripsQuotedText_data();
    void stripsQuotedText();
    void namesOutcome_data();
    void namesOutcome();
    void buildsEditorText_data();
    void buildsEditorText();
    void tellsPlainSelects_data();
    void tellsPlainSelects();
    // Qt Test runs the slots in the order of their declaration, so the tables have tested the
    // reference before it serves as the yardstick in these two.
    void generatedTextsMatchReference();
    void corpusMatchesReference();
};

// clang-format off
void TestClassifier::classifiesEditorText_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("type");

    QTest::newRow("word inside a name") << QStringList{"select name, created_at from customers"} << 0;
    QTest::newRow("deleted is no delete") << QStringList{"update t set deleted = true"} << 7;
    QTest::newRow("insert before select") << QStringList{"insert into t select * from u"} << 4;
    // The kinds are tried in a fixed order, whatever their place in the text: create outranks the
    // drop that stands before it.
    QTest::newRow("create before drop") << QStringList{"drop table a;", "create table a (x int);"} << 1;
    QTest::newRow("leading comment stripped") << QStringList{"-- drop old rows", "select * from t"} << 0;
    // StripComments removes a line comment that begins on the first line of what is left; this one
    // is on the second, stays, and its drop decides the type.
    QTest::newRow("later comment kept") << QStringList{"select * from t", "-- drop later"} << 3;
    QTest::newRow("quoted keyword") << QStringList{"select 'drop' as x"} << 0;
    QTest::newRow("vacuum") << QStringList{"VACUUM"} << 8;
    QTest::newRow("vacuum lower") << QStringList{"vacuum full"} << 8;
    QTest::newRow("vacuum mixed") << QStringList{"VaCuUm analyze t"} << 8;
    QTest::newRow("copy") << QStringList{"copy t to stdout"} << 11;
    QTest::newRow("alter") << QStringList{"alter table t add c int"} << 2;
    QTest::newRow("truncate") << QStringList{"truncate t"} << 9;
    QTest::newRow("delete") << QStringList{"delete from t"} << 6;
    QTest::newRow("select") << QStringList{"select 1"} << 0;
    QTest::newRow("lower stem is no word") << QStringList{"select creator from t"} << 0;
    QTest::newRow("capital stem is no word") << QStringList{"select CREATOR from t"} << 0;
    QTest::newRow("setting named after a command") << QStringList{"show vacuum_cost_delay"} << 0;
    QTest::newRow("command after a name holding another") << QStringList{"update t set dropped_at = now()"} << 7;
    QTest::newRow("empty literal stops removal") << QStringList{"select '', 'drop'"} << 3;
    QTest::newRow("minus signs pair like quotes") << QStringList{"select total - dropped - 1 from t"} << 0;
    // The first cut runs from the asterisk to just past 'x', the next takes 'drop' away; what
    // remains, select or b =, holds no command.
    QTest::newRow("cut starts at asterisk") << QStringList{"select * from t where a = 'x' or b = 'drop'"} << 0;
    QTest::newRow("quoted comment marker") << QStringList{"update posts set a = '--', b = 'x'"} << 7;
}
// clang-format on

void TestClassifier::classifiesEditorText()
{
    QFETCH(QStringList, lines);
    QFETCH(int, type);
    const QString text = EditorText(lines);
    QCOMPARE(ClassifyStatement(StripComments(text)), type);
    QCOMPARE(ReferenceClassify(ReferenceStripComments(text)), type);
}

// clang-format off
void TestClassifier::classifiesStatement_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<int>("type");

    QTest::newRow("stem is no word") << "DRO\n" << 0;
    QTest::newRow("whole word at the end") << "CREATE" << 1;
    QTest::newRow("whole word at the start") << "drop x" << 3;
    QTest::newRow("stem then blank") << "CREAT x" << 0;
    QTest::newRow("word inside a longer word") << "Created" << 0;
    QTest::newRow("select glued to a word") << "selectTRUNCATE x" << 0;
    // The long s folds to s under Unicode case rules, so a comparison by those rules would find
    // insert here. The string is split because the e after \xbf would be read as a further hex
    // digit.
    QTest::newRow("long s is no s") << QString::fromUtf8("in\xc5\xbf" "ert x") << 0;
    QTest::newRow("underscore after") << "copy_of" << 0;
    QTest::newRow("underscore before") << "x_update" << 0;
    QTest::newRow("digit after") << "drop1" << 0;
    QTest::newRow("digit before") << "2drop" << 0;
    QTest::newRow("dollar before") << "$drop" << 0;
    QTest::newRow("dollar after") << "drop$" << 0;
    QTest::newRow("letter outside ASCII after") << QString::fromUtf8("drop\xc3\xa9") << 0;
    QTest::newRow("letter outside ASCII before") << QString::fromUtf8("\xc3\xa9" "drop") << 0;
    QTest::newRow("punctuation around") << "(drop);" << 3;
    QTest::newRow("qualified name") << "t.delete" << 6;
    QTest::newRow("line breaks around") << "\r\nTRUNCATE\r\n" << 9;
    QTest::newRow("quoted identifier is still searched") << "select \"drop\" from t" << 3;
    // The search has to go on after a hit that is no whole word: the drop in dropped is passed
    // over, the second one counts.
    QTest::newRow("later whole word decides") << "dropped; drop" << 3;
    QTest::newRow("order among whole words") << "update x; insert y; copy z" << 11;
}
// clang-format on

void TestClassifier::classifiesStatement()
{
    QFETCH(QString, statement);
    QFETCH(int, type);
    QCOMPARE(ClassifyStatement(statement), type);
    QCOMPARE(ReferenceClassify(statement), type);
}

// clang-format off
void TestClassifier::stripsComments_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("statement");

    // Once the first line is cut, the next comment stands on the first line in turn and goes as
    // well.
    QTest::newRow("top comment lines") << "-- a\n-- b\nselect 1\n" << "select 1\n";
    QTest::newRow("first line comment joins lines") << "select 1 -- note\nfrom t\n" << "select 1 from t\n";
    QTest::newRow("later line comment stays") << "select 1\nfrom t -- note\n" << "select 1\nfrom t -- note\n";
    QTest::newRow("no line feed") << "select 1 -- note" << "select 1 -- note";
    QTest::newRow("block comments") << "/* a */select /* b */1" << "select 1";
    QTest::newRow("close before open") << "*/ select /* b */ 1" << "*/ select /* b */ 1";
    QTest::newRow("no nesting") << "/* a /* b */ c */" << " c */";
    QTest::newRow("overlapping markers") << "/*/ x" << " x";
    QTest::newRow("unclosed block") << "x /* never closed" << "x /* never closed";
    QTest::newRow("line then block") << "select /* a */ 1 -- c\nfrom t" << "select  1 from t";
    QTest::newRow("cut joins slash and star") << "a//**/*x*/b" << "ab";

    QTest::newRow("dashes in a literal") << "update posts set a = '--', b = 'x'\r\n" << "update posts set a = '--', b = 'x'\r\n";
    QTest::newRow("block markers in literals") << "select '/*' || x, '*/'\r\n" << "select '/*' || x, '*/'\r\n";
    QTest::newRow("dashes in a dollar body") << "select $$ -- kept $$\r\n" << "select $$ -- kept $$\r\n";
    QTest::newRow("block in a tagged body") << "select $body$ /* kept */ $body$, 1\r\n" << "select $body$ /* kept */ $body$, 1\r\n";
    QTest::newRow("dashes in an identifier") << "select \"odd--name\" from t\r\n" << "select \"odd--name\" from t\r\n";
    QTest::newRow("escaped quote in E literal") << "select E'\\'--' as x\r\n" << "select E'\\'--' as x\r\n";
    QTest::newRow("doubled quote in literal") << "select 'it''s -- kept'\r\n" << "select 'it''s -- kept'\r\n";
    QTest::newRow("quote in a removed comment") << "-- it's\nselect '--'\n" << "select '--'\n";
    // The comment on the second line stays, yet its apostrophe must not open a literal, or the
    // block comment after it would be taken for quoted text and kept.
    QTest::newRow("quote in a kept comment") << "select 1\n-- don't\n/* x */select 2\n" << "select 1\n-- don't\nselect 2\n";
    QTest::newRow("quote in a block comment") << "/* it's */ select '/*' x\n" << " select '/*' x\n";
    QTest::newRow("dollars inside a word") << "select a$$b -- gone\nfrom t\n" << "select a$$b from t\n";
    QTest::newRow("stray dollar in a body") << "select $a$ x $$a$ -- gone\nfrom t\n" << "select $a$ x $$a$ from t\n";
    QTest::newRow("positional parameter") << "select $1 -- gone\nfrom t\n" << "select $1 from t\n";
    // With the comment and its line feed gone the two literals touch and read as one, 'a''--', so
    // the dashes are inside a literal and stay.
    QTest::newRow("cut doubles a quote") << "select 'a'-- x\n'--'\n" << "select 'a''--'\n";
}
// clang-format on

void TestClassifier::stripsComments()
{
    QFETCH(QString, text);
    QFETCH(QString, statement);
    QCOMPARE(StripComments(text), statement);
    QCOMPARE(ReferenceStripComments(text), statement);
}

// clang-format off
void TestClassifier::stripsQuotedText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("copy");

    // The cut goes from the first apostrophe through the second and one character beyond, here the
    // blank.
    QTest::newRow("literal and the character after it") << "select 'drop' as x" << "select as x";
    // Apostrophes are treated like minus signs, and the first of a pair is turned into an
    // asterisk. Here the second sign follows at once, which ends the work and leaves these marks
    // in the copy.
    QTest::newRow("empty literal stops") << "a = '' and b = 'drop'" << "a = *- and b = -drop-";
    // The cut begins at the first asterisk in the text, which is the one after select and not the
    // mark put in for the apostrophe, so all the rest goes.
    QTest::newRow("asterisk starts the first cut") << "select * from t where a = 'x'" << "select ";
    QTest::newRow("lone minus") << "select 1 - 2" << "select 1 * 2";
    QTest::newRow("lone apostrophe") << "it's" << "it*s";
    // The first cut takes 'a' and its blank and leaves * 'b'. The asterisk left over becomes a
    // backslash, so that the second cut begins at 'b' and not there.
    QTest::newRow("asterisks left become backslashes") << "'a' * 'b'" << "\\ ";
    QTest::newRow("cut at the end") << "'a'" << "";
    QTest::newRow("nothing quoted") << "select * from t" << "select * from t";
    QTest::newRow("minus signs pair") << "x - y - z" << "x z";
    QTest::newRow("adjacent dashes stop") << "a -- b" << "a *- b";
    QTest::newRow("later stop") << "'a' b '' c" << "b *- c";
}
// clang-format on

void TestClassifier::stripsQuotedText()
{
    QFETCH(QString, text);
    QFETCH(QString, copy);
    QCOMPARE(StripQuotedText(text), copy);
    QCOMPARE(ReferenceStripQuotedText(text), copy);
}

void TestClassifier::namesOutcome_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("message");

    QTest::newRow("create") << 1 << "Create query ok.";
    QTest::newRow("alter") << 2 << "Alter query ok.";
    QTest::newRow("drop") << 3 << "Drop query ok.";
    QTest::newRow("insert") << 4 << "Insert query ok.";
    QTest::newRow("unassigned 5") << 5 << "Unknown query type";
    QTest::newRow("delete") << 6 << "Delete query ok.";
    QTest::newRow("update") << 7 << "Update query ok.";
    QTest::newRow("vacuum") << 8 << "VACUUM, ok.";
    QTest::newRow("truncate") << 9 << "Truncate, ok.";
    QTest::newRow("truncate cascaded") << 10 << "Truncate cascaded, ok.";
    QTest::newRow("copy") << 11 << "Copy, ok.";
    QTest::newRow("row-returning") << 0 << "Unknown query type";
}

void TestClassifier::namesOutcome()
{
    QFETCH(int, type);
    QFETCH(QString, message);
    QCOMPARE(OutcomeMessage(type), message);
}

void TestClassifier::buildsEditorText_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("text");

    QTest::newRow("no lines") << QStringList{} << "";
    QTest::newRow("two letters make four characters") << QStringList{"ab"} << "ab\r\n";
    QTest::newRow("last line ended too") << QStringList{"select 1", "from t"} << "select 1\r\nfrom t\r\n";
}

void TestClassifier::buildsEditorText()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, text);
    QCOMPARE(EditorText(lines), text);
}

void TestClassifier::generatedTextsMatchReference()
{
    constexpr int count = 200'000;
    TextGenerator generator(20240611);
    for (int i = 0; i < count; ++i) {
        const QString difference = FirstDifference(generator.next());
        // QFAIL returns from the slot, so the first difference ends the run. With the fixed seed a
        // second run meets the same text again.
        if (!difference.isEmpty())
            QFAIL(qPrintable(difference));
    }
    qInfo("%d generated texts agree with the reference", count);
}

void TestClassifier::corpusMatchesReference()
{
    const QString corpus = qEnvironmentVariable("TOVALIN_TESTDATA") + QLatin1StringView("/sql-corpus");
    // The variable is tested on its own, since without it the path would be /sql-corpus at the
    // root of the file system. A missing corpus fails the test instead of skipping it.
    if (qEnvironmentVariableIsEmpty("TOVALIN_TESTDATA") || !QDir(corpus).exists())
        QFAIL(qPrintable(QStringLiteral("no SQL corpus at ") + corpus +
                         QStringLiteral(" (tests/data/sql-corpus, with TOVALIN_TESTDATA set)")));
    QStringList paths;
    for (QDirIterator it(corpus, {QStringLiteral("*.sql")}, QDir::Files, QDirIterator::Subdirectories);
         it.hasNext();)
        paths << it.next();
    paths.sort();

    // The reference is quadratic; past this size only the program's own scans run.
    constexpr qsizetype referenceLimit = 300 * 1024;
    for (const QString& path : paths) {
        const QString fileText = ReadText(path);
        // The limit of 307200 characters is applied to the file's own text and settles the matter
        // for both forms, though the editor form can be longer by one character a line.
        const bool compared = fileText.size() < referenceLimit;
        for (const QString& text : {fileText, AsEditorText(fileText)}) {
            if (!compared) {
                // The result is dropped: for a large file the run shows that the scans come to an
                // end, not that the type is right.
                ClassifyStatement(StripComments(text));
                continue;
            }
            const QString difference = FirstDifference(text);
            if (!difference.isEmpty())
                QFAIL(qPrintable(QDir(corpus).relativeFilePath(path) + QLatin1StringView(": ") + difference));
        }
        qInfo("%s %s", qPrintable(QDir(corpus).relativeFilePath(path)),
              compared ? "agrees with the reference" : "run without the reference");
    }
}

void TestClassifier::tellsPlainSelects_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<bool>("plain");
    QTest::newRow("select") << "select * from t" << true;
    QTest::newRow("upper case, blanks and a final semicolon") << "  SELECT 1 ;; " << true;
    QTest::newRow("a word that holds into") << "select intonation from t" << true;
    QTest::newRow("select into makes a table") << "select a into b from t" << false;
    // Quoted text is not taken out first, so a select that makes no table can be refused as well;
    // the row fixes that outcome.
    QTest::newRow("into in quoted text counts") << "select 'into' from t" << false;
    QTest::newRow("a second statement") << "select 1; drop table t" << false;
    // A with clause can carry a delete, so the statement does not count as plain even though a
    // select follows.
    QTest::newRow("with") << "with x as (delete from t returning *) select * from x" << false;
    QTest::newRow("update") << "update t set a = 1" << false;
    QTest::newRow("empty") << "" << false;
}

void TestClassifier::tellsPlainSelects()
{
    QFETCH(QString, statement);
    QFETCH(bool, plain);
    QCOMPARE(IsPlainSelect(statement), plain);
}

QTEST_GUILESS_MAIN(TestClassifier)
#include "tst_classifier.moc"
