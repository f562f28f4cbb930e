#include "db/SqlLiteral.h"

// The connection always talks UTF-8, an encoding in which no byte of a multibyte character looks like
// a quote or a backslash; doubling these two is therefore all the escaping a literal needs.
QString QuotedLiteral(const QString& name, QuoteStyle style)
{
    const bool doubleBackslashes = style == QuoteStyle::BackslashEscapes;
    QString text;
    text.reserve(name.size() + 2);
    text.append(u'\'');
    for (const QChar c : name) {
        if (c == u'\'' || (doubleBackslashes && c == u'\\'))
            text.append(c);
        text.append(c);
    }
    text.append(u'\'');
    return text;
}

QString QuotedIdentifier(const QString& name)
{
    QString text;
    text.reserve(name.size() + 2);
    text.append(u'"');
    for (const QChar c : name) {
        if (c == u'"')
            text.append(c);
        text.append(c);
    }
    text.append(u'"');
    return text;
}
