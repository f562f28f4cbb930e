#include "workbench/QueryFile.h"

#include "common/ReplaceFile.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <array>

namespace {

constexpr QStringView kLineBreak = u"\r\n";

// The editor and the decoded copy each take two bytes per character on top of the file's own bytes; past
// this size the editor would be unusable long before memory runs out.
constexpr qint64 kMaximumFileSize = qint64(256) * 1024 * 1024;

// Windows-1252 differs from Latin-1 only in 0x80..0x9F; its five unassigned bytes there keep the C1 code
// point of the same number, as the Windows conversion functions do.
constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

constexpr std::array<char16_t, 256> MakeWindows1252Table()
{
    std::array<char16_t, 256> table{};
    for (std::size_t byte = 0; byte < table.size(); ++byte)
        table[byte] = static_cast<char16_t>(byte);
    for (std::size_t i = 0; i < kWindows1252High.size(); ++i)
        table[0x80 + i] = kWindows1252High[i];
    return table;
}

constexpr std::array<char16_t, 256> kWindows1252 = MakeWindows1252Table();

QString DecodeWindows1252(QByteArrayView bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (const char byte : bytes)
        *out++ = QChar(kWindows1252[static_cast<unsigned char>(byte)]);
    return text;
}

QString DecodeQueryText(QByteArrayView bytes)
{
    constexpr QByteArrayView kUtf8Bom("\xEF\xBB\xBF");
    if (bytes.startsWith(kUtf8Bom))
        bytes = bytes.sliced(kUtf8Bom.size());

    // Stateless makes a sequence cut off at the end of the file count as an error; ConvertInitialBom keeps
    // a second mark as text, since only the first one is framing.
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return DecodeWindows1252(bytes);
}

QStringList SplitLines(QStringView text)
{
    QStringList lines;
    qsizetype lineStart = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n') {
            ++i;
            continue;
        }
        lines.append(text.sliced(lineStart, i - lineStart).toString());
        ++i;
        if (c == u'\r' && i < text.size() && text[i] == u'\n')
            ++i;
        lineStart = i;
    }
    // A file that ends with a line break has no unterminated last line to add.
    if (lineStart < text.size())
        lines.append(text.sliced(lineStart).toString());
    return lines;
}

} // namespace

QByteArray QueryFileBytes(const QStringList& editorLines)
{
    qsizetype size = 0;
    for (const QString& line : editorLines)
        size += line.size() + kLineBreak.size();

    QString text;
    text.reserve(size);
    for (const QString& line : editorLines) {
        text.append(line);
        text.append(kLineBreak);
    }
    return text.toUtf8();
}

QStringList QueryFileLines(const QByteArray& fileBytes)
{
    return SplitLines(DecodeQueryText(fileBytes));
}

QString SaveQueryFile(const QString& path, const QStringList& editorLines)
{
    return ReplaceFileContent(path, QueryFileBytes(editorLines));
}

LoadedQuery LoadQueryFile(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir())
        return {false, {}, QStringLiteral("The chosen name is a folder, not a file.")};
    // A pipe or a device could block the program forever or never end.
    if (info.exists() && !info.isFile())
        return {false, {}, QStringLiteral("The chosen name is not a regular file.")};
    if (info.size() > kMaximumFileSize)
        return {false,
                {},
                QStringLiteral("The file is larger than %1 MB, too large to load.")
                    .arg(kMaximumFileSize / (1024 * 1024))};

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {false, {}, file.errorString()};
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return {false, {}, file.errorString()};

    // Neither the editor's text nor a statement sent to the server can carry a NUL; such a file is far more
    // likely binary, or UTF-16, than SQL.
    if (bytes.contains('\0'))
        return {false, {}, QStringLiteral("The file holds a NUL byte and is not a text file.")};

    return {true, QueryFileLines(bytes), QString()};
}

bool HasEnoughToSave(const QStringList& editorLines)
{
    constexpr qsizetype kMinimumTextLength = 10;
    qsizetype characters = 0;
    for (const QString& line : editorLines) {
        for (const QChar c : line) {
            // A character outside the basic plane is one character, though it takes two UTF-16 units.
            if (!c.isLowSurrogate() && ++characters >= kMinimumTextLength)
                return true;
        }
        characters += kLineBreak.size();
        if (characters >= kMinimumTextLength)
            return true;
    }
    return false;
}
