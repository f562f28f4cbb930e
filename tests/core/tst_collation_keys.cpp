// The collation keys against Qt's own collator: the same order for every locale of the table.
#include "db/CollationKeys.h"

#include <QCollator>
#include <QTest>

#include <algorithm>
#include <numeric>

namespace {

// Case, accents, ligatures and sharp s, letters that sort after z in some languages, digits, blanks
// and punctuation, prefixes, equal texts, characters outside the Basic Multilingual Plane beside those
// near its top (UTF-8 and UTF-16 order them differently), and a malformed byte.
const QList<QByteArray> kCorpus{"",
                                " ",
                                "a",
                                "A",
                                "b",
                                "B",
                                "ab",
                                "a b",
                                "a-b",
                                "a_b",
                                "ab",
                                "abc",
                                "Abc",
                                "ABC",
                                "à",
                                "á",
                                "ä",
                                "Ä",
                                "å",
                                "Å",
                                "æ",
                                "ø",
                                "ö",
                                "Ö",
                                "o",
                                "z",
                                "Z",
                                "ß",
                                "ss",
                                "SS",
                                "œuvre",
                                "oeuvre",
                                "côte",
                                "coté",
                                "cote",
                                "côté",
                                "10",
                                "9",
                                "1",
                                "01",
                                "1.5",
                                "-1",
                                "zebra",
                                "Zürich",
                                "Zurich",
                                "ÿ",
                                "y",
                                "ch",
                                "c",
                                "h",
                                "ñ",
                                "n",
                                "日本",
                                "中文",
                                "\xef\xbf\xbd",
                                "\xee\x80\x80",
                                "\xf0\x9f\x98\x80",
                                "\xf0\x90\x80\x80",
                                "a\xff",
                                "tab\there",
                                "line\nbreak",
                                "'quote'",
                                "\"dq\"",
                                "(p)",
                                "#hash",
                                "@at",
                                "~tilde",
                                "résumé",
                                "resume",
                                "Resume",
                                "RÉSUMÉ",
                                "straße",
                                "strasse",
                                "Straße"};

} // namespace

// For each locale row, the corpus is sorted twice by index, once by the raw bytes of the generated
// keys and once by QCollator, and the two resulting lists of texts must be equal. The keys
// themselves are not checked against fixed bytes, so their format may change as long as the order
// holds.
class CollationKeysTest final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each locale name serves both as the row's label and as its value, so a failure names the
    // locale that disagrees.
    void sameOrderAsQCollator_data()
    {
        QTest::addColumn<QString>("locale");
        for (const char* name : {"en_US", "de_DE", "sv_SE", "fr_FR", "es_ES", "da_DK", "ja_JP", "C"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void sameOrderAsQCollator()
    {
        QFETCH(QString, locale);
        const QLocale chosen(locale);
        CollationKeys keys(chosen);
        // The keys lie back to back in one buffer with no separator. After each append, ends holds
        // the offset just past the key of the text with the same index.
        std::string arena;
        std::vector<std::size_t> ends;
        for (const QByteArray& text : kCorpus) {
            // The text goes in as raw UTF-8 with its length, including the malformed "a\xff", so
            // append has to cope with bytes that form no valid character.
            keys.append(std::string_view(text.constData(), std::size_t(text.size())), arena);
            ends.push_back(arena.size());
        }
        // A key starts where the one before it ends, and the first starts at 0. With ends of 4 and
        // 9, key(1) is the 5 bytes from offset 4. The view points into arena, so arena must not
        // grow while such a view is in use.
        auto key = [&](std::size_t i) {
            const std::size_t start = i ? ends[i - 1] : 0;
            return std::string_view(arena).substr(start, ends[i] - start);
        };
        std::vector<std::size_t> ours(std::size_t(kCorpus.size()));
        std::iota(ours.begin(), ours.end(), 0);
        // Views compare byte by byte as unsigned values, and a key that is a prefix of another
        // sorts first. The stable sort leaves equal keys in corpus order, as the sort below does
        // for texts the collator finds equal.
        std::stable_sort(ours.begin(), ours.end(), [&](auto a, auto b) { return key(a) < key(b); });

        const QCollator collator(chosen);
        std::vector<std::size_t> qt(ours.size());
        std::iota(qt.begin(), qt.end(), 0);
        // The collator sees UTF-16, where fromUtf8 has turned a malformed byte into U+FFFD. By
        // UTF-16 units U+10000 (D800 DC00) precedes U+E000, while by UTF-8 bytes F0 90 80 80
        // follows EE 80 80, so keys that merely copied the UTF-8 could not follow a code unit
        // order.
        std::stable_sort(qt.begin(), qt.end(), [&](auto a, auto b) {
            return collator.compare(QString::fromUtf8(kCorpus[qsizetype(a)]),
                                    QString::fromUtf8(kCorpus[qsizetype(b)])) < 0;
        });
        // Comparing texts instead of indices makes a mismatch readable, and the two entries "ab"
        // are interchangeable.
        QStringList ourTexts, qtTexts;
        for (std::size_t i = 0; i < ours.size(); ++i) {
            ourTexts << QString::fromUtf8(kCorpus[qsizetype(ours[i])]);
            qtTexts << QString::fromUtf8(kCorpus[qsizetype(qt[i])]);
        }
        QCOMPARE(ourTexts, qtTexts);
    }
};

// The guiless main creates a QCoreApplication, so the test runs without a display. The moc output
// is included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(CollationKeysTest)
#include "tst_collation_keys.moc"
