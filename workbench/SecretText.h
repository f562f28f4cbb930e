#pragma once

#include <QString>

// A statement as the history keeps it: every string literal that follows the word PASSWORD (CREATE or
// ALTER ROLE/USER ... PASSWORD '...', a user mapping's password option...) replaced by '***'. Quoted
// identifiers, comments and other literals stay as they are; a PASSWORD inside them is no keyword.
QString RedactPasswords(const QString& statement);

// A statement of more than `limit` characters is kept as its first `kept` characters and a mark that
// says it was cut; `cut` tells which happened.
QString CutLongStatement(const QString& statement, bool& cut, qsizetype limit = 10 * 1024 * 1024,
                         qsizetype kept = 1024 * 1024);
