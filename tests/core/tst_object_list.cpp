/*
 * Checks a list of names that is filled with append and searched without regard to case. Rows stay
 * in the order they were added and repeats are kept, so a search can meet several candidates; it
 * answers with the index of the first, or -1. Each test builds its own list, so none depends on
 * another having run.
 */
#include "common/ObjectList.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestObjectList final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void keepsRowOrderAndDuplicates();
    void lookUp_data();
    void lookUp();
    void clearEmpties();
};

void TestObjectList::keepsRowOrderAndDuplicates()
{
    ObjectList list;
    for (const QString& name : {u"zeta"_s, u"Alpha"_s, u"zeta"_s, u"alpha"_s})
        list.append(name);
    QCOMPARE(list.count(), 4);
    QCOMPARE(list.items(), QStringList({u"zeta"_s, u"Alpha"_s, u"zeta"_s, u"alpha"_s}));
    QCOMPARE(list.at(3), u"alpha"_s);
}

void TestObjectList::lookUp_data()
{
    QTest::addColumn<QString>("searched");
    QTest::addColumn<qsizetype>("index");

    // The list below; the first of two entries differing only in case is the one found.
    QTest::newRow("exact") << u"film"_s << qsizetype(1);
    QTest::newRow("other case finds first") << u"ACTOR"_s << qsizetype(0);
    // Entry 2 is spelled exactly like this, yet 0 is expected: an exact spelling does not win over
    // an earlier entry that differs in case.
    QTest::newRow("later spelling finds first") << u"actor"_s << qsizetype(0);
    // A comparison that folds only ASCII letters would miss Ä against ä and give -1.
    QTest::newRow("non-ascii case") << u"STRASSE_Ä"_s << qsizetype(3);
    QTest::newRow("rendered type") << u"PRICE ->NUMERIC(10, 2)"_s << qsizetype(4);
    QTest::newRow("prefix is no match") << u"fil"_s << qsizetype(-1);
    QTest::newRow("longer is no match") << u"films"_s << qsizetype(-1);
    QTest::newRow("blank is no match") << u"film "_s << qsizetype(-1);
    // An empty name is an ordinary entry and is found at its own row.
    QTest::newRow("empty entry") << QString() << qsizetype(5);
}

void TestObjectList::lookUp()
{
    QFETCH(QString, searched);
    QFETCH(qsizetype, index);
    ObjectList list;
    for (const QString& name :
         {u"Actor"_s, u"film"_s, u"actor"_s, u"strasse_ä"_s, u"price ->numeric(10, 2)"_s, QString()})
        list.append(name);
    QCOMPARE(list.indexOf(searched), index);
    QCOMPARE(list.contains(searched), index >= 0);
}

void TestObjectList::clearEmpties()
{
    ObjectList list;
    list.append(u"a"_s);
    list.clear();
    QCOMPARE(list.count(), 0);
    QCOMPARE(list.indexOf(u"a"_s), -1);
    QVERIFY(!list.contains(QString()));
}

QTEST_GUILESS_MAIN(TestObjectList)
#include "tst_object_list.moc"
