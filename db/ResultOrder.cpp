#include "db/ResultOrder.h"

#include "db/CollationKeys.h"
#include "db/OutputKeys.h"
#include "db/PgTypes.h"
#include "db/RowStore.h"

#include <QLocale>
#include <QString>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

namespace {

std::string_view valueAt(const RowStore& store, int row, int column)
{
    return store.value(row, column);
}

// Rows in ascending key order; equal keys keep their server order because the row breaks the tie.
struct Spaceship {
    template <class T> auto operator()(const T& a, const T& b) const { return a <=> b; }
};

// Called now and then during a long sort so that the window can repaint.
using Pump = std::function<void()>;
constexpr std::size_t kPumpEvery = std::size_t(1) << 16;

// Merges sorted runs of `width` entries pairwise until the whole is sorted, pausing for the window
// after each merge.
template <class Entry, class Less>
void mergeRuns(std::vector<Entry>& entries, std::size_t width, const Less& less, const Pump& pump)
{
    const std::size_t size = entries.size();
    for (; width < size; width *= 2) {
        for (std::size_t begin = 0; begin + width < size; begin += 2 * width) {
            std::inplace_merge(entries.begin() + std::ptrdiff_t(begin),
                               entries.begin() + std::ptrdiff_t(begin + width),
                               entries.begin() + std::ptrdiff_t(std::min(begin + 2 * width, size)), less);
            if (pump)
                pump();
        }
    }
}

template <class Entry> std::vector<int> rowsOf(const std::vector<Entry>& entries)
{
    std::vector<int> order;
    order.reserve(entries.size());
    for (const Entry& entry : entries)
        order.push_back(entry.second);
    return order;
}

template <class Key, class ThreeWay = Spaceship>
std::vector<int> rowsByKey(std::vector<std::pair<Key, int>>& entries, ThreeWay threeWay = {},
                           const Pump& pump = {})
{
    const auto less = [&threeWay](const auto& a, const auto& b) {
        const auto order = threeWay(a.first, b.first);
        return order < 0 || (order == 0 && a.second < b.second);
    };
    if (!pump || entries.size() <= kPumpEvery) {
        std::sort(entries.begin(), entries.end(), less);
    } else {
        // Sorted in runs, then merged run by run: the same total order (the row breaks every tie),
        // with a pause for the window after each piece of work.
        const std::size_t size = entries.size();
        for (std::size_t begin = 0; begin < size; begin += kPumpEvery) {
            std::sort(entries.begin() + begin, entries.begin() + std::min(begin + kPumpEvery, size), less);
            pump();
        }
        mergeRuns(entries, kPumpEvery, less, pump);
    }
    return rowsOf(entries);
}

template <class Key, class Parse>
std::optional<std::vector<int>> byParsedKey(const RowStore& store, int column, const std::vector<int>& rows,
                                            Parse parse)
{
    std::vector<std::pair<Key, int>> entries;
    entries.reserve(rows.size());
    for (int row : rows) {
        const auto key = parse(valueAt(store, row, column));
        if (!key)
            return std::nullopt;
        entries.emplace_back(*key, row);
    }
    return rowsByKey(entries);
}

// A byte string with its first eight bytes held as a number, so that most comparisons during the sort
// never touch the scattered bytes themselves.
struct ByteKey {
    std::uint64_t head = 0;
    std::string_view bytes;

    explicit ByteKey(std::string_view text) : bytes(text)
    {
        for (std::size_t i = 0; i < 8; ++i)
            head = head << 8 | (i < text.size() ? static_cast<unsigned char>(text[i]) : 0U);
    }
    friend std::strong_ordering operator<=>(const ByteKey& a, const ByteKey& b)
    {
        return a.head != b.head ? a.head <=> b.head : a.bytes <=> b.bytes;
    }
};

// Keys laid end to end in one arena, each ending where `ends` says; key i belongs to rows[i].
void appendArenaEntries(std::string_view keys, const std::vector<std::size_t>& ends, const int* rows,
                        std::vector<std::pair<ByteKey, int>>& entries)
{
    entries.reserve(entries.size() + ends.size());
    std::size_t start = 0;
    for (std::size_t i = 0; i < ends.size(); ++i) {
        entries.emplace_back(ByteKey(keys.substr(start, ends[i] - start)), rows[i]);
        start = ends[i];
    }
}

std::vector<int> byBytes(const RowStore& store, int column, const std::vector<int>& rows)
{
    std::vector<std::pair<ByteKey, int>> entries;
    entries.reserve(rows.size());
    for (int row : rows)
        entries.emplace_back(ByteKey(valueAt(store, row, column)), row);
    return rowsByKey(entries);
}

// All numeric keys live in one buffer, so a million rows cost no million allocations.
std::optional<std::vector<int>> byNumeric(const RowStore& store, int column, const std::vector<int>& rows)
{
    std::string keys;
    std::vector<std::size_t> ends;
    ends.reserve(rows.size());
    for (int row : rows) {
        if (!AppendNumericKey(valueAt(store, row, column), keys))
            return std::nullopt;
        ends.push_back(keys.size());
    }
    std::vector<std::pair<ByteKey, int>> entries;
    appendArenaEntries(keys, ends, rows.data(), entries);
    return rowsByKey(entries);
}

// The slow one: a collation key costs about a microsecond, nearly all of it inside ICU. So the column is
// cut into pieces that worker threads key and sort side by side, each with a collator of its own and its
// keys in an arena of its own (compared as plain bytes, mostly by their first eight alone); the sorted
// pieces are then merged here. The threads share nothing but what they only read, and this thread lets
// the window breathe while it waits for each piece and after each merge.
std::vector<int> byCollation(const RowStore& store, int column, const std::vector<int>& rows,
                             const Pump& pump)
{
    using Entry = std::pair<ByteKey, int>;
    const auto less = [](const Entry& a, const Entry& b) {
        const auto order = a.first <=> b.first;
        return order < 0 || (order == 0 && a.second < b.second);
    };
    struct Piece {
        std::size_t begin = 0, end = 0;
        std::string keys;
        std::vector<Entry> entries;
    };
    const std::size_t size = rows.size();
    // Two pieces a thread at least, so that a thread that started late still gets work; never so small
    // that starting a thread costs more than keying its piece.
    const std::size_t cores = std::max(1U, std::thread::hardware_concurrency());
    const std::size_t pieceSize = std::clamp<std::size_t>(size / (2 * cores) + 1, 2048, kPumpEvery);
    std::vector<Piece> pieces((size + pieceSize - 1) / pieceSize);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        pieces[i].begin = i * pieceSize;
        pieces[i].end = std::min(size, pieces[i].begin + pieceSize);
    }
    // Read here, once: the store's readers keep a note of the last block they used, which the threads
    // must not share.
    std::vector<std::string_view> values;
    values.reserve(size);
    for (int row : rows)
        values.push_back(valueAt(store, row, column));
    const QLocale locale; // the default locale, as the user set it
    auto keyPiece = [&](CollationKeys& collation, Piece& piece) {
        std::vector<std::size_t> ends;
        ends.reserve(piece.end - piece.begin);
        for (std::size_t i = piece.begin; i < piece.end; ++i) {
            collation.append(values[i], piece.keys);
            ends.push_back(piece.keys.size());
        }
        appendArenaEntries(piece.keys, ends, rows.data() + piece.begin, piece.entries);
        std::sort(piece.entries.begin(), piece.entries.end(), less);
    };

    const std::size_t workers = std::min<std::size_t>({pieces.size(), cores, 8});
    if (workers <= 1) {
        CollationKeys collation(locale);
        for (Piece& piece : pieces) {
            keyPiece(collation, piece);
            if (pump && pieces.size() > 1)
                pump();
        }
    } else {
        std::atomic<std::size_t> nextPiece{0};
        std::vector<std::atomic<bool>> done(pieces.size());
        std::mutex mutex;
        std::condition_variable finished;
        std::exception_ptr failure;
        std::vector<std::jthread> threads;
        for (std::size_t t = 0; t < workers; ++t) {
            threads.emplace_back([&] {
                try {
                    CollationKeys collation(locale);
                    for (std::size_t i; (i = nextPiece.fetch_add(1)) < pieces.size();) {
                        keyPiece(collation, pieces[i]);
                        const std::lock_guard lock(mutex);
                        done[i] = true;
                        finished.notify_one();
                    }
                } catch (...) {
                    const std::lock_guard lock(mutex);
                    if (!failure)
                        failure = std::current_exception();
                    // The pieces this thread would have keyed count as done, so the wait below ends.
                    for (std::size_t i; (i = nextPiece.fetch_add(1)) < pieces.size();)
                        done[i] = true;
                    finished.notify_one();
                }
            });
        }
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            std::unique_lock lock(mutex);
            while (!done[i] && !failure) {
                finished.wait_for(lock, std::chrono::milliseconds(10));
                if (pump && !done[i]) {
                    lock.unlock();
                    pump();
                    lock.lock();
                }
            }
            lock.unlock();
            if (pump)
                pump();
        }
        threads.clear();
        if (failure)
            std::rethrow_exception(failure);
    }

    // The pieces are sorted and lie in row order, so merging them pairwise gives the order of one sort.
    std::vector<Entry> entries;
    entries.reserve(size);
    for (Piece& piece : pieces) {
        entries.insert(entries.end(), piece.entries.begin(), piece.entries.end());
        std::vector<Entry>().swap(piece.entries);
    }
    mergeRuns(entries, pieceSize, less, pump);
    return rowsOf(entries);
}

std::optional<std::vector<int>> byType(const RowStore& store, int column, const std::vector<int>& rows)
{
    // Most kinds key each row with one 64-bit number.
    const auto byNumber = [&](auto parse) { return byParsedKey<std::int64_t>(store, column, rows, parse); };
    switch (sortKind(store.columns()[std::size_t(column)].type)) {
    case SortKind::Integer:
        return byNumber(ParseIntegerKey);
    case SortKind::Numeric:
        return byNumeric(store, column, rows);
    case SortKind::Float:
        return byNumber(ParseFloatKey);
    case SortKind::Money:
        return byNumber(ParseMoneyKey);
    case SortKind::Boolean:
        return byNumber(ParseBooleanKey);
    case SortKind::Date:
        return byNumber(ParseDateKey);
    case SortKind::Timestamp:
        return byNumber([](auto text) { return ParseTimestampKey(text, false); });
    case SortKind::TimestampTz:
        return byNumber([](auto text) { return ParseTimestampKey(text, true); });
    case SortKind::Time:
        return byNumber(ParseTimeKey);
    case SortKind::TimeTz:
        return byNumber(ParseTimeTzKey);
    case SortKind::Interval:
        return byParsedKey<Int128>(store, column, rows, ParseIntervalKey);
    case SortKind::Bytes:
        return byBytes(store, column, rows);
    case SortKind::Collated:
        break;
    }
    return std::nullopt;
}

} // namespace

std::vector<int> AscendingRowOrder(const RowStore* rows, int column,
                                   const std::function<void()>& keepResponsive)
{
    if (!rows)
        return {};
    const RowStore& store = *rows;
    if (column < 0 || column >= store.columnCount())
        throw std::out_of_range("AscendingRowOrder: no column " + std::to_string(column));

    const int rowCount = store.rowCount();
    std::vector<int> present, nulls;
    present.reserve(static_cast<std::size_t>(rowCount));
    for (int row = 0; row < rowCount; ++row)
        (store.isNull(row, column) ? nulls : present).push_back(row);

    std::vector<int> order;
    if (auto typed = byType(store, column, present))
        order = std::move(*typed);
    else
        order = byCollation(store, column, present, keepResponsive);
    order.insert(order.end(), nulls.begin(), nulls.end());
    return order;
}
