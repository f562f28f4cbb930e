#pragma once

#include <QString>
#include <QStringList>

// Skeleton statements for one table, written for the user to edit and run. `table` is the table as
// the script names it (see ScriptTableName); `columns` are the column names in the order the column
// lookup gave them, each written through ScriptIdentifier. Lines end in CR LF and are indented by two
// blanks. The update and delete scripts take the first column as their condition. An empty column list
// gives an empty text: a skeleton without columns is of no use, so the caller shows NoColumnsMessage.

// "SELECT", the columns, "FROM", the table and a "WHERE " line left for the condition.
QString BuildSelectScript(const QString& table, const QStringList& columns);
// "INSERT INTO" the table, the columns, " VALUES" and one parameter marker per column.
QString BuildInsertScript(const QString& table, const QStringList& columns);
// Every column but the first set to its marker; the first column's marker as the condition.
QString BuildUpdateScript(const QString& table, const QStringList& columns);
// The first column's marker as the condition.
QString BuildDeleteScript(const QString& table, const QStringList& columns);

// The named parameter of a column: ":" and the column name when the name holds only ASCII letters,
// digits and "_" (":price", ":MixedCase"); otherwise every other character, a character outside the
// Basic Multilingual Plane included, becomes one "_" (":with_blank"). A marker is thus always one token
// to whatever binds the parameters, whatever the name holds; two names that differ only in such
// characters share a marker.
QString ParameterMarker(const QString& column);

// What the window says instead of delivering a script when the column lookup found no columns for the
// table (a table without columns, columns the user may not read, or a lookup that failed).
QString NoColumnsMessage(const QString& table);
