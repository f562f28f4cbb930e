/*
 * Packs query rows into malloc'd blocks, one after another, and reads them back as views into
 * those blocks. Appending measures a row, reserves room for it, notes its offset and then writes
 * its cells. Reading finds the block by row number, adds the offset and walks the cells from the
 * first column. The columns must be set before rows are added, because a row carries no cell count
 * of its own. Views last only while their block stays allocated and in place, and even const reads
 * update the remembered block.
 */
#include "db/RowStore.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Blocks start small, so that a lookup of a few rows stays small, and double up to a size at which the
// allocator hands out whole pages of their own.
constexpr std::size_t kFirstBlockBytes = 4 * 1024;
constexpr std::size_t kLargestBlockBytes = 1024 * 1024;
// Offsets are kept in groups of 16384 rows, so a row number splits by shift and mask: row 20000 is
// entry 3616 of group 1.
constexpr int kOffsetGroupShift = 14;
constexpr int kOffsetGroupRows = 1 << kOffsetGroupShift;

// A cell is its length plus one as a base-128 number (0 marks NULL), then its bytes.
std::size_t PrefixBytes(std::uint64_t value)
{
    // Must agree with PutPrefix byte for byte, since rows are measured before they are written:
    // 127 takes one byte, 128 takes two.
    std::size_t bytes = 1;
    while (value >= 0x80) {
        value >>= 7;
        ++bytes;
    }
    return bytes;
}

// Writes the low seven bits first, with the high bit set on every byte but the last: 300 becomes
// ac 02. Returns the place just after the prefix.
unsigned char* PutPrefix(unsigned char* at, std::uint64_t value)
{
    while (value >= 0x80) {
        *at++ = static_cast<unsigned char>(value | 0x80);
        value >>= 7;
    }
    *at++ = static_cast<unsigned char>(value);
    return at;
}

std::uint64_t TakePrefix(const unsigned char*& at)
{
    std::uint64_t value = 0;
    int shift = 0;
    for (;;) {
        const unsigned char byte = *at++;
        value |= std::uint64_t(byte & 0x7f) << shift;
        if (!(byte & 0x80))
            return value;
        shift += 7;
    }
}

} // namespace

void RowStore::FreeBytes::operator()(unsigned char* bytes) const
{
    // The blocks come from malloc and realloc, so free has to release them.
    std::free(bytes);
}

void RowStore::setColumns(std::vector<Column> columns)
{
    // Rows stored under the old columns couldn't be walked with a different column count, so they
    // go too.
    clear();
    columns_ = std::move(columns);
}

void RowStore::setColumns(const PGresult* description)
{
    std::vector<Column> columns;
    const int count = PQnfields(description);
    columns.reserve(std::size_t(count));
    for (int column = 0; column < count; ++column)
        columns.push_back({QByteArray(PQfname(description, column)), PQftype(description, column),
                           PQfsize(description, column)});
    setColumns(std::move(columns));
}

void RowStore::clear()
{
    columns_.clear();
    blocks_.clear();
    offsets_.clear();
    rows_ = 0;
    valueBytes_ = 0;
    lastBlock_ = 0;
}

unsigned char* RowStore::reserveRow(std::size_t bytes)
{
    // A row never spans two blocks. When it doesn't fit, the current block is trimmed and a new
    // one begun.
    if (blocks_.empty() || blocks_.back().capacity - blocks_.back().used < bytes) {
        finish();
        // The trim above has usually lowered the last capacity to the bytes used, so doubling
        // starts from there: a block filled to 4000 bytes is followed by one of 8000.
        std::size_t capacity =
            blocks_.empty() ? kFirstBlockBytes : std::min(blocks_.back().capacity * 2, kLargestBlockBytes);
        // A row larger than the limit gets a block of exactly its size, which it fills from offset
        // 0; offsets therefore stay small enough for 32 bits.
        capacity = std::max(capacity, bytes);
        auto* raw = static_cast<unsigned char*>(std::malloc(capacity));
        if (!raw)
            throw std::bad_alloc();
        Block block;
        block.bytes.reset(raw);
        block.capacity = capacity;
        block.firstRow = rows_;
        blocks_.push_back(std::move(block));
    }
    Block& block = blocks_.back();
    // The first group grows as needed to keep small results small; later groups reserve their full
    // size at once.
    if (offsets_.empty() || offsets_.back().size() == std::size_t(kOffsetGroupRows)) {
        offsets_.emplace_back();
        if (offsets_.size() > 1)
            offsets_.back().reserve(kOffsetGroupRows);
    }
    offsets_.back().push_back(std::uint32_t(block.used));
    return block.bytes.get() + block.used;
}

void RowStore::appendRow(const PGresult* result, int row)
{
    const int columns = columnCount();
    // First pass: the exact size, so that the row can be placed in one piece. The cells "abc" and
    // NULL need 5 bytes: 04 61 62 63 00.
    std::size_t bytes = 0;
    for (int column = 0; column < columns; ++column) {
        if (PQgetisnull(result, row, column)) {
            ++bytes;
        } else {
            const auto length = std::size_t(PQgetlength(result, row, column));
            bytes += PrefixBytes(length + 1) + length;
        }
    }
    unsigned char* at = reserveRow(bytes);
    for (int column = 0; column < columns; ++column) {
        if (PQgetisnull(result, row, column)) {
            *at++ = 0;
            continue;
        }
        const auto length = std::size_t(PQgetlength(result, row, column));
        // The added one keeps an empty string (prefix 1) apart from NULL (prefix 0).
        at = PutPrefix(at, length + 1);
        std::memcpy(at, PQgetvalue(result, row, column), length);
        at += length;
        valueBytes_ += length;
    }
    blocks_.back().used += bytes;
    ++rows_;
}

void RowStore::appendRows(const PGresult* result)
{
    const int rows = PQntuples(result);
    for (int row = 0; row < rows; ++row)
        appendRow(result, row);
}

void RowStore::finish()
{
    if (blocks_.empty())
        return;
    Block& block = blocks_.back();
    // A full block has nothing to give back, and realloc to zero bytes would not be a plain
    // shrink.
    if (block.used == block.capacity || block.used == 0)
        return;
    // Shrinking keeps the block where it is with the allocators in use; should one move it, the
    // offsets still hold, since they count from the block's start.
    if (auto* shrunk = static_cast<unsigned char*>(std::realloc(block.bytes.get(), block.used))) {
        (void)block.bytes.release();
        // realloc has already taken over the old pointer, so it is released first; otherwise reset
        // would free it a second time. When realloc fails, the old block stays valid and is kept.
        block.bytes.reset(shrunk);
        block.capacity = block.used;
    }
}

const unsigned char* RowStore::rowStart(int row) const
{
    // Neighbouring reads mostly hit the same block, so the last one is tried before searching. The
    // row must exist; it isn't checked here.
    std::size_t index = lastBlock_;
    const bool inLast = index < blocks_.size() && blocks_[index].firstRow <= row &&
                        (index + 1 == blocks_.size() || blocks_[index + 1].firstRow > row);
    if (!inLast) {
        const auto after =
            std::upper_bound(blocks_.begin(), blocks_.end(), row,
                             [](int wanted, const Block& block) { return wanted < block.firstRow; });
        // The search finds the first block that starts after the row, and the one before it holds
        // the row: with first rows 0, 100 and 250, row 120 finds the third block and steps back to
        // the second.
        index = std::size_t(after - blocks_.begin()) - 1;
        lastBlock_ = index;
    }
    const std::uint32_t offset =
        offsets_[std::size_t(row) >> kOffsetGroupShift][std::size_t(row) & (kOffsetGroupRows - 1)];
    return blocks_[index].bytes.get() + offset;
}

RowStore::Cells RowStore::cells(int row) const
{
    return Cells(rowStart(row), columnCount());
}

bool RowStore::Cells::next(std::string_view& value, bool& isNull)
{
    // Past the last column, both outputs keep their earlier values.
    if (left_ <= 0)
        return false;
    --left_;
    const std::uint64_t prefix = TakePrefix(at_);
    isNull = prefix == 0;
    if (isNull) {
        value = {};
        return true;
    }
    const auto length = std::size_t(prefix - 1);
    value = std::string_view(reinterpret_cast<const char*>(at_), length);
    at_ += length;
    return true;
}

std::string_view RowStore::cell(int row, int column, bool& null) const
{
    Cells walk = cells(row);
    std::string_view text;
    null = true;
    // Cells have no index, so reaching a column means decoding all those before it. The column
    // must be within the row, or the last cell would be returned.
    for (int i = 0; i <= column; ++i)
        walk.next(text, null);
    return text;
}

std::string_view RowStore::value(int row, int column) const
{
    // NULL and an empty string both come back as an empty view; isNull() tells them apart.
    bool null = true;
    return cell(row, column, null);
}

bool RowStore::isNull(int row, int column) const
{
    bool null = true;
    cell(row, column, null);
    return null;
}

// Counts reserved capacity rather than bytes in use, so the unfilled end of the last block is
// included.
std::size_t RowStore::memoryBytes() const
{
    std::size_t bytes = sizeof(*this) + blocks_.capacity() * sizeof(Block);
    for (const Block& block : blocks_)
        bytes += block.capacity;
    for (const auto& group : offsets_)
        bytes += group.capacity() * sizeof(std::uint32_t);
    for (const Column& column : columns_)
        bytes += sizeof(Column) + std::size_t(column.name.capacity());
    return bytes;
}
