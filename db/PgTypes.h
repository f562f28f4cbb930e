#pragma once

#include <libpq-fe.h>

// Type OIDs of the server's built-in types (pg_type.oid, fixed across server versions), and how the
// program treats a column of each when sorting or exporting it. Types created in a database (enums,
// domains over them, extension types such as citext) get OIDs from FirstNormalObjectId on, differ from
// one database to the next and are treated as text.
namespace PgType {
inline constexpr Oid Bool = 16;
inline constexpr Oid Bytea = 17;
inline constexpr Oid Char = 18;
inline constexpr Oid Name = 19;
inline constexpr Oid Int8 = 20;
inline constexpr Oid Int2 = 21;
inline constexpr Oid Int4 = 23;
inline constexpr Oid Text = 25;
inline constexpr Oid ObjectId = 26;
inline constexpr Oid Json = 114;
inline constexpr Oid Xml = 142;
inline constexpr Oid Float4 = 700;
inline constexpr Oid Float8 = 701;
inline constexpr Oid Unknown = 705;
inline constexpr Oid Money = 790;
inline constexpr Oid Bpchar = 1042;
inline constexpr Oid Varchar = 1043;
inline constexpr Oid Date = 1082;
inline constexpr Oid Time = 1083;
inline constexpr Oid Timestamp = 1114;
inline constexpr Oid TimestampTz = 1184;
inline constexpr Oid Interval = 1186;
inline constexpr Oid TimeTz = 1266;
inline constexpr Oid Numeric = 1700;
inline constexpr Oid Uuid = 2950;
inline constexpr Oid Jsonb = 3802;

// The first OID the server hands to objects created after initdb.
inline constexpr Oid FirstNormalObjectId = 16384;
} // namespace PgType

// How the values of a column are compared: each kind names the parse of the server's text output
// (ISO DateStyle, postgres IntervalStyle) into a key that orders like the server's own comparison.
enum class SortKind {
    Integer,     // int2, int4, int8, oid
    Numeric,     // exact decimal of any precision, NaN above every number
    Float,       // float4, float8: -Infinity, numbers, Infinity, NaN
    Money,       // locale-formatted amount such as "$1,234.50" or "($5.00)"
    Boolean,     // f before t
    Date,        // calendar order, BC years and -infinity/infinity included
    Timestamp,   // wall-clock order
    TimestampTz, // by instant: the printed UTC offset is taken off
    Time,        // time of day
    TimeTz,      // by UTC time of day, then by offset like the server
    Interval,    // by total length, a month counting 30 days as the server counts it
    Bytes,       // byte order of the text form (uuid, bytea's hex form)
    Collated,    // the user's locale collation
};

constexpr SortKind sortKind(Oid type)
{
    switch (type) {
    case PgType::Int2:
    case PgType::Int4:
    case PgType::Int8:
    case PgType::ObjectId:
        return SortKind::Integer;
    case PgType::Numeric:
        return SortKind::Numeric;
    case PgType::Float4:
    case PgType::Float8:
        return SortKind::Float;
    case PgType::Money:
        return SortKind::Money;
    case PgType::Bool:
        return SortKind::Boolean;
    case PgType::Date:
        return SortKind::Date;
    case PgType::Timestamp:
        return SortKind::Timestamp;
    case PgType::TimestampTz:
        return SortKind::TimestampTz;
    case PgType::Time:
        return SortKind::Time;
    case PgType::TimeTz:
        return SortKind::TimeTz;
    case PgType::Interval:
        return SortKind::Interval;
    case PgType::Uuid:
    case PgType::Bytea:
        return SortKind::Bytes;
    default:
        return SortKind::Collated;
    }
}

// Character and binary columns, whose values the CSV export encloses in quotes when they hold a blank
// or the delimiter. Types made in the database (citext, enums) count as character data; built-in types
// not named here (numbers, dates, json, arrays, network addresses...) do not.
constexpr bool isTextLike(Oid type)
{
    switch (type) {
    case PgType::Char:
    case PgType::Name:
    case PgType::Text:
    case PgType::Bpchar:
    case PgType::Varchar:
    case PgType::Bytea:
    case PgType::Xml:
    case PgType::Unknown:
        return true;
    default:
        return type >= PgType::FirstNormalObjectId;
    }
}
