#include "workbench/StatementSplitter.h"

#include <array>

// The rules are psql's own lexer's (the one that cuts a file into the statements it sends), taken over
// where they decide a boundary: flex's longest match reads the same as the character tests below.
// Where psql keeps lexing differently from the server (the second part of E'a'<newline>'b\'c' is an
// ordinary string to psql), psql's reading is the one taken, since psql is what the boundaries must
// agree with.

namespace {

template <typename Unit> bool IsAsciiLetter(Unit u)
{
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

template <typename Unit> bool IsDigit(Unit u)
{
    return u >= '0' && u <= '9';
}

// Any code unit past ASCII is a letter: every byte of a UTF-8 character, every UTF-16 unit.
template <typename Unit> bool IsIdentifierStart(Unit u)
{
    return IsAsciiLetter(u) || u == '_' || u >= 0x80;
}

// What may follow a dollar quote's first letter in its tag: "$" ends the tag.
template <typename Unit> bool IsTagContinuation(Unit u)
{
    return IsIdentifierStart(u) || IsDigit(u);
}

template <typename Unit> bool IsIdentifierContinuation(Unit u)
{
    return IsTagContinuation(u) || u == '$';
}

template <typename Unit> bool IsSpace(Unit u)
{
    return u == ' ' || u == '\t' || u == '\n' || u == '\r' || u == '\f';
}

template <typename Unit> bool IsLineEnd(Unit u)
{
    return u == '\n' || u == '\r';
}

// Nothing past ASCII reads as one of its letters.
template <typename Unit> char LowerAscii(Unit u)
{
    if (u >= 0x80)
        return 0;
    return u >= 'A' && u <= 'Z' ? char(u - 'A' + 'a') : char(u);
}

template <typename Unit> class Scanner final {
public:
    Scanner(const Unit* text, qsizetype size, ScriptLexing lexing)
        : s_(text), n_(size), backslashEscapes_(lexing.backslashEscapesInStrings)
    {
    }

    // The next piece after the last one, or nothing when only blanks and comments are left.
    std::optional<ScriptPiece> next()
    {
        start_ = -1;
        lastTokenEnd_ = -1;
        parenDepth_ = 0;
        beginDepth_ = 0;
        identifierCount_ = 0;
        word_ = Word::None;
        while (i_ < n_) {
            const Unit c = s_[i_];
            if (IsSpace(c)) {
                word_ = Word::None;
                ++i_;
                continue;
            }
            if (c == '-' && at(i_ + 1) == '-') {
                word_ = Word::None;
                while (i_ < n_ && !IsLineEnd(s_[i_]))
                    ++i_;
                continue;
            }
            if (c == '/' && at(i_ + 1) == '*') {
                word_ = Word::None;
                const qsizetype open = i_;
                if (!skipBlockComment())
                    return unterminated(open);
                continue;
            }
            if (c == ';' && start_ < 0) { // nothing to send: psql's empty query, which the server ignores
                ++i_;
                continue;
            }
            if (start_ < 0)
                start_ = i_;
            if (c == '\\' && at(i_ + 1) != ';' && at(i_ + 1) != ':') {
                if (start_ < i_) // the statement before it ends where psql would send it
                    return ScriptPiece{ScriptPiece::Kind::Statement, start_, lastTokenEnd_};
                while (i_ < n_ && !IsLineEnd(s_[i_]))
                    ++i_;
                return ScriptPiece{ScriptPiece::Kind::MetaCommand, start_, i_};
            }
            if (c == ';' && parenDepth_ == 0 && beginDepth_ == 0) {
                ++i_;
                return ScriptPiece{ScriptPiece::Kind::Statement, start_, i_};
            }
            const qsizetype open = i_;
            if (!token(c))
                return unterminated(open);
            lastTokenEnd_ = i_;
        }
        if (start_ < 0)
            return std::nullopt;
        return ScriptPiece{ScriptPiece::Kind::Statement, start_, lastTokenEnd_};
    }

private:
    // What the last token was, for the letters and dollars that follow it without a blank.
    enum class Word : unsigned char { None, Identifier, Number };

    Unit at(qsizetype index) const { return index < n_ ? s_[index] : Unit(0); }

    ScriptPiece unterminated(qsizetype open)
    {
        const qsizetype start = start_ < 0 ? open : start_;
        i_ = n_;
        return ScriptPiece{ScriptPiece::Kind::Unterminated, start, n_, open};
    }

    // At "/*"; true when the comment closes (nested ones with it), with i_ past its "*/".
    bool skipBlockComment()
    {
        int depth = 1;
        i_ += 2;
        while (i_ < n_) {
            const Unit c = s_[i_];
            if (c == '*' && at(i_ + 1) == '/') {
                i_ += 2;
                if (--depth == 0)
                    return true;
            } else if (c == '/' && at(i_ + 1) == '*') {
                i_ += 2;
                ++depth;
            } else {
                ++i_;
            }
        }
        return false;
    }

    // One token starting at i_ (not a blank, comment, meta-command or ending ";"); false when it is a
    // quote that does not close.
    bool token(Unit c)
    {
        if (c == '\\') { // "\;" and "\:": psql keeps them in the statement
            i_ += 2;
            word_ = Word::None;
            return true;
        }
        if (c == '\'')
            return quoted('\'', backslashEscapes_, 1);
        if (c == '"')
            return quoted('"', false, 1);
        if (c == '$')
            return dollar();
        if (IsIdentifierStart(c)) {
            if (word_ != Word::None) {
                // Letters right after a number or an identifier's end: no quote prefix, no keyword.
                while (i_ < n_ && IsIdentifierContinuation(s_[i_]))
                    ++i_;
                word_ = Word::Identifier;
                return true;
            }
            const Unit next = at(i_ + 1);
            const char lower = LowerAscii(c);
            if (next == '\'') {
                if (lower == 'e')
                    return quoted('\'', true, 2);
                if (lower == 'b' || lower == 'x' || lower == 'n')
                    return quoted('\'', backslashEscapes_, 2);
            }
            if (lower == 'u' && next == '&' && (at(i_ + 2) == '\'' || at(i_ + 2) == '"'))
                return quoted(at(i_ + 2), false, 3);
            identifier();
            return true;
        }
        if (IsDigit(c)) {
            while (i_ < n_ && IsDigit(s_[i_]))
                ++i_;
            if (word_ == Word::None)
                word_ = Word::Number;
            return true;
        }
        word_ = Word::None;
        if (c == '(')
            ++parenDepth_;
        else if (c == ')' && parenDepth_ > 0)
            --parenDepth_;
        ++i_;
        return true;
    }

    // A quote whose opening delimiter is `prefix` units long and ends with `quote`; a doubled quote is
    // part of the text, and so is the unit after a backslash when `escapes`.
    bool quoted(Unit quote, bool escapes, qsizetype prefix)
    {
        i_ += prefix;
        word_ = Word::None;
        while (i_ < n_) {
            const Unit c = s_[i_];
            if (c == quote) {
                if (at(i_ + 1) != quote) {
                    ++i_;
                    return true;
                }
                i_ += 2;
            } else if (c == '\\' && escapes) {
                i_ += 2;
            } else {
                ++i_;
            }
        }
        i_ = n_;
        return false;
    }

    // At "$" that does not continue an identifier: a parameter ($1), a dollar quote ($$ or $tag$), or a
    // lone "$" when no tag closes.
    bool dollar()
    {
        if (IsDigit(at(i_ + 1))) {
            ++i_;
            while (i_ < n_ && IsDigit(s_[i_]))
                ++i_;
            word_ = Word::Number;
            return true;
        }
        qsizetype tagEnd = i_ + 1;
        if (tagEnd < n_ && IsIdentifierStart(s_[tagEnd])) {
            while (tagEnd < n_ && IsTagContinuation(s_[tagEnd]))
                ++tagEnd;
        }
        if (at(tagEnd) != '$') {
            ++i_;
            word_ = Word::None;
            return true;
        }
        const qsizetype open = i_;
        const qsizetype delimiter = tagEnd + 1 - open;
        word_ = Word::None;
        for (i_ = tagEnd + 1; i_ < n_; ++i_) {
            if (s_[i_] != '$' || n_ - i_ < delimiter)
                continue;
            qsizetype k = 1;
            while (k < delimiter && s_[i_ + k] == s_[open + k])
                ++k;
            if (k == delimiter) {
                i_ += delimiter;
                return true;
            }
        }
        return false;
    }

    // An unquoted word. The words of "CREATE [OR REPLACE] FUNCTION|PROCEDURE" at a statement's start
    // make BEGIN ... END (with CASE ... END inside) hold its semicolons, as psql reckons it.
    void identifier()
    {
        const qsizetype from = i_;
        while (i_ < n_ && IsIdentifierContinuation(s_[i_]))
            ++i_;
        word_ = Word::Identifier;
        const auto is = [&](std::string_view word) {
            if (i_ - from != qsizetype(word.size()))
                return false;
            for (qsizetype k = 0; k < qsizetype(word.size()); ++k)
                if (LowerAscii(s_[from + k]) != word[k])
                    return false;
            return true;
        };
        if (identifierCount_ == 0)
            identifiers_.fill(0);
        if (identifierCount_ < qsizetype(identifiers_.size()) &&
            (is("create") || is("function") || is("procedure") || is("or") || is("replace")))
            identifiers_[identifierCount_] = LowerAscii(s_[from]);
        ++identifierCount_;
        const auto& w = identifiers_;
        const bool routine = w[0] == 'c' && (w[1] == 'f' || w[1] == 'p' ||
                                             (w[1] == 'o' && w[2] == 'r' && (w[3] == 'f' || w[3] == 'p')));
        if (!routine || parenDepth_ != 0)
            return;
        if (is("begin"))
            ++beginDepth_;
        else if (is("case") && beginDepth_ >= 1)
            ++beginDepth_;
        else if (is("end") && beginDepth_ > 0)
            --beginDepth_;
    }

    const Unit* s_;
    qsizetype n_;
    bool backslashEscapes_;
    qsizetype i_ = 0;
    qsizetype start_ = -1;
    qsizetype lastTokenEnd_ = -1;
    int parenDepth_ = 0;
    int beginDepth_ = 0;
    qsizetype identifierCount_ = 0;
    std::array<char, 4> identifiers_{};
    Word word_ = Word::None;
};

template <typename Unit> std::vector<ScriptPiece> Split(const Unit* text, qsizetype size, ScriptLexing lexing)
{
    std::vector<ScriptPiece> pieces;
    Scanner<Unit> scanner(text, size, lexing);
    while (const std::optional<ScriptPiece> piece = scanner.next())
        pieces.push_back(*piece);
    return pieces;
}

template <typename Unit> bool OnlyBlanks(const Unit* text, qsizetype from, qsizetype to, bool lineEndsToo)
{
    for (qsizetype i = from; i < to; ++i) {
        const Unit u = text[i];
        if (!IsSpace(u) || (!lineEndsToo && IsLineEnd(u)))
            return false;
    }
    return true;
}

template <typename Unit>
std::optional<ScriptPiece> AtCaret(const Unit* text, qsizetype size, qsizetype caret, ScriptLexing lexing)
{
    Scanner<Unit> scanner(text, size, lexing);
    std::optional<ScriptPiece> previous;
    const auto previousIfOnlyBlanksBetween = [&]() -> std::optional<ScriptPiece> {
        if (previous && OnlyBlanks(text, previous->end, caret, true))
            return previous;
        return std::nullopt;
    };
    while (const std::optional<ScriptPiece> piece = scanner.next()) {
        if (caret < piece->start) {
            if (OnlyBlanks(text, caret, piece->start, false))
                return piece;
            return previousIfOnlyBlanksBetween();
        }
        if (caret <= piece->end)
            return piece;
        previous = piece;
    }
    return previousIfOnlyBlanksBetween();
}

const unsigned char* Bytes(std::string_view utf8)
{
    return reinterpret_cast<const unsigned char*>(utf8.data());
}

} // namespace

std::vector<ScriptPiece> SplitScript(QStringView text, ScriptLexing lexing)
{
    return Split(text.utf16(), text.size(), lexing);
}

std::vector<ScriptPiece> SplitScript(std::string_view utf8, ScriptLexing lexing)
{
    return Split(Bytes(utf8), qsizetype(utf8.size()), lexing);
}

std::optional<ScriptPiece> PieceAtCaret(QStringView text, qsizetype caret, ScriptLexing lexing)
{
    return AtCaret(text.utf16(), text.size(), caret, lexing);
}

std::optional<ScriptPiece> PieceAtCaret(std::string_view utf8, qsizetype caret, ScriptLexing lexing)
{
    return AtCaret(Bytes(utf8), qsizetype(utf8.size()), caret, lexing);
}
