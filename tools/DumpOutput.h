#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "common/Outcome.h"

// Turns the schema-only dump of one table or view ("tmp.txt") into the text the SQL editor shows.

// The lines of a dump file: CR LF, a lone LF and a lone CR each end a line; a final line break adds no
// empty line. The bytes are read as UTF-8 (the dump's client encoding follows the database's).
QStringList DumpFileLines(const QByteArray& bytes);

// The dump's objects without what pg_dump writes around them, found by the dump's own structure so that
// neither its version nor -v shifts the cut: the text begins with the "--" line that opens the comment
// block of the first "-- Name: " line, and ends with the last statement, before pg_dump's closing
// comment ("-- PostgreSQL database dump complete") and the "-- Completed on" line that -v writes. The
// preamble (header, SET lines, "\restrict", "-- Started on") goes; the "-- TOC entry" lines of -v
// inside the objects' blocks stay. A dump without an object block or without its closing comment (one
// that did not finish) fails. The text holds every remaining line followed by CR LF.
Outcome<QString> DefinitionFromDumpLines(const QStringList& lines);

// Reads the dump file and cuts it as above; a file that cannot be read gives the system's reason
// followed by ": " and the path.
Outcome<QString> ReadDefinitionDump(const QString& path);
