/*
 * Checks how a column's or domain's name and type are put into one line of text, "name ->type",
 * with a length or a precision and scale in parentheses. rendered_data() gives the five inputs
 * with the text expected, and rendered() passes them to RenderedDataType() and compares the
 * result. The rows fix the rules between them: a length comes before a precision, a scale shows
 * only after a precision and only above zero, and without a length or precision there is no
 * parenthesis.
 */
#include "schema/RenderedType.h"

#include <QTest>

#include <optional>

using namespace Qt::StringLiterals;

using OptionalText = std::optional<QString>;
using OptionalNumber = std::optional<qint64>;

class TestRenderedType final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void rendered_data();
    void rendered();
};

void TestRenderedType::rendered_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("dataType");
    // A cell must have exactly its column's type, so the rows wrap their values: a bare 32 would
    // arrive as an int and not as an OptionalNumber.
    QTest::addColumn<OptionalText>("maxLength");
    QTest::addColumn<OptionalNumber>("precision");
    QTest::addColumn<OptionalNumber>("scale");
    QTest::addColumn<QString>("expected");

    const OptionalText noText;
    const OptionalNumber none;
    // Rows as the server reports them for the column or domain types named in the row titles.
    QTest::newRow("varchar(100)") << u"email"_s << u"character varying"_s << OptionalText(u"100"_s) << none
                                  << none << u"email ->character varying(100)"_s;
    // A scale of 0 adds nothing, so the precision stands alone: 32 and 0 give (32).
    QTest::newRow("integer") << u"id"_s << u"integer"_s << noText << OptionalNumber(32) << OptionalNumber(0)
                             << u"id ->integer(32)"_s;
    QTest::newRow("numeric(10,2)") << u"price"_s << u"numeric"_s << noText << OptionalNumber(10)
                                   << OptionalNumber(2) << u"price ->numeric(10, 2)"_s;
    QTest::newRow("numeric(8,3)") << u"amount"_s << u"numeric"_s << noText << OptionalNumber(8)
                                  << OptionalNumber(3) << u"amount ->numeric(8, 3)"_s;
    // Floating types report a precision but a NULL scale: the parenthesis must still close.
    QTest::newRow("double precision") << u"ratio"_s << u"double precision"_s << noText << OptionalNumber(53)
                                      << none << u"ratio ->double precision(53)"_s;
    QTest::newRow("numeric(5,0)") << u"qty"_s << u"numeric"_s << noText << OptionalNumber(5)
                                  << OptionalNumber(0) << u"qty ->numeric(5)"_s;
    QTest::newRow("numeric(4,-2)") << u"hundreds"_s << u"numeric"_s << noText << OptionalNumber(4)
                                   << OptionalNumber(-2) << u"hundreds ->numeric(4)"_s;
    QTest::newRow("text") << u"notes"_s << u"text"_s << noText << none << none << u"notes ->text"_s;
    QTest::newRow("array") << u"tags"_s << u"ARRAY"_s << noText << none << none << u"tags ->ARRAY"_s;
    QTest::newRow("unconstrained numeric")
        << u"total"_s << u"numeric"_s << noText << none << none << u"total ->numeric"_s;
    QTest::newRow("varchar without length")
        << u"label"_s << u"character varying"_s << noText << none << none << u"label ->character varying"_s;
    // A scale without a precision is not something the catalog produces; it must not open a parenthesis.
    QTest::newRow("scale alone") << u"odd"_s << u"numeric"_s << noText << none << OptionalNumber(2)
                                 << u"odd ->numeric"_s;
    // The length is taken before the precision and shown as the text the server sent.
    QTest::newRow("length wins") << u"both"_s << u"character"_s << OptionalText(u"1"_s) << OptionalNumber(8)
                                 << OptionalNumber(2) << u"both ->character(1)"_s;
    // Presence decides, not content: an optional that holds an empty text still counts as a length
    // and opens the parenthesis, while noText holds nothing.
    QTest::newRow("empty length text")
        << u"e"_s << u"bit"_s << OptionalText(QString()) << none << none << u"e ->bit()"_s;
    // The digits come without group separators, 1000 and not 1,000.
    QTest::newRow("large precision") << u"big"_s << u"numeric"_s << noText << OptionalNumber(1000)
                                     << OptionalNumber(998) << u"big ->numeric(1000, 998)"_s;
    // With an empty name the blank and the arrow still stay.
    QTest::newRow("empty name") << QString() << u"integer"_s << noText << OptionalNumber(32)
                                << OptionalNumber(0) << u" ->integer(32)"_s;
}

void TestRenderedType::rendered()
{
    QFETCH(QString, name);
    QFETCH(QString, dataType);
    QFETCH(OptionalText, maxLength);
    QFETCH(OptionalNumber, precision);
    QFETCH(OptionalNumber, scale);
    QFETCH(QString, expected);
    // The values fill the argument by position. Precision and scale have the same type, so
    // swapping them would still compile.
    QCOMPARE(RenderedDataType({name, dataType, maxLength, precision, scale}), expected);
}

QTEST_GUILESS_MAIN(TestRenderedType)
#include "tst_rendered_type.moc"
