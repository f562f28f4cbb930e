#include "workbench/QueryFileText.h"

#include <QString>
#include <QStringDecoder>

#include <algorithm>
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

constexpr char kMark[] = "\xEF\xBB\xBF";
constexpr int kMarkSize = 3;

constexpr std::array<bool, 256> MakePlainAscii()
{
    std::array<bool, 256> table{};
    for (std::size_t byte = 1; byte < 0x80; ++byte)
        table[byte] = byte != '\r' && byte != '\n';
    return table;
}

// The bytes that stand for themselves in every reading and are no line break.
constexpr std::array<bool, 256> kPlainAscii = MakePlainAscii();

bool IsBreak(unsigned char byte)
{
    return byte == '\r' || byte == '\n';
}

} // namespace

void EditorTextSurvey::feed(QByteArrayView piece)
{
    const char* next = piece.data();
    const char* const end = next + piece.size();
    while (next != end) {
        // Most of a query file is plain ASCII outside any UTF-8 sequence: such a run changes only counts.
        if (markDecided_ && pending_ == 0) {
            const char* run = next;
            while (run != end && kPlainAscii[static_cast<unsigned char>(*run)])
                ++run;
            if (const qint64 plain = run - next) {
                if (afterCr_)
                    ++loneBreaks_;
                afterCr_ = false;
                bytesSeen_ += plain;
                contentBytes_ += plain;
                otherBytes_ += plain;
                otherBytesFromWindows1252_ += plain;
                for (const char* last = std::max(next, run - 3); last != run; ++last) {
                    last_[2] = last_[1];
                    last_[1] = last_[0];
                    last_[0] = static_cast<unsigned char>(*last);
                }
                next = run;
                continue;
            }
        }
        const char signedByte = *next++;
        const auto byte = static_cast<unsigned char>(signedByte);
        ++bytesSeen_;
        if (byte == 0)
            holdsNul_ = true;
        if (!markDecided_) {
            if (signedByte == kMark[markBytes_]) {
                if (++markBytes_ == kMarkSize)
                    markDecided_ = true; // a mark: framing, not text
                continue;
            }
            markDecided_ = true;
            for (int i = 0; i < markBytes_; ++i)
                feedContent(static_cast<unsigned char>(kMark[i]));
        }
        feedContent(byte);
    }
}

void EditorTextSurvey::finish()
{
    if (markDecided_)
        return;
    markDecided_ = true;
    for (int i = 0; i < markBytes_; ++i)
        feedContent(static_cast<unsigned char>(kMark[i]));
}

void EditorTextSurvey::feedContent(unsigned char byte)
{
    ++contentBytes_;
    if (afterCr_ && byte != '\n')
        ++loneBreaks_;
    if (byte == '\r') {
        breakBytes_ += 2;
    } else if (byte == '\n') {
        if (!afterCr_) {
            ++loneBreaks_;
            breakBytes_ += 2;
        }
    } else {
        ++otherBytes_;
        otherBytesFromWindows1252_ += kWindows1252Utf8[byte][0];
    }
    afterCr_ = byte == '\r';
    if (wellFormed_)
        checkUtf8(byte);
    last_[2] = last_[1];
    last_[1] = last_[0];
    last_[0] = byte;
}

// Well-formed UTF-8 as the Unicode standard's table of byte sequences has it, which is what the decoder
// checks: no overlong forms, no surrogates, nothing beyond U+10FFFF, no sequence cut short.
void EditorTextSurvey::checkUtf8(unsigned char byte)
{
    if (pending_ > 0) {
        if (byte < low_ || byte > high_) {
            wellFormed_ = false;
            pending_ = 0; // nothing more to check, and the plain runs count fast again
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
            low_ = 0xA0;
        else if (byte == 0xED)
            high_ = 0x9F;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
        pending_ = 3;
        if (byte == 0xF0)
            low_ = 0x90;
        else if (byte == 0xF4)
            high_ = 0x8F;
    } else {
        wellFormed_ = false;
    }
}

qint64 EditorTextSurvey::editorTextSize() const
{
    qint64 size = breakBytes_ + (wellFormedUtf8() ? otherBytes_ : otherBytesFromWindows1252_);
    // The editor joins lines with CR LF and has one after the last line only when that line is empty: a
    // final break goes when some character stands between it and the break before.
    if (contentBytes_ > 0 && IsBreak(last_[0])) {
        const bool pair = last_[0] == '\n' && contentBytes_ >= 2 && last_[1] == '\r';
        const qint64 before = contentBytes_ - (pair ? 2 : 1);
        const unsigned char previous = pair ? last_[2] : last_[1];
        if (before > 0 && !IsBreak(previous))
            size -= 2;
    }
    return size;
}

EditorTextWriter::EditorTextWriter(const EditorTextSurvey& survey)
    : keepBytes_(survey.keepsBytes()), fromWindows1252_(!survey.wellFormedUtf8()),
      size_(survey.editorTextSize())
{
}

QByteArray EditorTextWriter::convert(QByteArray piece)
{
    if (!headDone_) {
        qsizetype taken = 0;
        while (taken < piece.size() && head_.size() < kMarkSize && piece.at(taken) == kMark[head_.size()])
            head_.append(piece.at(taken++));
        if (head_.size() < kMarkSize && taken == piece.size())
            return {}; // still the start of a mark
        headDone_ = true;
        piece.remove(0, taken);
        if (head_.size() < kMarkSize)
            piece.prepend(head_); // not a mark after all: text
        head_.clear();
    }
    return limit(keepBytes_ ? std::move(piece) : convertContent(piece));
}

QByteArray EditorTextWriter::finish()
{
    if (headDone_ || head_.isEmpty())
        return {};
    headDone_ = true;
    return limit(convertContent(head_));
}

QByteArray EditorTextWriter::convertContent(QByteArrayView content)
{
    // The exact size first: a piece reserved at its worst case would hold up to three times its size.
    qsizetype size = 0;
    bool afterCr = afterCr_;
    for (const char signedByte : content) {
        const auto byte = static_cast<unsigned char>(signedByte);
        if (IsBreak(byte))
            size += byte == '\n' && afterCr ? 0 : 2;
        else
            size += fromWindows1252_ ? kWindows1252Utf8[byte][0] : 1;
        afterCr = byte == '\r';
    }
    QByteArray out(size, Qt::Uninitialized);
    char* next = out.data();
    for (const char signedByte : content) {
        const auto byte = static_cast<unsigned char>(signedByte);
        if (IsBreak(byte)) {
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

QByteArray EditorTextWriter::limit(QByteArray text)
{
    const qint64 room = std::max<qint64>(0, size_ - written_);
    if (text.size() > room)
        text.truncate(qsizetype(room));
    written_ += text.size();
    return text;
}

void ToEditorText(TextPieces& pieces, const std::function<void()>& betweenPieces)
{
    auto step = [&] {
        if (betweenPieces)
            betweenPieces();
    };
    EditorTextSurvey survey;
    for (const QByteArray& piece : pieces) {
        survey.feed(piece);
        step();
    }
    survey.finish();
    EditorTextWriter writer(survey);
    for (QByteArray& piece : pieces) {
        piece = writer.convert(std::move(piece));
        step();
    }
    pieces.push_back(writer.finish());
    std::erase_if(pieces, [](const QByteArray& piece) { return piece.isEmpty(); });
}

char16_t Windows1252Character(unsigned char byte)
{
    return Windows1252Of(byte);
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
