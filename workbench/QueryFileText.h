#pragma once

#include <QByteArray>
#include <QStringList>
#include <functional>
#include <vector>

// The editor's text of a query file's bytes, built piece by piece, so that a file of hundreds of megabytes
// is never held twice over and the window can repaint between pieces. The rules are those of
// QueryFileLines() (QueryFile.h), joined the way SqlEditor::setLines() joins lines: a leading UTF-8
// byte-order mark goes; well-formed UTF-8 stays as it is, and if any sequence is not well-formed every
// byte is read as Windows-1252 and written as UTF-8; every line break (CR LF, a lone LF, a lone CR)
// becomes CR LF; a break at the very end goes, unless the line it ends is empty. Pieces may cut a mark,
// a UTF-8 sequence or a CR LF pair anywhere.
using TextPieces = std::vector<QByteArray>;

// The size of the pieces a file is read in.
constexpr qsizetype kTextPieceSize = qsizetype(8) * 1024 * 1024;

// The first pass over the bytes: what the conversion will have to do, and how long its text will be.
class EditorTextSurvey final {
public:
    void feed(QByteArrayView piece);
    // After the last piece: the start of a mark that never completed counts as text.
    void finish();

    qint64 bytesSeen() const { return bytesSeen_; }
    bool holdsNul() const { return holdsNul_; }
    bool wellFormedUtf8() const { return wellFormed_ && pending_ == 0; }
    // Nothing to change but the mark and the final break.
    bool keepsBytes() const { return wellFormedUtf8() && loneBreaks_ == 0 && !afterCr_; }
    qint64 editorTextSize() const;

    bool operator==(const EditorTextSurvey&) const = default;

private:
    void feedContent(unsigned char byte);
    void checkUtf8(unsigned char byte);

    qint64 bytesSeen_ = 0;
    bool holdsNul_ = false;
    int markBytes_ = 0; // bytes of a byte-order mark seen at the start so far
    bool markDecided_ = false;
    bool wellFormed_ = true;
    int pending_ = 0; // continuation bytes still to come
    unsigned char low_ = 0x80, high_ = 0xBF;
    bool afterCr_ = false;
    qint64 loneBreaks_ = 0;
    qint64 breakBytes_ = 0;                // the converted breaks, two bytes each
    qint64 otherBytes_ = 0;                // everything else as UTF-8 keeps it
    qint64 otherBytesFromWindows1252_ = 0; // everything else read as Windows-1252
    unsigned char last_[3] = {0, 0, 0};    // the last content bytes, the latest first
    qint64 contentBytes_ = 0;
};

// The second pass: converts the same bytes piece after piece as their survey decided, and ends the text at
// the survey's size. A file that changed between the passes gives other bytes than the survey saw; the
// caller compares a second survey of what it converted (EditorTextSurvey::operator==).
class EditorTextWriter final {
public:
    explicit EditorTextWriter(const EditorTextSurvey& survey);
    QByteArray convert(QByteArray piece);
    // What stays held back at the end (the start of a mark that never completed).
    QByteArray finish();

private:
    QByteArray convertContent(QByteArrayView content);
    QByteArray limit(QByteArray text);

    bool keepBytes_, fromWindows1252_;
    qint64 size_, written_ = 0;
    QByteArray head_; // the first bytes, while they may still be a mark
    bool headDone_ = false;
    bool afterCr_ = false;
};

// Both passes over pieces in memory: the pieces become the editor's text, each input piece released as
// soon as its converted piece exists. `betweenPieces` runs after each piece.
void ToEditorText(TextPieces& pieces, const std::function<void()>& betweenPieces = {});

// The character that a byte stands for in Windows-1252; the five unassigned bytes keep the C1 code point
// of the same number, as the Windows conversion functions do.
char16_t Windows1252Character(unsigned char byte);

// The editor lines that an editor text stands for: the inverse of SqlEditor::setLines().
QStringList EditorTextLines(const TextPieces& pieces);
