#pragma once

#include <QString>

// The classification rules carried out step by step as they are worded: whole-text passes repeated
// until they stop, then each command word in its turn searched for as a whole word (no letter, digit,
// "_", "$" or character outside ASCII right before or after it). Slow on large texts by design; tests
// and benchmarks compare the program's single-scan versions against these.
//
// The quoted regions that keep comment markers as text are found by a lexer of its own, written in
// look-ahead style, independent of the program's streaming one.
QString ReferenceStripComments(const QString& text);
QString ReferenceStripQuotedText(const QString& text);
int ReferenceClassify(const QString& statement);
