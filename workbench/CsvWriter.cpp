#include "workbench/CsvWriter.h"

#include "db/PgTypes.h"
#include "db/RowStore.h"

#include <QFileDevice>
#include <QIODevice>

#include <array>
#include <stdexcept>
#include <string_view>

namespace {

constexpr std::size_t FlushThreshold = 64 * 1024;

[[noreturn]] void throwWriteError(const QIODevice& out)
{
    throw std::runtime_error(out.errorString().toStdString());
}

} // namespace

CsvWriter::CsvWriter(QIODevice& out) : out_(out)
{
    buffer_.reserve(FlushThreshold * 2);
}

void CsvWriter::writeHeader(const RowStore& rows)
{
    bool first = true;
    for (const RowStore::Column& column : rows.columns()) {
        if (!first)
            buffer_ += ';';
        first = false;
        // A blank in a column name never needs quotes: only what would break the line does.
        appendField(column.name.constData(), std::size_t(column.name.size()), false);
    }
    endLine();
}

void CsvWriter::writeRow(const RowStore& rows, int row)
{
    const std::vector<RowStore::Column>& columns = rows.columns();
    RowStore::Cells cells = rows.cells(row);
    std::string_view value;
    bool isNull = false;
    for (std::size_t column = 0; cells.next(value, isNull); ++column) {
        if (column > 0)
            buffer_ += ';';
        if (!isNull)
            appendField(value.data(), value.size(), isTextLike(columns[column].type));
    }
    endLine();
}

void CsvWriter::finish()
{
    flushBuffer();
    // A file device keeps its own buffer; only its flush shows whether the bytes reached the disk.
    if (auto* file = qobject_cast<QFileDevice*>(&out_); file && !file->flush())
        throwWriteError(out_);
}

namespace {

// What each byte asks of the value holding it, found in one pass over the value.
enum : unsigned char { kBreaksLine = 1, kBlank = 2 };

constexpr std::array<unsigned char, 256> ByteClasses()
{
    std::array<unsigned char, 256> classes{};
    classes[std::size_t(';')] = kBreaksLine;
    classes[std::size_t('"')] = kBreaksLine;
    classes[std::size_t('\r')] = kBreaksLine;
    classes[std::size_t('\n')] = kBreaksLine;
    classes[std::size_t(' ')] = kBlank;
    return classes;
}
constexpr std::array<unsigned char, 256> kByteClasses = ByteClasses();

} // namespace

void CsvWriter::appendField(const char* text, std::size_t length, bool textLike)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    unsigned char found = 0;
    for (std::size_t i = 0; i < length; ++i)
        found |= kByteClasses[bytes[i]];
    // Numbers and dates never hold these, so they stay bare; json, arrays and records can.
    if (!(found & kBreaksLine) && !(textLike && (found & kBlank))) {
        buffer_.append(text, length);
        return;
    }
    buffer_ += '"';
    std::size_t from = 0;
    for (std::size_t i = 0; i < length; ++i) {
        if (text[i] == '"') {
            buffer_.append(text + from, i + 1 - from);
            buffer_ += '"';
            from = i + 1;
        }
    }
    buffer_.append(text + from, length - from);
    buffer_ += '"';
}

void CsvWriter::endLine()
{
    buffer_ += "\r\n";
    if (buffer_.size() >= FlushThreshold)
        flushBuffer();
}

void CsvWriter::flushBuffer()
{
    std::string_view pending(buffer_);
    while (!pending.empty()) {
        const qint64 written = out_.write(pending.data(), static_cast<qint64>(pending.size()));
        if (written <= 0)
            throwWriteError(out_);
        pending.remove_prefix(static_cast<std::size_t>(written));
    }
    buffer_.clear();
}
