/*
 * Prepares a statement's text for keeping: passwords are masked and overlong text is shortened.
 * RedactPasswords walks the statement once from left to right, asking EndOfComment and then
 * EndOfQuoted at each position whether a whole comment or quoted piece starts there, and otherwise
 * takes a word or a single character. One flag, set by the word PASSWORD, decides whether the next
 * literal is copied or masked. CutLongStatement works independently of that scan.
 */
#include "workbench/SecretText.h"

namespace {
bool IsWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

// The end (one past) of the literal or quoted thing that starts at `at`, or -1 when none starts there.
// A standard literal '...' with '' inside, an escape literal E'...' with backslashes, a dollar-quoted
// $tag$...$tag$, a quoted identifier "...".
qsizetype EndOfQuoted(const QString& s, qsizetype at)
{
    const qsizetype n = s.size();
    const QChar c = s[at];
    if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
        for (qsizetype i = at + 1; i < n; ++i)
            if (s[i] == c) {
                // A doubled delimiter stands for one character of the content, so 'it''s' is one
                // literal of seven characters.
                if (i + 1 < n && s[i + 1] == c) {
                    ++i;
                    continue;
                }
                return i + 1;
            }
        // An unclosed quote runs to the end of the text, so a half-typed password literal is
        // masked as a whole.
        return n;
    }
    // The E counts as a prefix only where it begins a word; as the last letter of a longer name it
    // says nothing about backslashes.
    if ((c == QLatin1Char('E') || c == QLatin1Char('e')) && at + 1 < n && s[at + 1] == QLatin1Char('\'') &&
        (at == 0 || !IsWordChar(s[at - 1]))) {
        for (qsizetype i = at + 2; i < n; ++i) {
            if (s[i] == QLatin1Char('\\')) {
                // Skips whatever follows the backslash, so the middle quote in E'a\'b' does not
                // end the literal.
                ++i;
                continue;
            }
            if (s[i] == QLatin1Char('\'')) {
                if (i + 1 < n && s[i + 1] == QLatin1Char('\'')) {
                    ++i;
                    continue;
                }
                return i + 1;
            }
        }
        return n;
    }
    if (c == QLatin1Char('$') && (at == 0 || !IsWordChar(s[at - 1]))) {
        qsizetype tagEnd = at + 1;
        while (tagEnd < n && (s[tagEnd].isLetterOrNumber() || s[tagEnd] == QLatin1Char('_')))
            ++tagEnd;
        // A tag may be empty ($$) but not start with a digit, so the parameter $1 is no quote and
        // is later read as a word.
        if (tagEnd >= n || s[tagEnd] != QLatin1Char('$') || (tagEnd > at + 1 && s[at + 1].isDigit()))
            return -1;
        const QString tag = s.mid(at, tagEnd - at + 1);
        // The search starts after the opening tag, so that tag cannot match itself. In $a$x$a$ the
        // closing tag is found at 4 and the end is 4 + 3 = 7.
        const qsizetype close = s.indexOf(tag, tagEnd + 1);
        return close < 0 ? n : close + tag.size();
    }
    return -1;
}

// The end of the comment that starts at `at`, or -1. Block comments nest, as the server reads them.
qsizetype EndOfComment(const QString& s, qsizetype at)
{
    const qsizetype n = s.size();
    if (at + 1 >= n)
        return -1;
    if (s[at] == QLatin1Char('-') && s[at + 1] == QLatin1Char('-')) {
        const qsizetype end = s.indexOf(QLatin1Char('\n'), at);
        // The line feed belongs to the comment; without one the comment reaches the end of the
        // text.
        return end < 0 ? n : end + 1;
    }
    if (s[at] == QLatin1Char('/') && s[at + 1] == QLatin1Char('*')) {
        int depth = 1;
        qsizetype i = at + 2;
        while (i < n && depth > 0) {
            if (s[i] == QLatin1Char('/') && i + 1 < n && s[i + 1] == QLatin1Char('*')) {
                ++depth;
                i += 2;
            } else if (s[i] == QLatin1Char('*') && i + 1 < n && s[i + 1] == QLatin1Char('/')) {
                --depth;
                i += 2;
            } else {
                ++i;
            }
        }
        return i;
    }
    return -1;
}
} // namespace

QString RedactPasswords(const QString& statement)
{
    if (!statement.contains(QLatin1String("password"), Qt::CaseInsensitive))
        return statement;
    QString out;
    out.reserve(statement.size());
    const qsizetype n = statement.size();
    bool afterPassword = false; // the last word read was PASSWORD
    qsizetype i = 0;
    while (i < n) {
        const QChar c = statement[i];
        if (const qsizetype end = EndOfComment(statement, i); end >= 0) {
            out += QStringView(statement).mid(i, end - i);
            i = end;
            continue;
        }
        if (const qsizetype end = EndOfQuoted(statement, i); end >= 0) {
            const bool literal = c != QLatin1Char('"');
            // The whole span is replaced, prefix and delimiters included: PASSWORD E'a\'b' becomes
            // PASSWORD '***'.
            if (afterPassword && literal)
                out += QLatin1String("'***'");
            else
                out += QStringView(statement).mid(i, end - i);
            afterPassword = false;
            i = end;
            continue;
        }
        if (c.isSpace()) {
            out += c;
            ++i;
            continue;
        }
        if (IsWordChar(c)) {
            qsizetype end = i;
            while (end < n && IsWordChar(statement[end]))
                ++end;
            const QStringView word = QStringView(statement).mid(i, end - i);
            // Whole words are compared, so password_encryption does not set the flag, and any
            // other word between PASSWORD and a literal clears it.
            afterPassword = word.compare(QLatin1String("password"), Qt::CaseInsensitive) == 0;
            out += word;
            i = end;
            continue;
        }
        // "password = '...'" in an option list keeps the word's meaning across the sign.
        if (c != QLatin1Char('='))
            afterPassword = false;
        out += c;
        ++i;
    }
    return out;
}

QString CutLongStatement(const QString& statement, bool& cut, qsizetype limit, qsizetype kept)
{
    cut = statement.size() > limit;
    if (!cut)
        return statement;
    // Needs kept to be no larger than limit, or the index below could pass the end. A surrogate
    // pair is not split: with kept at 4 and a high surrogate as the fourth unit, 3 units stay and
    // the mark says 3.
    qsizetype end = kept;
    if (end > 0 && statement[end - 1].isHighSurrogate())
        --end;
    return statement.left(end) + QStringLiteral("\n-- [cut: the statement had %1 characters; the first %2 are kept]")
                                     .arg(statement.size())
                                     .arg(end);
}
