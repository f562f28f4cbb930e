#include "workbench/StatementClassifier.h"

#include "common/QueryKind.h"

#include <QLatin1StringView>
#include <QStringView>

#include <algorithm>
#include <array>
#include <utility>

// Every pass here is a single left-to-right scan. The rules are stated as "repeat on the whole text
// until nothing changes", which is quadratic on a large script; each scan below produces exactly what
// that repetition would, building its output in place (results never grow).

namespace {

bool IsAsciiLetterOrDigit(char16_t u)
{
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9');
}

// Characters that continue a keyword or an unquoted identifier; "$" among them, so "a$$b" is one word.
bool IsWordChar(char16_t u)
{
    return IsAsciiLetterOrDigit(u) || u == u'_' || u == u'$' || u >= 0x80;
}

bool IsTagChar(char16_t u)
{
    return IsAsciiLetterOrDigit(u) || u == u'_' || u >= 0x80;
}

// Follows the server's lexical rules just far enough to tell the characters of string literals, quoted
// identifiers and dollar-quoted bodies from the rest, one character at a time. Being fed character by
// character, it can be copied before a cut and carried on with whatever follows the cut, which is how
// the comment scans know what the text is after each removal without lexing it again.
class QuoteLexer final {
public:
    // Consumes c; true when c belongs to a quoted region (delimiters included). A would-be dollar tag
    // counts as unquoted until it is decided; it never holds a comment-marker character.
    bool feed(QChar c)
    {
        const char16_t u = c.unicode();
        switch (state_) {
        case State::Plain:
            return plain(u);
        case State::AfterDash:
            if (u == u'-') {
                state_ = State::LineComment;
                return false;
            }
            return plain(u);
        case State::AfterSlash:
            if (u == u'*') {
                state_ = State::BlockComment;
                return false;
            }
            return plain(u);
        case State::LineComment:
            if (u == u'\n' || u == u'\r')
                state_ = State::Plain;
            return false;
        case State::BlockComment:
            if (u == u'*')
                state_ = State::BlockStar;
            return false;
        case State::BlockStar:
            // Block comments do not nest here: the removal rule ends a comment at its first "*/", and the
            // text that follows is lexed as it will read once the comment is gone.
            if (u == u'/')
                state_ = State::Plain;
            else if (u != u'*')
                state_ = State::BlockComment;
            return false;
        case State::Literal:
            if (u == u'\'')
                state_ = State::LiteralQuote;
            else if (u == u'\\' && escapes_)
                state_ = State::LiteralEscape;
            return true;
        case State::LiteralEscape:
            state_ = State::Literal;
            return true;
        case State::LiteralQuote:
            if (u == u'\'') {
                state_ = State::Literal;
                return true;
            }
            return plain(u);
        case State::Identifier:
            if (u == u'"')
                state_ = State::IdentifierQuote;
            return true;
        case State::IdentifierQuote:
            if (u == u'"') {
                state_ = State::Identifier;
                return true;
            }
            return plain(u);
        case State::DollarTag:
            return dollarTag(u);
        case State::DollarBody:
            return dollarBody(u);
        }
        return false;
    }

    // True when the characters consumed so far end inside a quoted region, so that a following comment
    // marker character, or one just consumed, is text.
    bool inQuote() const
    {
        switch (state_) {
        case State::Literal:
        case State::LiteralQuote:
        case State::LiteralEscape:
        case State::Identifier:
        case State::IdentifierQuote:
        case State::DollarBody:
            return true;
        default:
            return false;
        }
    }

    bool operator==(const QuoteLexer&) const = default;

private:
    enum class State : quint8 {
        Plain,
        AfterDash,
        AfterSlash,
        LineComment,
        BlockComment,
        BlockStar,
        Literal,
        LiteralQuote,
        LiteralEscape,
        Identifier,
        IdentifierQuote,
        DollarTag,
        DollarBody,
    };

    bool plain(char16_t u)
    {
        state_ = State::Plain;
        if (u == u'$' && !afterWord_) {
            state_ = State::DollarTag;
            tag_.clear();
            return false;
        }
        if (IsWordChar(u)) {
            afterLoneE_ = !afterWord_ && (u == u'E' || u == u'e');
            afterWord_ = true;
            return false;
        }
        const bool escapes = afterLoneE_;
        afterWord_ = afterLoneE_ = false;
        switch (u) {
        case u'-':
            state_ = State::AfterDash;
            return false;
        case u'/':
            state_ = State::AfterSlash;
            return false;
        case u'\'':
            state_ = State::Literal;
            escapes_ = escapes;
            return true;
        case u'"':
            state_ = State::Identifier;
            return true;
        default:
            return false;
        }
    }

    bool dollarTag(char16_t u)
    {
        if (u == u'$') {
            state_ = State::DollarBody;
            matched_ = 0;
            return true;
        }
        if (IsTagChar(u) && !(tag_.isEmpty() && u >= u'0' && u <= u'9')) {
            tag_.append(QChar(u));
            return false;
        }
        // Not a dollar quote ("$1", "$x-"): the "$" and the tag read as one word.
        tag_.clear();
        afterWord_ = true;
        afterLoneE_ = false;
        return plain(u);
    }

    bool dollarBody(char16_t u)
    {
        // The closing "$tag$" holds "$" only at its ends, so after a mismatch the only partial match
        // still alive is a new "$".
        const qsizetype length = tag_.size() + 2;
        const char16_t expected =
            (matched_ == 0 || matched_ == length - 1) ? u'$' : tag_.at(matched_ - 1).unicode();
        if (u == expected) {
            if (++matched_ == length) {
                state_ = State::Plain;
                tag_.clear();
                matched_ = 0;
            }
        } else {
            matched_ = u == u'$' ? 1 : 0;
        }
        return true;
    }

    State state_ = State::Plain;
    bool escapes_ = false;    // the open literal is an E'...' one, where a backslash escapes
    bool afterWord_ = false;  // the last character continues a word, so "$" starts no dollar quote
    bool afterLoneE_ = false; // the last character is an E or e that begins its word
    qsizetype matched_ = 0;   // characters of the closing delimiter matched so far
    QString tag_;
};

// Records that `removed` characters of the input went just before index `at` of the output. The output
// only grows between cuts, except that a block cut takes back the "/" written last, which moves a cut
// made right after that "/" onto this one.
void Cut(std::vector<TextCut>& cuts, qsizetype at, qsizetype removed)
{
    if (!cuts.empty() && cuts.back().at >= at) {
        cuts.back().at = at;
        cuts.back().removed += removed;
        return;
    }
    cuts.push_back({at, removed});
}

// Where a character of a stripped text stood before the cuts.
qsizetype BeforeCuts(const std::vector<TextCut>& cuts, qsizetype index)
{
    qsizetype source = index;
    for (const TextCut& cut : cuts) {
        if (cut.at > index)
            break;
        source += cut.removed;
    }
    return source;
}

// The line comment rule, in one scan. Every removal lies on the text's first line (what precedes the
// "--" has no line feed), so the text is that growing first line followed by the untouched rest. The
// character before a removed "--" is never an unquoted "-", so no new "--" forms where the pieces meet.
QString StripLineComments(const QString& text, std::vector<TextCut>& cuts)
{
    // Any "--" before the first line feed is needed for a removal; most scripts have none.
    const qsizetype anyDash = text.indexOf(QLatin1StringView("--"));
    const qsizetype firstLineFeed = text.indexOf(u'\n');
    if (anyDash < 0 || firstLineFeed < 0 || anyDash > firstLineFeed)
        return text;
    QString out(text.size(), Qt::Uninitialized);
    QChar* const o = out.data();
    qsizetype length = 0;
    QuoteLexer lexer;
    qsizetype from = 0;
    for (;;) {
        const qsizetype lineFeed = text.indexOf(u'\n', from);
        if (lineFeed < 0)
            break;
        qsizetype dash = -1;
        for (qsizetype i = from; i < lineFeed; ++i) {
            const QChar c = text[i];
            if (c == u'-' && text[i + 1] == u'-') {
                const QuoteLexer before = lexer;
                if (!lexer.feed(c)) {
                    lexer = before;
                    dash = i;
                    break;
                }
            } else {
                lexer.feed(c);
            }
        }
        if (dash < 0)
            break;
        std::copy(text.begin() + from, text.begin() + dash, o + length);
        length += dash - from;
        Cut(cuts, length, lineFeed + 1 - dash);
        from = lineFeed + 1;
    }
    std::copy(text.begin() + from, text.end(), o + length);
    out.truncate(length + text.size() - from);
    return out;
}

// The block comment rule, in one scan. Removing "/*...*/" can bring a "/" before the cut next to a "*"
// after it, which makes the next comment start one character earlier, so the scan keeps the lexer state
// from before the run of slashes that ends its output. Feeding further slashes reaches a fixed state
// within a step or two, so the state before any slash of the run is found in a few steps.
QString StripBlockComments(const QString& text, std::vector<TextCut>& cuts)
{
    if (!text.contains(QLatin1StringView("/*")))
        return text;
    QString out(text.size(), Qt::Uninitialized);
    QChar* const o = out.data();
    qsizetype length = 0;
    QuoteLexer lexer;
    qsizetype slashRunStart = 0;
    QuoteLexer beforeSlashRun;
    const auto stateBefore = [&](qsizetype index) {
        QuoteLexer state = beforeSlashRun;
        for (qsizetype i = slashRunStart; i < index; ++i) {
            QuoteLexer next = state;
            next.feed(u'/');
            if (next == state)
                break;
            state = std::move(next);
        }
        return state;
    };

    const qsizetype size = text.size();
    qsizetype i = 0;
    while (i < size) {
        const QChar c = text[i];
        // The last output character is "/" or "*" in the cases that matter; for those, being unquoted
        // is the same as the lexer not being inside a quote after it.
        if (length > 0 && !lexer.inQuote()) {
            const QChar last = o[length - 1];
            if (last == u'*' && c == u'/')
                break; // a "*/" before any "/*" ends the rule
            if (last == u'/' && c == u'*') {
                QuoteLexer probe = lexer;
                QChar previous = last;
                qsizetype j = i;
                while (j < size && !(previous == u'*' && text[j] == u'/' && !probe.inQuote())) {
                    previous = text[j];
                    probe.feed(previous);
                    ++j;
                }
                if (j == size)
                    break; // no "*/" after the "/*"
                --length;
                Cut(cuts, length, 1 + j + 1 - i);
                lexer = stateBefore(length);
                i = j + 1;
                continue;
            }
        }
        if (c == u'/' && (length == 0 || o[length - 1] != u'/')) {
            slashRunStart = length;
            beforeSlashRun = lexer;
        }
        lexer.feed(c);
        o[length++] = c;
        ++i;
    }
    std::copy(text.begin() + i, text.end(), o + length);
    out.truncate(length + size - i);
    return out;
}

// The quoted-text rule as written repeats "mark the first hyphen with an asterisk, then cut from the
// first asterisk through the character after the next hyphen". Only its first round can start at an
// asterisk written in the text; that round turns every asterisk left into a backslash, so from then on
// each round cuts from the first hyphen through the character after the second one.
QString StripQuotedParts(QStringView text)
{
    const auto isHyphen = [](QChar c) { return c == u'\'' || c == u'-'; };
    const auto nextHyphen = [&](qsizetype from) {
        for (qsizetype i = from; i < text.size(); ++i)
            if (isHyphen(text[i]))
                return i;
        return qsizetype(-1);
    };
    const qsizetype first = nextHyphen(0);
    if (first < 0)
        return text.toString();
    const qsizetype second = nextHyphen(first + 1);
    const qsizetype asterisk = text.first(first).indexOf(u'*');
    const qsizetype cutStart = asterisk >= 0 ? asterisk : first;

    QString out(text.size(), Qt::Uninitialized);
    QChar* o = out.data();
    const auto copyTranslated = [&](qsizetype from, qsizetype to, QChar asteriskAs) {
        for (qsizetype i = from; i < to; ++i) {
            const QChar c = text[i];
            *o++ = c == u'\'' ? QChar(u'-') : c == u'*' ? asteriskAs : c;
        }
    };
    if (second < 0 || (asterisk < 0 && second == first + 1)) {
        // The first round already stops; only the apostrophes and the first hyphen have changed.
        copyTranslated(0, text.size(), u'*');
        out[first] = u'*';
        return out;
    }
    copyTranslated(0, cutStart, u'*'); // holds no apostrophe, hyphen or asterisk
    qsizetype from = second + 2;
    while (from < text.size()) {
        const qsizetype h1 = nextHyphen(from);
        if (h1 < 0)
            break;
        copyTranslated(from, h1, u'\\');
        const qsizetype h2 = nextHyphen(h1 + 1);
        if (h2 < 0 || h2 == h1 + 1) {
            *o++ = u'*';
            from = h1 + 1;
            break;
        }
        from = h2 + 2;
    }
    if (from < text.size())
        copyTranslated(from, text.size(), u'\\');
    out.truncate(o - out.constData());
    return out;
}

// The command words in the order their kinds are tried, with the kind each one gives.
struct CommandWord {
    QLatin1StringView word;
    QueryKind kind;
};
constexpr std::array<CommandWord, 9> kCommandWords{{
    {QLatin1StringView("create"), QueryKind::Create},
    {QLatin1StringView("copy"), QueryKind::Copy},
    {QLatin1StringView("alter"), QueryKind::Alter},
    {QLatin1StringView("drop"), QueryKind::Drop},
    {QLatin1StringView("insert"), QueryKind::Insert},
    {QLatin1StringView("delete"), QueryKind::Delete},
    {QLatin1StringView("update"), QueryKind::Update},
    {QLatin1StringView("vacuum"), QueryKind::Vacuum},
    {QLatin1StringView("truncate"), QueryKind::Truncate},
}};

// Where in kCommandWords a word of the copy stands, or -1. Letter case is ignored for A..Z only: a
// character that merely folds to an ASCII letter (the long s, the Kelvin sign) is another word.
qsizetype CommandWordRank(QStringView word)
{
    constexpr char16_t toLower = u'a' - u'A';
    if (word.size() < 4 || word.size() > 8)
        return -1;
    for (qsizetype rank = 0; rank < qsizetype(kCommandWords.size()); ++rank) {
        const QLatin1StringView candidate = kCommandWords[std::size_t(rank)].word;
        if (candidate.size() != word.size())
            continue;
        qsizetype k = 0;
        for (; k < word.size(); ++k) {
            char16_t u = word[k].unicode();
            if (u >= u'A' && u <= u'Z')
                u = char16_t(u + toLower);
            if (u != char16_t(candidate[k].unicode()))
                break;
        }
        if (k == word.size())
            return rank;
    }
    return -1;
}

} // namespace

QString StripComments(const QString& text)
{
    std::vector<TextCut> lineCuts, blockCuts;
    return StripBlockComments(StripLineComments(text, lineCuts), blockCuts);
}

StrippedText::StrippedText(const QString& source)
{
    text_ = StripBlockComments(StripLineComments(source, lineCuts_), blockCuts_);
}

qsizetype StrippedText::sourceIndex(qsizetype index) const
{
    return BeforeCuts(lineCuts_, BeforeCuts(blockCuts_, index));
}

QString StripQuotedText(const QString& text)
{
    return StripQuotedParts(text);
}

int ClassifyStatement(const QString& statement)
{
    // The copy is cut into words, the characters of the server's identifiers (IsWordChar): a command
    // word glued to a letter, digit, "_" or "$" is part of a name such as created_at or $drop, which
    // says nothing about what the statement does. Of the words found, the one earliest in the order of
    // kCommandWords decides.
    const QString copy = StripQuotedParts(statement);
    const QStringView view(copy);
    qsizetype best = qsizetype(kCommandWords.size());
    qsizetype at = 0;
    while (at < view.size() && best > 0) {
        if (!IsWordChar(view[at].unicode())) {
            ++at;
            continue;
        }
        qsizetype end = at + 1;
        while (end < view.size() && IsWordChar(view[end].unicode()))
            ++end;
        const qsizetype rank = CommandWordRank(view.sliced(at, end - at));
        if (rank >= 0)
            best = std::min(best, rank);
        at = end;
    }
    const QueryKind kind =
        best < qsizetype(kCommandWords.size()) ? kCommandWords[std::size_t(best)].kind : QueryKind::Rows;
    return int(kind);
}

QString OutcomeMessage(int queryType)
{
    switch (QueryKind(queryType)) {
    case QueryKind::Create:
        return QStringLiteral("Create query ok.");
    case QueryKind::Alter:
        return QStringLiteral("Alter query ok.");
    case QueryKind::Drop:
        return QStringLiteral("Drop query ok.");
    case QueryKind::Insert:
        return QStringLiteral("Insert query ok.");
    case QueryKind::Delete:
        return QStringLiteral("Delete query ok.");
    case QueryKind::Update:
        return QStringLiteral("Update query ok.");
    case QueryKind::Vacuum:
        return QStringLiteral("VACUUM, ok.");
    case QueryKind::Truncate:
        return QStringLiteral("Truncate, ok.");
    case QueryKind::TruncateCascaded:
        return QStringLiteral("Truncate cascaded, ok.");
    case QueryKind::Copy:
        return QStringLiteral("Copy, ok.");
    default:
        return QStringLiteral("Unknown query type");
    }
}

QString EditorText(const QStringList& lines)
{
    QString text;
    qsizetype size = 0;
    for (const QString& line : lines)
        size += line.size() + 2;
    text.reserve(size);
    for (const QString& line : lines) {
        text += line;
        text += QLatin1StringView("\r\n");
    }
    return text;
}

bool IsPlainSelect(const QString& statement)
{
    // A word "into" or a semicolon inside quoted text counts too: forgetting the cache once too often
    // costs one exchange.
    QString words = statement.trimmed().toLower();
    while (words.endsWith(QLatin1Char(';')))
        words = words.chopped(1).trimmed();
    if (words.contains(QLatin1Char(';')))
        return false; // more than one statement

    QStringList tokens;
    QString token;
    for (const QChar c : words) {
        if (c.isLetterOrNumber() || c == QLatin1Char('_')) {
            token += c;
        } else if (!token.isEmpty()) {
            tokens.append(token);
            token.clear();
        }
    }
    if (!token.isEmpty())
        tokens.append(token);
    return !tokens.isEmpty() && tokens.first() == QLatin1String("select") &&
           !tokens.contains(QLatin1String("into"));
}
