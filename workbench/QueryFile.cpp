#include "workbench/QueryFile.h"

#include "common/ReplaceFile.h"
#include "workbench/QueryFileText.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace {

constexpr QStringView kLineBreak = u"\r\n";

// Past this size the editor would be unusable long before memory runs out.
constexpr qint64 kMaximumFileSize = qint64(256) * 1024 * 1024;

QString DecodeWindows1252(QByteArrayView bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (const char byte : bytes)
        *out++ = QChar(Windows1252Character(static_cast<unsigned char>(byte)));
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

Outcome<> SaveQueryFile(const QString& path, const QStringList& editorLines)
{
    return ReplaceFileContent(path, QueryFileBytes(editorLines));
}

Outcome<> QueryFileReader::open(const QString& path, const std::function<void()>& betweenPieces)
{
    const QFileInfo info(path);
    if (info.isDir())
        return Failed(QStringLiteral("The chosen name is a folder, not a file."));
    // A pipe or a device could block the program forever or never end.
    if (info.exists() && !info.isFile())
        return Failed(QStringLiteral("The chosen name is not a regular file."));
    const QString tooLarge = QStringLiteral("The file is larger than %1 MB, too large to load.")
                                 .arg(kMaximumFileSize / (1024 * 1024));
    if (info.size() > kMaximumFileSize)
        return Failed(tooLarge);

    file_.setFileName(path);
    if (!file_.open(QIODevice::ReadOnly))
        return Failed(file_.errorString());
    QByteArray piece(kTextPieceSize, Qt::Uninitialized);
    for (;;) {
        const qint64 read = file_.read(piece.data(), piece.size());
        if (read < 0)
            return Failed(file_.errorString());
        if (read == 0)
            break;
        survey_.feed(QByteArrayView(piece.constData(), read));
        // A file that grew since it was measured is measured again by what it gave.
        if (survey_.bytesSeen() > kMaximumFileSize)
            return Failed(tooLarge);
        if (betweenPieces)
            betweenPieces();
    }
    survey_.finish();

    // Neither the editor's text nor a statement sent to the server can carry a NUL; such a file is far more
    // likely binary, or UTF-16, than SQL.
    if (survey_.holdsNul())
        return Failed(QStringLiteral("The file holds a NUL byte and is not a text file."));
    if (!file_.seek(0))
        return Failed(file_.errorString());
    writer_.emplace(survey_);
    return {};
}

QByteArray QueryFileReader::nextPiece()
{
    while (!ended_ && writer_) {
        QByteArray piece(kTextPieceSize, Qt::Uninitialized);
        const qint64 read = file_.read(piece.data(), piece.size());
        if (read < 0) {
            ended_ = true;
            failure_ = Failed(file_.errorString());
            return {};
        }
        if (read == 0) {
            ended_ = true;
            again_.finish();
            // The text was built for the bytes that open() saw; other bytes make another text.
            if (!(again_ == survey_))
                failure_ = Failed(QStringLiteral("The file changed while it was read."));
            return writer_->finish();
        }
        if (read < piece.size()) {
            piece.truncate(qsizetype(read));
            piece.squeeze();
        }
        again_.feed(piece);
        QByteArray text = writer_->convert(std::move(piece));
        if (!text.isEmpty())
            return text;
    }
    return {};
}

Outcome<> QueryFileReader::piecesRead() const
{
    if (failure_)
        return *failure_;
    return {};
}

Outcome<QStringList> LoadQueryFile(const QString& path)
{
    QueryFileReader reader;
    if (const Outcome<> opened = reader.open(path); !opened)
        return opened.failure();
    TextPieces pieces;
    while (true) {
        QByteArray piece = reader.nextPiece();
        if (piece.isEmpty())
            break;
        pieces.push_back(std::move(piece));
    }
    if (const Outcome<> read = reader.piecesRead(); !read)
        return read.failure();
    return EditorTextLines(pieces);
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
