/*
 * Exercises the SQL completion functions without a window or a database, from the keyword list and
 * the word before the caret to the filling of the list. Each slot with a _data partner runs once
 * per row of that partner, and QFETCH picks the values up by column name, so the names must agree
 * on both sides. Table columns reach the filling code through a callback that takes a table's
 * index, which lets the tests count calls, throw from one, or serve texts kept by
 * QualifiedColumnTexts.
 */
#include "workbench/CompletionList.h"

#include <QCryptographicHash>
#include <QTest>

#include <stdexcept>

class TestCompletionList final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void keywords();
    void currentWord_data();
    void currentWord();
    void lowerAsciiOnly();
    void prefixMatches_data();
    void prefixMatches();
    void fill_data();
    void fill();
    void fillFetchesColumnsOfEveryTableInOrder();
    void failingColumnListingKeepsEarlierEntries();
    void keptTextsFollowTheColumns();
};

void TestCompletionList::keywords()
{
    const QStringList& keywords = CompletionKeywords();
    QCOMPARE(keywords.size(), 570);
    QCOMPARE(keywords.first(), "ABS");
    QCOMPARE(keywords.last(), "ZONE");
    for (const char* odd :
         {"CONSTRUCTORCREATE", "EMPTH", "ORDINALITYORGANIZATION", "SEDDEV_SAMP", "STDEV_POP", "END-EXEC"})
        QVERIFY2(keywords.contains(odd), odd);
    // The list is not in plain character order, so sorting it fails here: an underscore has a
    // higher code than D, yet ADD_MONTHS precedes ADDDATE, and WITHOUT precedes WHILE. A missing
    // word cannot slip through, because indexOf then gives -1.
    QCOMPARE(keywords.indexOf("ADDDATE"), keywords.indexOf("ADD_MONTHS") + 1);
    QCOMPARE(keywords.indexOf("WHILE"), keywords.indexOf("WITHOUT") + 1);
    // Digest of the published list joined with commas; any typo, loss or reordering changes it.
    QCOMPARE(QCryptographicHash::hash(keywords.join(u',').toUtf8(), QCryptographicHash::Sha1).toHex(),
             QByteArray("7ecc22631eae914183d11b9379b374f035423b39"));
}

void TestCompletionList::currentWord_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("caret");
    QTest::addColumn<QString>("word");

    // The caret counts the characters to its left. The word runs back from there to the nearest
    // separator: ten characters into "SELECT sel", the blank at index 6 ends the search and leaves
    // "sel".
    QTest::newRow("after a word") << "SELECT sel" << 10 << "sel";
    QTest::newRow("inside a word") << "select" << 3 << "sel";
    QTest::newRow("after a blank") << "sel " << 4 << "";
    QTest::newRow("after a tab") << "x\tor" << 4 << "or";
    QTest::newRow("after a control character") << QString("x\x01or") << 4 << "or";
    QTest::newRow("after an opening parenthesis") << "count(" << 6 << "";
    QTest::newRow("after a full stop") << "orders." << 7 << "";
    QTest::newRow("after table and full stop") << "orders.qt" << 9 << "qt";
    QTest::newRow("brackets and closing parenthesis") << "[a]b)c" << 6 << "c";
    QTest::newRow("other punctuation belongs to the word") << "a!b,c" << 5 << "a!b,c";
    QTest::newRow("non-ASCII belongs to the word") << "x Éco\u00A0le" << 8 << "Éco\u00A0le";
    QTest::newRow("start of line") << "abc" << 0 << "";
    // A caret outside the line is tolerated at both ends: 99 acts like the line's length 3, and -1
    // like 0.
    QTest::newRow("caret past the end") << "abc" << 99 << "abc";
    QTest::newRow("negative caret") << "abc" << -1 << "";
}

void TestCompletionList::currentWord()
{
    QFETCH(QString, line);
    QFETCH(int, caret);
    QFETCH(QString, word);
    QCOMPARE(CurrentCompletionWord(line, caret), word);
}

void TestCompletionList::lowerAsciiOnly()
{
    QCOMPARE(LowerAsciiOnly("SELECT_1-Z"), "select_1-z");
    // QString::toLower would also turn É and Ä into small letters; here they must stay while the
    // C, O, L and E beside them change.
    QCOMPARE(LowerAsciiOnly("ÉCOLE Ä"), "École Ä");
}

void TestCompletionList::prefixMatches_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("candidate");
    QTest::addColumn<bool>("matches");

    QTest::newRow("lower word") << "sel"
                                << "SELECT" << true;
    QTest::newRow("mixed case") << "SeL"
                                << "select" << true;
    QTest::newRow("whole candidate") << "select"
                                     << "SELECT" << true;
    // An empty word must match nothing, whereas QString::startsWith is true for an empty prefix,
    // so a plain startsWith would not do.
    QTest::newRow("empty word") << ""
                                << "SELECT" << false;
    QTest::newRow("word longer than candidate") << "selects"
                                                << "SELECT" << false;
    QTest::newRow("not at the start") << "lect"
                                      << "SELECT" << false;
    QTest::newRow("accented letters are not folded") << "é"
                                                     << "École" << false;
    QTest::newRow("accented letters equal") << "ÉC"
                                            << "École" << true;
}

void TestCompletionList::prefixMatches()
{
    QFETCH(QString, word);
    QFETCH(QString, candidate);
    QFETCH(bool, matches);
    QCOMPARE(CompletionPrefixMatches(word, candidate), matches);
}

void TestCompletionList::fill_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<QStringList>("tables");
    // One list per table, at the same index as in tables. These are bare column names; the table's
    // name and a full stop go in front before they are matched.
    QTest::addColumn<QList<QStringList>>("columns");
    QTest::addColumn<QStringList>("functions");
    QTest::addColumn<QStringList>("views");
    QTest::addColumn<QStringList>("types");
    // The expected order is part of the check: keywords, then each table followed directly by its
    // columns, then functions, views and types.
    QTest::addColumn<QStringList>("entries");

    const QStringList orders{"orders"};
    const QList<QStringList> orderColumns{{"id", "qty"}};

    // Matching ignores case but entries keep their own spelling, as in SEL_VIEW and seltype.
    // Neither orders nor orders.id starts with the word, so nothing of that table appears between
    // SELECT and Selections.
    QTest::newRow("sel: SELECT first, then names in every kind")
        << "sel" << QStringList{"orders", "Selections"} << QList<QStringList>{{"id"}, {"a", "b"}}
        << QStringList{"select_all", "other"} << QStringList{"SEL_VIEW"} << QStringList{"seltype"}
        << QStringList{"SELECT",     "Selections", "Selections.a", "Selections.b",
                       "select_all", "SEL_VIEW",   "seltype"};
    QTest::newRow("ord with orders(id, qty)")
        << "ord" << orders << orderColumns << QStringList{"ordinal_fn"} << QStringList() << QStringList()
        << QStringList{"ORD",        "ORDER",     "ORDINALITYORGANIZATION", "orders", "orders.id",
                       "orders.qty", "ordinal_fn"};
    QTest::newRow("unnes matches only UNNEST") << "unnes" << orders << orderColumns << QStringList()
                                               << QStringList() << QStringList() << QStringList{"UNNEST"};
    QTest::newRow("lower-case select") << "select" << orders << orderColumns << QStringList() << QStringList()
                                       << QStringList() << QStringList{"SELECT"};
    QTest::newRow("xml matches nothing") << "xml" << orders << orderColumns << QStringList() << QStringList()
                                         << QStringList() << QStringList();
    QTest::newRow("empty word matches nothing") << "" << orders << orderColumns << QStringList{"f"}
                                                << QStringList{"v"} << QStringList{"t"} << QStringList();
    QTest::newRow("bare column names are not offered") << "qty" << orders << orderColumns << QStringList()
                                                       << QStringList() << QStringList() << QStringList();
    QTest::newRow("overloaded function once per overload")
        << "calc" << QStringList() << QList<QStringList>() << QStringList{"calc_total", "calc_total", "other"}
        << QStringList() << QStringList() << QStringList{"calc_total", "calc_total"};
    // The column listing goes by name, so each of the two tables gets the columns of both.
    QTest::newRow("table in two schemas")
        << "ite" << QStringList{"items", "items"}
        << QList<QStringList>{{"code", "id", "id", "price"}, {"code", "id", "id", "price"}} << QStringList()
        << QStringList() << QStringList()
        << QStringList{"ITERATE", "items",      "items.code", "items.id", "items.id",   "items.price",
                       "items",   "items.code", "items.id",   "items.id", "items.price"};
    // "ORDERS.Q" has eight characters, too many for the table entry "orders" to match. Of the
    // qualified names, "orders.id" differs at the eighth character and "orders2.qty" at the
    // seventh, where it has 2 instead of the full stop.
    QTest::newRow("word reaching into the column")
        << "ORDERS.Q" << QStringList{"orders", "orders2"} << QList<QStringList>{{"id", "qty"}, {"qty"}}
        << QStringList() << QStringList() << QStringList() << QStringList{"orders.qty"};
    QTest::newRow("word ending at the full stop")
        << "orders." << QStringList{"orders", "orders2"} << QList<QStringList>{{"id", "qty"}, {"qty"}}
        << QStringList() << QStringList() << QStringList() << QStringList{"orders.id", "orders.qty"};
}

void TestCompletionList::fill()
{
    QFETCH(QString, word);
    QFETCH(QStringList, tables);
    QFETCH(QList<QStringList>, columns);
    QFETCH(QStringList, functions);
    QFETCH(QStringList, views);
    QFETCH(QStringList, types);
    QFETCH(QStringList, entries);

    // The texts kept between rebuilds give the entries that building them anew gives, in the same order.
    QualifiedColumnTexts kept;
    const std::vector<QStringList>& qualified = kept.of(tables, {columns.begin(), columns.end()});
    // The stale entry must be gone afterwards: filling replaces what the list held rather than
    // adding to it.
    QStringList filled{"left from the last rebuild"};
    FillCompletionList(
        word, tables, [&](int i) { return qualified[std::size_t(i)]; }, functions, views, types, filled);
    QCOMPARE(filled, entries);
    QStringList built;
    FillCompletionList(
        word, tables, [&](int i) { return QualifiedColumnNames(tables.at(i), columns.at(i)); }, functions,
        views, types, built);
    QCOMPARE(built, entries);
}

void TestCompletionList::fillFetchesColumnsOfEveryTableInOrder()
{
    // Nothing offered here starts with "zzz", yet the callback must still run for each table, in
    // list order. Fetching columns only for matching tables would fail here.
    QList<int> calls;
    QStringList entries;
    FillCompletionList(
        "zzz", {"a", "b", "c"},
        [&](int i) {
            calls.append(i);
            return QStringList{"id"};
        },
        {}, {}, {}, entries);
    QCOMPARE(calls, (QList<int>{0, 1, 2}));
    QVERIFY(entries.isEmpty());
}

void TestCompletionList::failingColumnListingKeepsEarlierEntries()
{
    QStringList entries;
    bool thrown = false;
    try {
        // Entries are added table by table, and the exception passes out of the call. Table 0 is
        // complete when table 1 throws, so its three entries stay after the keywords; "ordinals"
        // and "ord_fn" also match the word but come later and are not reached.
        FillCompletionList(
            "ord", {"orders", "broken", "ordinals"},
            [](int i) {
                if (i == 1)
                    throw std::runtime_error("current transaction is aborted");
                return QualifiedColumnNames(i == 0 ? "orders" : "ordinals", {"id", "qty"});
            },
            {"ord_fn"}, {}, {}, entries);
    } catch (const std::runtime_error&) {
        thrown = true;
    }
    QVERIFY(thrown);
    QCOMPARE(entries,
             (QStringList{"ORD", "ORDER", "ORDINALITYORGANIZATION", "orders", "orders.id", "orders.qty"}));
}

// The texts are built once and kept while the tables and their columns stay; a table whose name or
// columns change gets its texts anew, the others keep theirs, and the order stays that of the tables.
void TestCompletionList::keptTextsFollowTheColumns()
{
    QualifiedColumnTexts kept;
    QStringList tables{"orders", "orders", "items"};
    std::vector<QStringList> columns{{"id", "qty"}, {"id", "qty"}, {"a"}};
    // A copy, so later calls leave it alone. QString copies share their characters until changed,
    // and while this copy holds them no new string can get the same address. That makes comparing
    // constData pointers a true test of whether a text was kept or built anew.
    const std::vector<QStringList> first = kept.of(tables, columns);
    QCOMPARE(first, (std::vector<QStringList>{
                        {"orders.id", "orders.qty"}, {"orders.id", "orders.qty"}, {"items.a"}}));
    // Asked again, the same texts, shared rather than built.
    QCOMPARE(kept.of(tables, columns)[0][0].constData(), first[0][0].constData());

    // One change of each kind: table 2 gets a column, table 1 another name. Table 0 is untouched,
    // so its text must still be at the old address.
    columns[2] = {"a", "b"};
    tables[1] = "other";
    const std::vector<QStringList> changed = kept.of(tables, columns);
    QCOMPARE(changed, (std::vector<QStringList>{
                          {"orders.id", "orders.qty"}, {"other.id", "other.qty"}, {"items.a", "items.b"}}));
    QCOMPARE(changed[0][0].constData(), first[0][0].constData());

    // Fewer tables in another order: index 0 now belongs to items, so texts must not be reused by
    // position alone. The table orders has also lost qty, and that text must go.
    tables = {"items", "orders"};
    columns = {{"a"}, {"id"}};
    QCOMPARE(kept.of(tables, columns), (std::vector<QStringList>{{"items.a"}, {"orders.id"}}));
    QVERIFY(kept.of({}, {}).empty());
}

// Runs the slots under a QCoreApplication, so no display is needed. A class with Q_OBJECT that
// lives in a .cpp file needs its moc output included there, as below.
QTEST_GUILESS_MAIN(TestCompletionList)
#include "tst_completion_list.moc"
