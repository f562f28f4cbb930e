#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The Pascal assignment that rebuilds the editor's SQL in the string variable sql_query, one literal per
// editor line joined by "+", or an empty optional when the editor text (every line followed by CR LF) has
// fewer than 3 characters, i.e. there is nothing to convert.
std::optional<QString> PascalCodeFor(const QStringList& editorLines);
