#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// One row of the domains or table columns query: name, data type, character maximum length, numeric
// precision and numeric scale, an empty optional standing for NULL.
struct ColumnTypeRow {
    QString name;
    QString dataType;
    std::optional<QString> maxLength;
    std::optional<qint64> precision;
    std::optional<qint64> scale;
};

// The text of a domain or column node: name, " ->", data type, then "(length)" or "(precision[, scale])"
// when the catalog gives one, e.g. "price ->numeric(10, 2)".
QString RenderedDataType(const ColumnTypeRow& row);
// The name at the start of such a text: everything before " ->", or the whole text without one.
QString BareName(const QString& rendered);
