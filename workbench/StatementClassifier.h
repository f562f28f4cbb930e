#pragma once

#include <QString>
#include <QStringList>

// The statement that runs is the editor's text without comments. Line comments are taken from the top
// of the text only: while the first "--" comes before the first line feed, everything from it through
// that line feed goes (so a comment ending the first line joins the first two lines). Then, while the
// first "/*" comes before the first "*/", everything from the one through the other goes. Markers inside
// string literals, quoted identifiers and dollar-quoted bodies are text, never comment markers.
QString StripComments(const QString& text);

// The first step of the copy that decides a statement's kind: every apostrophe becomes a hyphen, and
// hyphens are then paired off from the left, each pair going together with the character after its
// second hyphen; an asterisk before the first hyphen starts the first cut, and the asterisks left after
// it become backslashes. The pairing ends at two adjacent hyphens or a lone last one, which is marked
// with an asterisk.
QString StripQuotedText(const QString& text);

// The kind of an already comment-stripped statement, as the QueryType code: 0 (row-returning),
// 1 CREATE, 11 COPY, 2 ALTER, 3 DROP, 4 INSERT, 6 DELETE, 7 UPDATE, 8 VACUUM, 9 TRUNCATE, tried in
// that order on the StripQuotedText copy. A command word counts in any letter case, anywhere in the
// copy, but only as a whole word: a letter (any character outside ASCII among them, as for the
// server's names), a digit, "_" or "$" on either side makes it part of another word (created_at).
int ClassifyStatement(const QString& statement);

// One statement (comments stripped) that begins with SELECT and has no INTO. Anything else may have
// changed the schema, which the completion's column cache must then forget.
bool IsPlainSelect(const QString& statement);

// The message box text that reports a command of the given QueryType code that ran.
QString OutcomeMessage(int queryType);

// The editor's text as the run command takes it: every line followed by "\r\n", the last one too.
QString EditorText(const QStringList& lines);
