#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Turns the schema-only dump of one table or view ("tmp.txt") into the text the SQL editor shows.

enum class DumpedObject { Table, View };

struct DefinitionText {
    bool ok = false;
    QString text;  // every remaining line followed by CR LF
    QString error; // why there is no text
};

// The lines of a dump file: CR LF, a lone LF and a lone CR each end a line; a final line break adds no
// empty line. The bytes are read as UTF-8 (the dump's client encoding follows the database's).
QStringList DumpFileLines(const QByteArray& bytes);

// Drops every "\restrict KEY" and "\unrestrict KEY" line together with the empty line right after it
// (newer pg_dump releases write them; the fixed counts below date from before), then the first 22 lines
// of a table's dump or 18 of a view's, then the line that is third from the end. Too few lines give an
// error and no text.
DefinitionText DefinitionFromDumpLines(QStringList lines, DumpedObject object);

// Reads the dump file and trims it as above; a file that cannot be read gives the system's reason
// followed by ": " and the path.
DefinitionText ReadDefinitionDump(const QString& path, DumpedObject object);
