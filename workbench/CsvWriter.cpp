#include "workbench/CsvWriter.h"

#include "db/PgTypes.h"
#include "db/RowStore.h"

#include <QFileDevice>
#include <QIODevice>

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

void CsvWriter::appendField(const char* text, std::size_t length, bool textLike)
{
    const std::string_view value(text, length);
    // Numbers and dates never hold these, so they stay bare; json, arrays and records can.
    const bool breaksLine = value.find_first_of(";\"\r\n") != std::string_view::npos;
    if (!breaksLine && !(textLike && value.find(' ') != std::string_view::npos)) {
        buffer_ += value;
        return;
    }
    buffer_ += '"';
    for (char c : value) {
        if (c == '"')
            buffer_ += '"';
        buffer_ += c;
    }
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
