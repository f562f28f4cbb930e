/*
 * Chooses the byte range of the editor's text that a run is to take, turns a character index back
 * into an editor position, and draws marks for what ran and for where an error lies. Ranges and
 * marks share Scintilla's byte positions, so a chosen range fits markRan and EditorPosition as it
 * stands. A refusal comes with an empty range and the message to show. The marks are two Scintilla
 * indicators, and a fill or clear acts on whichever indicator was last made current, so each of
 * them selects its own first.
 */
#include "workbench/ui/EditorStatement.h"

#include "common/ui/SqlEditor.h"

namespace {

const QString kNoStatement = QStringLiteral("There is no statement at the caret.");

// Scintilla's first container indicators: the lexer keeps to the ones below.
constexpr int kRanIndicator = 8;
constexpr int kErrorIndicator = 9;
constexpr int kRanMarkMilliseconds = 1200;

// Bytes of one UTF-8 sequence by its lead byte, and the UTF-16 units it decodes to; a stray byte is one
// replacement character.
int SequenceLength(unsigned char lead)
{
    // The tests run upwards: lead byte 0xe2 fails the first two and passes < 0xf0, giving 3.
    // Continuation bytes (0x80 to 0xbf) give 1, so a walk over the text moves on at every step.
    return lead < 0xc0 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
}

bool IsWordByte(unsigned char c)
{
    // Bytes from 0x80 up count as parts of a word, so a name with accented letters is marked whole
    // and the mark does not end inside a character.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '$' || c >= 0x80;
}

} // namespace

StatementChoice ChooseStatement(const SqlEditor& editor, ScriptLexing lexing)
{
    const std::string_view text = editor.utf8Text();
    const long selectionStart = editor.SendScintilla(SqlEditor::SCI_GETSELECTIONSTART);
    const long selectionEnd = editor.SendScintilla(SqlEditor::SCI_GETSELECTIONEND);
    if (selectionStart != selectionEnd) {
        // A selection runs as it is, unless it holds nothing but blanks and comments.
        if (SplitScript(text.substr(std::size_t(selectionStart), std::size_t(selectionEnd - selectionStart)),
                        lexing)
                .empty())
            return {0, 0, kNoStatement};
        return {selectionStart, selectionEnd, {}};
    }
    const long caret = editor.SendScintilla(SqlEditor::SCI_GETCURRENTPOS);
    const std::optional<ScriptPiece> piece = PieceAtCaret(text, qsizetype(caret), lexing);
    if (!piece)
        return {0, 0, kNoStatement};
    switch (piece->kind) {
    case ScriptPiece::Kind::MetaCommand:
        return {0, 0, QStringLiteral("psql meta-commands such as \\dt are not SQL and are not sent.")};
    case ScriptPiece::Kind::Unterminated: {
        // Scintilla counts lines from 0, the message from 1.
        const long line =
            editor.SendScintilla(SqlEditor::SCI_LINEFROMPOSITION, static_cast<unsigned long>(piece->openAt)) +
            1;
        return {0, 0,
                QStringLiteral("The statement at the caret is not terminated: an open quote or comment "
                               "starts at line %1.")
                    .arg(line)};
    }
    case ScriptPiece::Kind::Statement:
        break;
    }
    return {long(piece->start), long(piece->end), {}};
}

long EditorPosition(const SqlEditor& editor, long from, qsizetype index)
{
    const std::string_view text = editor.utf8Text();
    long at = from;
    // Example: from 10, index 3, text "a", an emoji, "b". The "a" brings units to 1 and at to 11;
    // the emoji adds 2 units and 4 bytes, so the loop stops at 15, on "b". An index between the
    // two halves of a surrogate pair lands after the whole character.
    for (qsizetype units = 0; units < index && std::size_t(at) < text.size();) {
        const int length = SequenceLength(static_cast<unsigned char>(text[std::size_t(at)]));
        units += length == 4 ? 2 : 1;
        // A sequence cut short at the end of the text would otherwise step past it.
        at = std::min<long>(at + length, long(text.size()));
    }
    return at;
}

RunMarks::RunMarks(SqlEditor& editor) : QObject(&editor), editor_(editor)
{
    editor_.indicatorDefine(QsciScintilla::FullBoxIndicator, kRanIndicator);
    editor_.setIndicatorForegroundColor(QColor(0x4c, 0xaf, 0x50, 0x50), kRanIndicator);
    editor_.setIndicatorDrawUnder(true, kRanIndicator);
    editor_.indicatorDefine(QsciScintilla::SquiggleIndicator, kErrorIndicator);
    editor_.setIndicatorForegroundColor(QColor(0xd3, 0x2f, 0x2f), kErrorIndicator);
    ranFades_.setSingleShot(true);
    ranFades_.setInterval(kRanMarkMilliseconds);
    connect(&ranFades_, &QTimer::timeout, this, [this] { clear(kRanIndicator); });
    // An edit removes the error mark only; the mark of what ran is left to its timer.
    connect(&editor_, &QsciScintilla::textChanged, this, [this] { clear(kErrorIndicator); });
}

void RunMarks::clear(int indicator)
{
    editor_.SendScintilla(SqlEditor::SCI_SETINDICATORCURRENT, static_cast<unsigned long>(indicator));
    editor_.SendScintilla(SqlEditor::SCI_INDICATORCLEARRANGE, 0UL,
                          editor_.SendScintilla(SqlEditor::SCI_GETLENGTH));
}

void RunMarks::markRan(long from, long to)
{
    // A timer still going from the previous run would otherwise wipe the new mark while this
    // statement runs.
    ranFades_.stop();
    clear(kRanIndicator);
    clear(kErrorIndicator);
    editor_.SendScintilla(SqlEditor::SCI_SETINDICATORCURRENT, static_cast<unsigned long>(kRanIndicator));
    // The fill takes a start and a length, not an end.
    editor_.SendScintilla(SqlEditor::SCI_INDICATORFILLRANGE, static_cast<unsigned long>(from), to - from);
}

void RunMarks::ranFinished()
{
    ranFades_.start();
}

void RunMarks::markError(long at)
{
    const std::string_view text = editor_.utf8Text();
    long end = at;
    while (std::size_t(end) < text.size() && IsWordByte(static_cast<unsigned char>(text[std::size_t(end)])))
        ++end;
    // Where no word begins, as at an opening parenthesis, the one character is marked in all its
    // bytes. At the end of the text the range stays empty and only the caret moves.
    if (end == at && std::size_t(at) < text.size())
        end = at + SequenceLength(static_cast<unsigned char>(text[std::size_t(at)]));
    clear(kErrorIndicator);
    editor_.SendScintilla(SqlEditor::SCI_SETINDICATORCURRENT, static_cast<unsigned long>(kErrorIndicator));
    editor_.SendScintilla(SqlEditor::SCI_INDICATORFILLRANGE, static_cast<unsigned long>(at), end - at);
    editor_.SendScintilla(SqlEditor::SCI_GOTOPOS, static_cast<unsigned long>(at));
    const long line = editor_.SendScintilla(SqlEditor::SCI_LINEFROMPOSITION, static_cast<unsigned long>(at));
    // Opens a fold that hides the line, so that the caret has a visible line to be scrolled to.
    editor_.ensureLineVisible(int(line));
    editor_.SendScintilla(SqlEditor::SCI_SCROLLCARET);
}
