#include "workbench/QueryFileText.h"

#include <QString>
#include <QStringDecoder>

#include <array>
#include <cstring>

namespace {

// Windows-1252 differs from Latin-1 only in 0x80..0x9F.
constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

constexpr char16_t Windows1252Of(std::size_t byte)
{
    return byte >= 0x80 && byte < 0xA0 ? kWindows1252High[byte - 0x80] : char16_t(byte);
}

// The UTF-8 form of every byte read as Windows-1252: its length in the first place, then its bytes.
using Utf8Form = std::array<unsigned char, 4>;

constexpr std::array<Utf8Form, 256> MakeWindows1252Utf8()
{
    std::array<Utf8Form, 256> table{};
    for (std::size_t byte = 0; byte < table.size(); ++byte) {
        const char16_t c = Windows1252Of(byte);
        if (c < 0x80)
            table[byte] = {1, static_cast<unsigned char>(c), 0, 0};
        else if (c < 0x800)
            table[byte] = {2, static_cast<unsigned char>(0xC0 | (c >> 6)),
                           static_cast<unsigned char>(0x80 | (c & 0x3F)), 0};
        else
            table[byte] = {3, static_cast<unsigned char>(0xE0 | (c >> 12)),
                           static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F)),
                           static_cast<unsigned char>(0x80 | (c & 0x3F))};
    }
    return table;
}

constexpr std::array<Utf8Form, 256> kWindows1252Utf8 = MakeWindows1252Utf8();

constexpr QByteArrayView kUtf8Bom("\xEF\xBB\xBF");

// What one pass over the pieces finds: whether they are well-formed UTF-8 (the Unicode standard's table
// of well-formed byte sequences, which is what the decoder checks) and whether every line break is
// already CR LF. Pieces may cut a sequence or a CR LF pair anywhere.
class TextSurvey final {
public:
    void feed(QByteArrayView bytes)
    {
        for (const char signedByte : bytes) {
            const auto byte = static_cast<unsigned char>(signedByte);
            if (afterCr_ && byte != '\n')
                onlyCrLf_ = false;
            if (byte == '\n' && !afterCr_)
                onlyCrLf_ = false;
            afterCr_ = byte == '\r';
            if (wellFormed_)
                checkUtf8(byte);
        }
    }
    bool wellFormedUtf8() const { return wellFormed_ && pending_ == 0; }
    bool onlyCrLf() const { return onlyCrLf_ && !afterCr_; }

private:
    void checkUtf8(unsigned char byte)
    {
        if (pending_ > 0) {
            if (byte < low_ || byte > high_) {
                wellFormed_ = false;
                return;
            }
            --pending_;
            low_ = 0x80;
            high_ = 0xBF;
            return;
        }
        if (byte < 0x80)
            return;
        if (byte >= 0xC2 && byte <= 0xDF) {
            pending_ = 1;
        } else if (byte >= 0xE0 && byte <= 0xEF) {
            pending_ = 2;
            if (byte == 0xE0)
                low_ = 0xA0; // shorter forms are overlong
            else if (byte == 0xED)
                high_ = 0x9F; // beyond are the surrogates
        } else if (byte >= 0xF0 && byte <= 0xF4) {
            pending_ = 3;
            if (byte == 0xF0)
                low_ = 0x90;
            else if (byte == 0xF4)
                high_ = 0x8F; // beyond U+10FFFF
        } else {
            wellFormed_ = false;
        }
    }

    bool wellFormed_ = true;
    int pending_ = 0;
    unsigned char low_ = 0x80, high_ = 0xBF;
    bool afterCr_ = false;
    bool onlyCrLf_ = true;
};

// Converts piece after piece; a CR at the end of one piece and the LF at the start of the next are one
// break.
class EditorTextWriter final {
public:
    explicit EditorTextWriter(bool fromWindows1252) : fromWindows1252_(fromWindows1252) {}

    QByteArray convert(QByteArrayView in)
    {
        // The exact size first: a piece reserved at its worst case would hold up to three times its size.
        qsizetype size = 0;
        bool afterCr = afterCr_;
        for (const char signedByte : in) {
            const auto byte = static_cast<unsigned char>(signedByte);
            if (byte == '\r' || byte == '\n')
                size += byte == '\n' && afterCr ? 0 : 2;
            else
                size += fromWindows1252_ ? kWindows1252Utf8[byte][0] : 1;
            afterCr = byte == '\r';
        }
        QByteArray out(size, Qt::Uninitialized);
        char* next = out.data();
        for (const char signedByte : in) {
            const auto byte = static_cast<unsigned char>(signedByte);
            if (byte == '\r' || byte == '\n') {
                if (byte == '\r' || !afterCr_) {
                    *next++ = '\r';
                    *next++ = '\n';
                }
            } else if (fromWindows1252_) {
                const Utf8Form& form = kWindows1252Utf8[byte];
                std::memcpy(next, form.data() + 1, form[0]);
                next += form[0];
            } else {
                *next++ = signedByte;
            }
            afterCr_ = byte == '\r';
        }
        return out;
    }

private:
    bool fromWindows1252_;
    bool afterCr_ = false;
};

// The last `count` bytes over the ends of the pieces (fewer when the pieces hold fewer).
QByteArray Tail(const TextPieces& pieces, qsizetype count)
{
    QByteArray tail;
    for (auto piece = pieces.rbegin(); piece != pieces.rend() && tail.size() < count; ++piece)
        tail.prepend(piece->right(count - tail.size()));
    return tail;
}

void ChopTail(TextPieces& pieces, qsizetype count)
{
    while (count > 0 && !pieces.empty()) {
        const qsizetype chopped = std::min(count, pieces.back().size());
        pieces.back().chop(chopped);
        count -= chopped;
        if (pieces.back().isEmpty())
            pieces.pop_back();
    }
}

void DropHead(TextPieces& pieces, qsizetype count)
{
    auto piece = pieces.begin();
    while (count > 0 && piece != pieces.end()) {
        const qsizetype dropped = std::min(count, piece->size());
        piece->remove(0, dropped);
        count -= dropped;
        ++piece;
    }
}

QByteArray Head(const TextPieces& pieces, qsizetype count)
{
    QByteArray head;
    for (auto piece = pieces.begin(); piece != pieces.end() && head.size() < count; ++piece)
        head.append(piece->left(count - head.size()));
    return head;
}

} // namespace

char16_t Windows1252Character(unsigned char byte)
{
    return Windows1252Of(byte);
}

bool PiecesHoldNul(const TextPieces& pieces)
{
    for (const QByteArray& piece : pieces)
        if (std::memchr(piece.constData(), '\0', std::size_t(piece.size())))
            return true;
    return false;
}

void ToEditorText(TextPieces& pieces, const std::function<void()>& betweenPieces)
{
    auto step = [&] {
        if (betweenPieces)
            betweenPieces();
    };
    if (Head(pieces, kUtf8Bom.size()) == kUtf8Bom)
        DropHead(pieces, kUtf8Bom.size());

    TextSurvey survey;
    for (const QByteArray& piece : pieces) {
        survey.feed(piece);
        step();
    }
    if (!survey.wellFormedUtf8() || !survey.onlyCrLf()) {
        EditorTextWriter writer(!survey.wellFormedUtf8());
        for (QByteArray& piece : pieces) {
            piece = writer.convert(piece);
            step();
        }
    }

    // The editor joins lines with CR LF and adds one after a last line only when that line is empty.
    const QByteArray tail = Tail(pieces, 3);
    if (tail.size() == 3 && tail.endsWith("\r\n") && tail.at(0) != '\n')
        ChopTail(pieces, 2);
    std::erase_if(pieces, [](const QByteArray& piece) { return piece.isEmpty(); });
}

QStringList EditorTextLines(const TextPieces& pieces)
{
    QByteArray all;
    for (const QByteArray& piece : pieces)
        all.append(piece);
    if (all.isEmpty())
        return {};
    // A mark at the start of the text is a character of it: the file's own mark is gone already.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    QStringList lines = QString(utf8.decode(all)).split(QStringLiteral("\r\n"));
    // A final break is there only to end an empty last line.
    if (all.endsWith("\r\n"))
        lines.removeLast();
    return lines;
}
