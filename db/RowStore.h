#pragma once

#include <QByteArray>
#include <libpq-fe.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

// The rows of one result in the server's text form, kept compactly: the cells of a row lie one after
// another in a large block of bytes, each behind a short length prefix that also marks NULL, and the
// rows are found through one 32-bit offset each. There is no allocation per row or per cell, so a big
// result costs little more than its value bytes (a PGresult costs about twice as much).
//
// Rows only ever go on at the end; earlier rows never move, so readers may keep reading while rows
// arrive. A value is read in place: the view it returns lives as long as the store.
class RowStore final {
public:
    struct Column {
        QByteArray name;
        Oid type = 0;
        int size = -1; // bytes of the type's internal form; negative for variable-length types
    };

    RowStore() = default;
    RowStore(const RowStore&) = delete;
    RowStore& operator=(const RowStore&) = delete;

    // Replaces everything by an empty result of these columns.
    void setColumns(std::vector<Column> columns);
    // As above, with the names, types and sizes of a result's row description.
    void setColumns(const PGresult* description);
    const std::vector<Column>& columns() const { return columns_; }
    int columnCount() const { return int(columns_.size()); }
    int rowCount() const { return rows_; }

    // One row of `result`, which must have this store's columns.
    void appendRow(const PGresult* result, int row);
    // Every row of `result`.
    void appendRows(const PGresult* result);
    // Hands the unused end of the last block back to the allocator; rows may still follow.
    void finish();
    void clear();

    bool isNull(int row, int column) const;
    // The value's bytes; empty for NULL.
    std::string_view value(int row, int column) const;

    // The cells of one row in column order: cheaper than value() for each column in turn.
    class Cells final {
    public:
        // The next cell; false after the last column.
        bool next(std::string_view& value, bool& isNull);

    private:
        friend class RowStore;
        Cells(const unsigned char* at, int count) : at_(at), left_(count) {}
        const unsigned char* at_;
        int left_;
    };
    Cells cells(int row) const;

    // The value bytes held, and what the store occupies in all.
    std::size_t valueBytes() const { return valueBytes_; }
    std::size_t memoryBytes() const;

private:
    // The walk value() and isNull() share: the cell's bytes, and whether it is NULL.
    std::string_view cell(int row, int column, bool& null) const;
    struct FreeBytes {
        void operator()(unsigned char* bytes) const;
    };
    struct Block {
        std::unique_ptr<unsigned char, FreeBytes> bytes;
        std::size_t used = 0, capacity = 0;
        int firstRow = 0;
    };

    const unsigned char* rowStart(int row) const;
    unsigned char* reserveRow(std::size_t bytes);

    std::vector<Column> columns_;
    std::vector<Block> blocks_;
    // The offset of each row inside its block, in groups of a fixed size so that a long result never
    // copies them to grow.
    std::vector<std::vector<std::uint32_t>> offsets_;
    int rows_ = 0;
    std::size_t valueBytes_ = 0;
    mutable std::size_t lastBlock_ = 0; // readers mostly stay within one block
};
