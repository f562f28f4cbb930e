#include "db/ResultOrder.h"

#include "db/CollationKeys.h"

#include "db/PgTypes.h"
#include "db/RowStore.h"

#include <QLocale>
#include <QString>

#include <algorithm>
#include <atomic>
#include <bit>
#include <charconv>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

namespace {

using Int128 = __int128;

constexpr std::int64_t MicrosPerSecond = 1'000'000;
constexpr std::int64_t MicrosPerDay = 86'400 * MicrosPerSecond;
constexpr std::int64_t Highest = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t Lowest = std::numeric_limits<std::int64_t>::min();

std::string_view valueAt(const RowStore& store, int row, int column)
{
    return store.value(row, column);
}

// A forward-only reader over one value's text; every step either consumes what it expects or fails.
class Scanner final {
public:
    explicit Scanner(std::string_view text) : text_(text) {}

    bool atEnd() const { return pos_ == text_.size(); }
    bool peek(char c) const { return pos_ < text_.size() && text_[pos_] == c; }
    bool take(char c)
    {
        if (!peek(c))
            return false;
        ++pos_;
        return true;
    }
    bool take(std::string_view word)
    {
        if (text_.substr(pos_, word.size()) != word)
            return false;
        pos_ += word.size();
        return true;
    }
    // Between `least` and `most` decimal digits as a number.
    bool number(std::int64_t& out, std::size_t least, std::size_t most)
    {
        std::size_t end = pos_;
        while (end < text_.size() && end - pos_ < most && text_[end] >= '0' && text_[end] <= '9')
            ++end;
        if (end - pos_ < least)
            return false;
        auto [ptr, ec] = std::from_chars(text_.data() + pos_, text_.data() + end, out);
        pos_ = end;
        return ec == std::errc{};
    }
    // The digits after a decimal point as microseconds; digits beyond the sixth are dropped.
    bool fraction(std::int64_t& micros)
    {
        micros = 0;
        if (!take('.'))
            return true;
        std::int64_t scale = 100'000;
        std::size_t digits = 0;
        for (; pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9'; ++pos_, ++digits) {
            micros += (text_[pos_] - '0') * scale;
            scale /= 10;
        }
        return digits > 0;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

std::optional<std::int64_t> parseInteger(std::string_view text)
{
    std::int64_t value = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || ptr != text.data() + text.size())
        return std::nullopt;
    return value;
}

// The double's bits rearranged so that integer order is numeric order, with NaN above +Infinity.
std::optional<std::int64_t> parseFloat(std::string_view text)
{
    double value = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || ptr != text.data() + text.size())
        return std::nullopt;
    if (value != value)
        return Highest;
    if (value == 0)
        value = 0; // -0 equals 0
    auto bits = std::bit_cast<std::uint64_t>(value);
    constexpr std::uint64_t sign = std::uint64_t{1} << 63;
    bits = (bits & sign) ? ~bits : bits | sign;
    return static_cast<std::int64_t>(bits ^ sign);
}

// Money prints with the server's lc_monetary, whose fraction digits are fixed, so the digits alone
// read as an amount in the smallest unit; a minus sign or parentheses make it negative.
std::optional<std::int64_t> parseMoney(std::string_view text)
{
    std::uint64_t amount = 0;
    bool negative = false, digits = false;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            if (amount > (std::numeric_limits<std::uint64_t>::max() - 9) / 10)
                return std::nullopt;
            amount = amount * 10 + static_cast<unsigned>(c - '0');
            digits = true;
        } else if (c == '-' || c == '(') {
            negative = true;
        }
    }
    if (!digits || amount > static_cast<std::uint64_t>(Highest))
        return std::nullopt;
    return negative ? -static_cast<std::int64_t>(amount) : static_cast<std::int64_t>(amount);
}

std::optional<std::int64_t> parseBoolean(std::string_view text)
{
    if (text == "t")
        return 1;
    if (text == "f")
        return 0;
    return std::nullopt;
}

// Appends a key that compares byte for byte like the numbers: a class byte (-Infinity, negative, zero,
// positive, Infinity, NaN), then for a finite number its decimal exponent and its significant digits
// two to a byte, all inverted for negatives so that a larger magnitude sorts first. Packing the digits
// lets the first eight bytes of the key decide most comparisons.
bool appendNumericKey(std::string_view text, std::string& key)
{
    enum : char { MinusInfinity, Negative, Zero, Positive, PlusInfinity, NotANumber };
    if (text == "NaN") {
        key += NotANumber;
        return true;
    }
    if (text == "Infinity" || text == "-Infinity") {
        key += text[0] == '-' ? MinusInfinity : PlusInfinity;
        return true;
    }
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+'))
        text.remove_prefix(1);
    const std::size_t point = std::min(text.find('.'), text.size());
    if (text.empty() || text == ".")
        return false;
    std::size_t first = std::string_view::npos, last = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i == point)
            continue;
        if (text[i] < '0' || text[i] > '9')
            return false;
        if (text[i] != '0') {
            first = std::min(first, i);
            last = i;
        }
    }
    if (first == std::string_view::npos) {
        key += Zero;
        return true;
    }
    // The number is 0.ddd times ten to this power.
    const auto exponent =
        static_cast<std::int64_t>(point) - static_cast<std::int64_t>(first) + (first > point ? 1 : 0);

    key += negative ? Negative : Positive;
    const auto biased = static_cast<std::uint32_t>(exponent + (std::int64_t{1} << 23));
    for (int shift = 16; shift >= 0; shift -= 8)
        key += static_cast<char>(static_cast<unsigned char>(negative ? ~(biased >> shift) : biased >> shift));
    // Digits as nibbles 1 to 10 (0 is the end, below every digit); for negatives 14 - digit, ending in 15
    // so that the number that stops earlier, the smaller magnitude, sorts as the larger number.
    unsigned pending = 0;
    bool half = false;
    const auto put = [&](unsigned nibble) {
        if (half)
            key += static_cast<char>(pending << 4 | nibble);
        else
            pending = nibble;
        half = !half;
    };
    for (std::size_t i = first; i <= last; ++i)
        if (i != point)
            put(negative ? 14U - static_cast<unsigned>(text[i] - '0')
                         : static_cast<unsigned>(text[i] - '0') + 1);
    if (negative)
        put(15);
    if (half)
        put(negative ? 15 : 0);
    return true;
}

// Days since 2000-01-01 in the proleptic Gregorian calendar the server uses for every date.
std::int64_t daysFromCivil(std::int64_t year, std::int64_t month, std::int64_t day)
{
    year -= month <= 2;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468 - 10957;
}

// "YYYY-MM-DD" with four or more year digits.
struct CalendarDate {
    std::int64_t year = 0, month = 0, day = 0;
};

bool scanDate(Scanner& in, CalendarDate& date)
{
    return in.number(date.year, 4, 9) && in.take('-') && in.number(date.month, 2, 2) && in.take('-') &&
           in.number(date.day, 2, 2) && date.month >= 1 && date.month <= 12 && date.day >= 1 &&
           date.day <= 31;
}

// The " BC" that closes a value, once the rest is read: 1 BC is the year 0 of the astronomical count,
// 2 BC the year -1, and leap years follow that count.
std::int64_t daysOfEra(Scanner& in, const CalendarDate& date)
{
    const std::int64_t year = in.take(" BC") ? 1 - date.year : date.year;
    return daysFromCivil(year, date.month, date.day);
}

// "HH:MM:SS[.ffffff]"; interval times may run past 24 hours.
bool scanClock(Scanner& in, std::int64_t& micros, std::size_t hourDigits)
{
    std::int64_t hours = 0, minutes = 0, seconds = 0, fraction = 0;
    if (!in.number(hours, 2, hourDigits) || !in.take(':') || !in.number(minutes, 2, 2) || !in.take(':') ||
        !in.number(seconds, 2, 2) || !in.fraction(fraction))
        return false;
    micros = ((hours * 60 + minutes) * 60 + seconds) * MicrosPerSecond + fraction;
    return true;
}

// "+hh[:mm[:ss]]" east of UTC, in seconds.
bool scanOffset(Scanner& in, std::int64_t& seconds)
{
    const bool west = in.peek('-');
    if (!in.take('+') && !in.take('-'))
        return false;
    std::int64_t hours = 0, minutes = 0, secs = 0;
    if (!in.number(hours, 2, 2))
        return false;
    if (in.take(':') && (!in.number(minutes, 2, 2) || (in.take(':') && !in.number(secs, 2, 2))))
        return false;
    seconds = (hours * 3600 + minutes * 60 + secs) * (west ? -1 : 1);
    return true;
}

std::optional<std::int64_t> parseDate(std::string_view text)
{
    if (text == "infinity")
        return Highest;
    if (text == "-infinity")
        return Lowest;
    Scanner in(text);
    CalendarDate date;
    if (!scanDate(in, date))
        return std::nullopt;
    const std::int64_t days = daysOfEra(in, date);
    return in.atEnd() ? std::optional(days) : std::nullopt;
}

// Microseconds since 2000-01-01 00:00, the wall clock for timestamp and UTC for timestamptz.
std::optional<std::int64_t> parseTimestamp(std::string_view text, bool withZone)
{
    if (text == "infinity")
        return Highest;
    if (text == "-infinity")
        return Lowest;
    Scanner in(text);
    CalendarDate date;
    std::int64_t clock = 0, offset = 0;
    if (!scanDate(in, date) || !in.take(' ') || !scanClock(in, clock, 2) ||
        (withZone && !scanOffset(in, offset)))
        return std::nullopt;
    const std::int64_t days = daysOfEra(in, date);
    std::int64_t micros = 0;
    if (!in.atEnd() || __builtin_mul_overflow(days, MicrosPerDay, &micros) ||
        __builtin_add_overflow(micros, clock - offset * MicrosPerSecond, &micros) || micros == Highest ||
        micros == Lowest)
        return std::nullopt;
    return micros;
}

std::optional<std::int64_t> parseTime(std::string_view text)
{
    Scanner in(text);
    std::int64_t micros = 0;
    if (!scanClock(in, micros, 2) || !in.atEnd())
        return std::nullopt;
    return micros;
}

// The server compares timetz by its UTC time and, when that is equal, puts the zone further west later.
std::optional<std::int64_t> parseTimeTz(std::string_view text)
{
    Scanner in(text);
    std::int64_t micros = 0, offset = 0;
    if (!scanClock(in, micros, 2) || !scanOffset(in, offset) || !in.atEnd())
        return std::nullopt;
    constexpr std::int64_t zoneSlots = std::int64_t{1} << 17; // room for +-15:59:59 in seconds
    return (micros - offset * MicrosPerSecond) * zoneSlots + (zoneSlots / 2 - offset);
}

// postgres IntervalStyle: "[-]N year[s] [-]N mon[s] [-]N day[s] [-]HH:MM:SS[.f]", any part left out;
// the length is (months * 30 + days) days plus the time, as the server measures it.
std::optional<Int128> parseInterval(std::string_view text)
{
    if (text == "infinity")
        return std::numeric_limits<Int128>::max();
    if (text == "-infinity")
        return std::numeric_limits<Int128>::min();
    Scanner in(text);
    Int128 months = 0, days = 0, micros = 0;
    bool any = false;
    while (!in.atEnd()) {
        if (any && !in.take(' '))
            return std::nullopt;
        const bool negative = in.peek('-');
        if (!in.take('-'))
            in.take('+');
        std::int64_t amount = 0;
        Scanner probe = in;
        if (scanClock(probe, amount, 10) && (probe.atEnd() || probe.peek(' '))) {
            in = probe;
            micros += negative ? -amount : amount;
        } else {
            if (!in.number(amount, 1, 18) || !in.take(' '))
                return std::nullopt;
            const Int128 signedAmount = negative ? -amount : amount;
            if (in.take("years") || in.take("year"))
                months += signedAmount * 12;
            else if (in.take("mons") || in.take("mon"))
                months += signedAmount;
            else if (in.take("days") || in.take("day"))
                days += signedAmount;
            else
                return std::nullopt;
        }
        any = true;
    }
    if (!any)
        return std::nullopt;
    return (months * 30 + days) * MicrosPerDay + micros;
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
        if (!appendNumericKey(valueAt(store, row, column), keys))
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
        return byNumber(parseInteger);
    case SortKind::Numeric:
        return byNumeric(store, column, rows);
    case SortKind::Float:
        return byNumber(parseFloat);
    case SortKind::Money:
        return byNumber(parseMoney);
    case SortKind::Boolean:
        return byNumber(parseBoolean);
    case SortKind::Date:
        return byNumber(parseDate);
    case SortKind::Timestamp:
        return byNumber([](auto text) { return parseTimestamp(text, false); });
    case SortKind::TimestampTz:
        return byNumber([](auto text) { return parseTimestamp(text, true); });
    case SortKind::Time:
        return byNumber(parseTime);
    case SortKind::TimeTz:
        return byNumber(parseTimeTz);
    case SortKind::Interval:
        return byParsedKey<Int128>(store, column, rows, parseInterval);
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
