#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Parsers of a value in the server's text output (ISO DateStyle, postgres IntervalStyle) into a key
// that orders as the server orders the type. Each gives nothing (or false) for a text that is not of its
// type, so that a caller can fall back to another order for the whole column.

using Int128 = __int128;

// int2, int4, int8 and oid as the number they print.
std::optional<std::int64_t> ParseIntegerKey(std::string_view text);
// float4 and float8: -Infinity, the numbers, Infinity, NaN; -0 equals 0.
std::optional<std::int64_t> ParseFloatKey(std::string_view text);
// A money amount in the smallest unit of the server's lc_monetary ("$1,234.50", "($5.00)").
std::optional<std::int64_t> ParseMoneyKey(std::string_view text);
// f before t.
std::optional<std::int64_t> ParseBooleanKey(std::string_view text);
// Appends to `key` bytes that compare like the numeric value, exactly at any precision, NaN above every
// number.
bool AppendNumericKey(std::string_view text, std::string& key);
// Days since 2000-01-01; BC years and -infinity/infinity included.
std::optional<std::int64_t> ParseDateKey(std::string_view text);
// Microseconds since 2000-01-01 00:00: the wall clock for timestamp, the instant for timestamptz.
std::optional<std::int64_t> ParseTimestampKey(std::string_view text, bool withZone);
// Microseconds since midnight.
std::optional<std::int64_t> ParseTimeKey(std::string_view text);
// By UTC time of day, then by offset like the server.
std::optional<std::int64_t> ParseTimeTzKey(std::string_view text);
// By total length, a month counting 30 days as the server counts it.
std::optional<Int128> ParseIntervalKey(std::string_view text);
