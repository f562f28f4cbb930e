#pragma once

// The kinds of statement the program tells apart, by their QueryType code: what the classifier finds in
// the user's text, and what a command the program builds says of itself.
enum class QueryKind {
    Rows = 0, // row-returning: opened into the grid
    Create = 1,
    Alter = 2,
    Drop = 3,
    Insert = 4,
    Delete = 6,
    Update = 7,
    Vacuum = 8,
    Truncate = 9,
    TruncateCascaded = 10,
    Copy = 11,
};
