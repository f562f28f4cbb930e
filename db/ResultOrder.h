#pragma once

#include <functional>
#include <vector>

class RowStore;

// Row indexes of `rows` in ascending order of column `column`, compared by the column's type; the
// sort is stable (equal values keep server order). NULLs sort last.
//
// Values are read in the server's text output (ISO DateStyle, postgres IntervalStyle) and parsed once
// each into a key that orders as the server orders the type: integers and money as numbers, numeric
// exactly at any precision (NaN above every number), floats with NaN above Infinity, dates and
// timestamps in time order (timestamptz by instant), intervals by length (a month is 30 days, as on the
// server), uuid and bytea by their bytes, booleans f before t, and text and every other type by the
// default locale's collation. When a value does not parse as its type (a DateStyle other than ISO,
// say), the whole column falls back to collation order rather than a half-typed one.
//
// A collation sort of a large column takes a while; `keepResponsive`, when given, is called every few
// tens of thousands of rows so that the window can repaint meanwhile.
//
// A null `rows` gives an empty list; a `column` outside the result throws std::out_of_range.
std::vector<int> AscendingRowOrder(const RowStore* rows, int column,
                                   const std::function<void()>& keepResponsive = {});
