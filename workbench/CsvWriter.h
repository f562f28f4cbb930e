#pragma once

#include <string>

class QIODevice;
class RowStore;

// Writes the rows of a result as ";"-separated lines ending in CR LF, the column names first. Values go out
// as libpq delivers them (the connection's UTF-8, no byte order mark); NULL is an empty value. Text-like
// columns (see isTextLike) are enclosed in double quotes when a value holds a blank or a ";"; any value
// or column name holding ";", a double quote, CR or LF is enclosed as well, with inner quotes doubled,
// so that every file reads back into the same values.
//
// Writes row by row through a buffer (flushes roughly every 64 KiB); memory does not grow with the
// file. Throws std::runtime_error carrying the device's errorString() when a write fails. The
// destructor writes nothing: a writer left behind by a failure must not add its half-filled buffer.
class CsvWriter final {
public:
    explicit CsvWriter(QIODevice& out);
    CsvWriter(const CsvWriter&) = delete;
    CsvWriter& operator=(const CsvWriter&) = delete;

    void writeHeader(const RowStore& rows);
    void writeRow(const RowStore& rows, int row);
    void finish(); // flushes; throws on failure

private:
    void appendField(const char* text, std::size_t length, bool textLike);
    void endLine();
    void flushBuffer();

    QIODevice& out_;
    std::string buffer_;
};
