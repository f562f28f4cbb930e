#include "db/OutputKeys.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <limits>

namespace {

constexpr std::int64_t MicrosPerSecond = 1'000'000;
constexpr std::int64_t MicrosPerDay = 86'400 * MicrosPerSecond;
constexpr std::int64_t Highest = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t Lowest = std::numeric_limits<std::int64_t>::min();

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

// Dates and timestamps print the ends of the time line as words.
std::optional<std::int64_t> EndOfTime(std::string_view text)
{
    if (text == "infinity")
        return Highest;
    if (text == "-infinity")
        return Lowest;
    return std::nullopt;
}

} // namespace

std::optional<std::int64_t> ParseIntegerKey(std::string_view text)
{
    std::int64_t value = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || ptr != text.data() + text.size())
        return std::nullopt;
    return value;
}

// The double's bits rearranged so that integer order is numeric order, with NaN above +Infinity.
std::optional<std::int64_t> ParseFloatKey(std::string_view text)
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
std::optional<std::int64_t> ParseMoneyKey(std::string_view text)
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

std::optional<std::int64_t> ParseBooleanKey(std::string_view text)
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
bool AppendNumericKey(std::string_view text, std::string& key)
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

std::optional<std::int64_t> ParseDateKey(std::string_view text)
{
    if (const auto end = EndOfTime(text))
        return end;
    Scanner in(text);
    CalendarDate date;
    if (!scanDate(in, date))
        return std::nullopt;
    const std::int64_t days = daysOfEra(in, date);
    return in.atEnd() ? std::optional(days) : std::nullopt;
}

// Microseconds since 2000-01-01 00:00, the wall clock for timestamp and UTC for timestamptz.
std::optional<std::int64_t> ParseTimestampKey(std::string_view text, bool withZone)
{
    if (const auto end = EndOfTime(text))
        return end;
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

std::optional<std::int64_t> ParseTimeKey(std::string_view text)
{
    Scanner in(text);
    std::int64_t micros = 0;
    if (!scanClock(in, micros, 2) || !in.atEnd())
        return std::nullopt;
    return micros;
}

// The server compares timetz by its UTC time and, when that is equal, puts the zone further west later.
std::optional<std::int64_t> ParseTimeTzKey(std::string_view text)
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
std::optional<Int128> ParseIntervalKey(std::string_view text)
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
