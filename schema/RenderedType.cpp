#include "schema/RenderedType.h"

QString RenderedDataType(const ColumnTypeRow& row)
{
    QString text;
    text.reserve(row.name.size() + row.dataType.size() + 16);
    text.append(row.name).append(u" ->").append(row.dataType);
    // Character and bit types report a length and no precision; should a row carry both, the length is
    // what the user declared.
    if (row.maxLength) {
        text.append(u'(').append(*row.maxLength).append(u')');
    } else if (row.precision) {
        text.append(u'(').append(QString::number(*row.precision));
        // Scale 0 adds nothing to read, and a negative scale (allowed since PostgreSQL 15) has no place in
        // the "p, s" form shown for ordinary numerics.
        if (row.scale && *row.scale > 0)
            text.append(u", ").append(QString::number(*row.scale));
        text.append(u')');
    }
    return text;
}

QString BareName(const QString& rendered)
{
    const qsizetype arrow = rendered.indexOf(QLatin1String(" ->"));
    return arrow < 0 ? rendered : rendered.left(arrow);
}
