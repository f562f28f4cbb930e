#pragma once

#include <QString>
#include <QStringList>

// How generated scripts write names. A script is text the user reads and edits, so a name stays bare
// wherever the server would read it back unchanged, and is quoted only where it must be.

// The name itself when it is a plain lower-case identifier (a-z or "_", then a-z, 0-9, "_" or "$") that
// is no keyword the server refuses as a bare table or column name; otherwise the quoted identifier.
QString ScriptIdentifier(const QString& name);

// The table as a script names it: the bare or quoted name for a table of "public", which every
// connection's default search path finds; the schema and the name otherwise.
QString ScriptTableName(const QString& schema, const QString& name);

// The keywords that ScriptIdentifier always quotes, in ascending order.
QStringList ScriptKeywords();
