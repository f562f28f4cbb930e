#pragma once

#include <QString>

// How the server reads a backslash inside an ordinary '...' literal, which depends on the setting
// standard_conforming_strings of the session.
enum class QuoteStyle {
    Standard,         // setting on (the default): a backslash is a character like any other
    BackslashEscapes, // setting off: a backslash escapes the next character, an apostrophe included
};

// 'O''Hara': single quotes around the name, inner single quotes doubled; in the backslash-escape
// reading every backslash is doubled too, so that the server reads back the name unchanged and no
// backslash can swallow a doubled quote and end the literal early. Nothing else is changed.
QString QuotedLiteral(const QString& name, QuoteStyle style = QuoteStyle::Standard);

// "a""b": double quotes around the name, inner double quotes doubled, nothing else changed. Quoted
// identifiers read the same under either setting of standard_conforming_strings.
QString QuotedIdentifier(const QString& name);
