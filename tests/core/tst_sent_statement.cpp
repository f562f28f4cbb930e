// The text a run sends for a piece of the editor, and the way back from a server's error position to
// the character of that piece.
#include "workbench/SentStatement.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestSentStatement final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sendsTheRunCommandsText()
    {
        const SentStatement sent(u"-- note\nselect 1\r\n  /* c */ from t;"_s);
        QCOMPARE(sent.editorText(), u"-- note\r\nselect 1\r\n  /* c */ from t;\r\n"_s);
        QCOMPARE(sent.statement(), u"select 1\r\n   from t;\r\n"_s);
    }

    // "^" in the chosen text marks where the position must lead; the position counts characters of the
    // sent statement from 1, a character outside the BMP being one.
    void mapsThePositionBack_data()
    {
        QTest::addColumn<QString>("marked");
        QTest::addColumn<int>("position");
        QTest::newRow("the first character") << u"^select x"_s << 1;
        QTest::newRow("after characters outside the BMP") << u"select '😀😀', ^x"_s << 14;
        QTest::newRow("on a later line, LF breaks") << u"select 1,\n  ^x"_s << 14;
        QTest::newRow("on a later line, CR LF and CR breaks") << u"select 1,\r\n\r  ^x"_s << 16;
        QTest::newRow("a line break is its line's end") << u"select 1^\nfrom"_s << 9;
        QTest::newRow("the second half of the CR LF too") << u"select 1^\nfrom"_s << 10;
        QTest::newRow("past line comments at the top") << u"-- é\n-- 😀\nselect ^x"_s << 8;
        QTest::newRow("past block comments") << u"select /* ö */ 1, /* a\nb */ ^x"_s << 13;
        QTest::newRow("the end of the statement") << u"select 1 +^"_s << 13;
    }
    void mapsThePositionBack()
    {
        QFETCH(QString, marked);
        QFETCH(int, position);
        const qsizetype expected = marked.indexOf(u'^');
        const SentStatement sent(QString(marked).remove(expected, 1));
        QCOMPARE(sent.chosenIndex(position), expected);
    }

    void positionsOutsideTheStatement()
    {
        const SentStatement sent(u"select 1"_s); // "select 1\r\n": ten characters
        QCOMPARE(sent.chosenIndex(0), qsizetype(-1));
        QCOMPARE(sent.chosenIndex(11), qsizetype(8));
        QCOMPARE(sent.chosenIndex(12), qsizetype(-1));
    }
};

QTEST_GUILESS_MAIN(TestSentStatement)
#include "tst_sent_statement.moc"
