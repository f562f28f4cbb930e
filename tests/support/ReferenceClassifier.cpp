/*
 * Strips comments and quoted text from SQL and gives a statement a number by the keywords that
 * stand in it as whole words. ReferenceStripComments finds its markers through FirstUnquoted,
 * which asks QuotedMask what is quoted. ReferenceClassify takes another path:
 * ReferenceStripQuotedText swaps marker characters without that mask, and the keywords are
 * searched in what remains. Inputs are left unchanged, and only the constant keyword table
 * outlives a call.
 */
#include "tests/support/ReferenceClassifier.h"

#include <QStringView>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

bool IsAsciiLetterOrDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9');
}

// Unlike IsTagChar this accepts "$", which can continue a name but would end a dollar-quote tag.
bool IsWordChar(QChar c)
{
    return IsAsciiLetterOrDigit(c) || c == u'_' || c == u'$' || c.unicode() >= 0x80;
}

bool IsTagChar(QChar c)
{
    return IsAsciiLetterOrDigit(c) || c == u'_' || c.unicode() >= 0x80;
}

// Which characters of the text lie in a string literal ('...', doubled quotes; E'...' also with
// backslash escapes), a quoted identifier ("...", doubled quotes) or a dollar-quoted body ($tag$...$tag$,
// the "$" not continuing a word), found token by token with look-ahead. Quote characters inside a "--"
// or (non-nesting) "/*" comment open nothing.
std::vector<bool> QuotedMask(QStringView text)
{
    const qsizetype size = text.size();
    std::vector<bool> quoted(std::size_t(size), false);
    const auto mark = [&](qsizetype from, qsizetype to) {
        std::fill(quoted.begin() + from, quoted.begin() + std::min(to, size), true);
    };
    // Returns the position just past the closing quote, or the text's size when nothing closes it.
    // In 'it''s' the pair at 3 and 4 is skipped as one and the quote at 6 closes, giving 7.
    const auto quotedUntil = [&](qsizetype open, QChar quote, bool escapes) {
        for (qsizetype j = open + 1; j < size;) {
            if (escapes && text[j] == u'\\') {
                j += 2;
            } else if (text[j] != quote) {
                ++j;
            } else if (j + 1 < size && text[j + 1] == quote) {
                j += 2;
            } else {
                return j + 1;
            }
        }
        return size;
    };

    qsizetype wordLength = 0; // unquoted word characters right before i
    qsizetype i = 0;
    while (i < size) {
        const QChar c = text[i];
        const QChar next = i + 1 < size ? text[i + 1] : QChar();
        qsizetype end = -1;
        if (c == u'-' && next == u'-') {
            for (i += 2; i < size && text[i] != u'\n' && text[i] != u'\r';)
                ++i;
            wordLength = 0;
            continue;
        }
        if (c == u'/' && next == u'*') {
            const qsizetype close = text.indexOf(u"*/", i + 2);
            i = close < 0 ? size : close + 2;
            wordLength = 0;
            continue;
        }
        if (c == u'\'') {
            // Exactly one word character before the quote means the E is a word by itself, so
            // nameE'...' gets no escapes; it also ensures that i - 1 is a valid index.
            const bool escapes = wordLength == 1 && (text[i - 1] == u'E' || text[i - 1] == u'e');
            end = quotedUntil(i, c, escapes);
        } else if (c == u'"') {
            end = quotedUntil(i, c, false);
        } else if (c == u'$' && wordLength == 0) {
            qsizetype j = i + 1;
            // A tag may be empty but cannot start with a digit, so $1 opens nothing. For $a$x$a$
            // the delimiter $a$ is found again at 4 and end becomes 7.
            if (j < size && IsTagChar(text[j]) && !(text[j] >= u'0' && text[j] <= u'9'))
                while (j < size && IsTagChar(text[j]))
                    ++j;
            if (j < size && text[j] == u'$') {
                const QStringView delimiter = text.sliced(i, j - i + 1);
                const qsizetype close = text.indexOf(delimiter, j + 1);
                end = close < 0 ? size : close + delimiter.size();
            }
        }
        if (end >= 0) {
            mark(i, end);
            i = end;
            wordLength = 0;
        } else {
            wordLength = IsWordChar(c) ? wordLength + 1 : 0;
            ++i;
        }
    }
    return quoted;
}

qsizetype FirstUnquoted(const QString& text, QStringView marker)
{
    const std::vector<bool> quoted = QuotedMask(text);
    // Only the marker's first character is looked up in the mask.
    for (qsizetype at = text.indexOf(marker); at >= 0; at = text.indexOf(marker, at + 1))
        if (!quoted[std::size_t(at)])
            return at;
    return -1;
}

qsizetype IndexOfIgnoringAsciiCase(const QString& text, QStringView lowerWord, qsizetype from)
{
    // Folds A to Z only, so lowerWord must already be in lower case.
    const auto lower = [](QChar c) { return c >= u'A' && c <= u'Z' ? QChar(c.unicode() + 32) : c; };
    for (qsizetype at = from; at + lowerWord.size() <= text.size(); ++at) {
        qsizetype k = 0;
        while (k < lowerWord.size() && lower(text[at + k]) == lowerWord[k])
            ++k;
        if (k == lowerWord.size())
            return at;
    }
    return -1;
}

// An occurrence stands alone when the characters on both sides of it (if any) cannot continue a name.
bool StandsAlone(const QString& text, qsizetype at, qsizetype length)
{
    return (at == 0 || !IsWordChar(text[at - 1])) &&
           (at + length == text.size() || !IsWordChar(text[at + length]));
}

} // namespace

QString ReferenceStripComments(const QString& input)
{
    QString text = input;
    for (;;) {
        // Looked up afresh on each pass, since a removal shifts positions and can change what is
        // quoted. A comment goes only if it starts before the text's first line feed, and takes
        // that line feed with it, joining the two lines.
        const qsizetype dash = FirstUnquoted(text, u"--");
        const qsizetype lineFeed = text.indexOf(u'\n');
        if (dash < 0 || lineFeed < 0 || dash > lineFeed)
            break;
        text.remove(dash, lineFeed - dash + 1);
    }
    for (;;) {
        const qsizetype open = FirstUnquoted(text, u"/*");
        const qsizetype close = FirstUnquoted(text, u"*/");
        if (open < 0 || close < 0 || open > close)
            break;
        text.remove(open, close + 2 - open);
    }
    return text;
}

// Turns quotes into hyphens and the first hyphen into an asterisk, then cuts from the first
// asterisk through the next hyphen and one character more. "a 'bc' d" becomes "a *bc- d", and
// removing 5 characters from 2 leaves "a d". Hyphens and asterisks already in the text act as
// marks too.
QString ReferenceStripQuotedText(const QString& input)
{
    QString text = input;
    for (;;) {
        text.replace(u'\'', u'-');
        const qsizetype firstHyphen = text.indexOf(u'-');
        if (firstHyphen >= 0)
            text[firstHyphen] = u'*';
        const qsizetype asterisk = text.indexOf(u'*');
        const qsizetype hyphen = text.indexOf(u'-');
        // An empty pair, with the marks side by side, ends the loop and leaves the rest in place.
        // Each pass that goes on shortens the text, so the loop terminates.
        if (asterisk < 0 || hyphen < 0 || hyphen - asterisk <= 1)
            break;
        text.remove(asterisk, hyphen - asterisk + 2); // cut short at the end of the text
        text.replace(u'*', u'\\');
    }
    return text;
}

int ReferenceClassify(const QString& statement)
{
    // The order matters: the first listed word found anywhere wins, not the earliest in the text.
    // "update t set a = 1; drop table t" gives 3, because drop is listed before update.
    static const std::pair<QString, int> words[] = {
        {QStringLiteral("create"), 1}, {QStringLiteral("copy"), 11},  {QStringLiteral("alter"), 2},
        {QStringLiteral("drop"), 3},   {QStringLiteral("insert"), 4}, {QStringLiteral("delete"), 6},
        {QStringLiteral("update"), 7}, {QStringLiteral("vacuum"), 8}, {QStringLiteral("truncate"), 9}};

    const QString copy = ReferenceStripQuotedText(statement);
    for (const auto& [word, code] : words)
        for (qsizetype at = IndexOfIgnoringAsciiCase(copy, word, 0); at >= 0;
             at = IndexOfIgnoringAsciiCase(copy, word, at + 1))
            if (StandsAlone(copy, at, word.size()))
                return code;
    return 0;
}
