/*
 * Splits a typed host field by its punctuation alone; neither the host nor the port text is
 * checked here.
 */
#include "connection/HostField.h"

HostAndPort SplitHostField(const QString& field)
{
    if (field.contains(QLatin1Char(',')) || field.startsWith(QLatin1Char('/')))
        return {field, {}};
    if (field.startsWith(QLatin1Char('['))) {
        const qsizetype close = field.indexOf(QLatin1Char(']'));
        // "[::1]:5433" has its bracket at index 4, giving "::1" and "5433"; "[::1]x" fits neither
        // form below and stays whole.
        if (close > 0) {
            const QString rest = field.mid(close + 1);
            if (rest.isEmpty())
                return {field.mid(1, close - 1), {}};
            if (rest.startsWith(QLatin1Char(':')))
                return {field.mid(1, close - 1), rest.mid(1)};
        }
        return {field, {}};
    }
    const qsizetype colon = field.indexOf(QLatin1Char(':'));
    if (colon < 0 || colon != field.lastIndexOf(QLatin1Char(':')))
        return {field, {}};
    return {field.left(colon), field.mid(colon + 1)};
}
