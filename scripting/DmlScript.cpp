#include "scripting/DmlScript.h"

#include "scripting/SqlNames.h"

#include <QStringView>

using namespace Qt::StringLiterals;

namespace {

constexpr QStringView kBreak = u"\r\n";
constexpr QStringView kIndent = u"  ";
constexpr QStringView kListBreak = u",\r\n";

bool IsMarkerCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_';
}

// One indented line per entry, joined by "," and a line break; no break after the last one.
template <typename Entry>
void AppendList(QString& text, const QStringList& columns, qsizetype from, Entry entry)
{
    for (qsizetype i = from; i < columns.size(); ++i) {
        if (i > from)
            text.append(kListBreak);
        text.append(kIndent);
        text.append(entry(columns.at(i)));
    }
}

QString Assignment(const QString& column)
{
    return ScriptIdentifier(column) + u" = "_s + ParameterMarker(column);
}

} // namespace

QString ParameterMarker(const QString& column)
{
    QString marker;
    marker.reserve(column.size() + 1);
    marker.append(u':');
    for (qsizetype i = 0; i < column.size(); ++i) {
        const QChar c = column.at(i);
        if (IsMarkerCharacter(c)) {
            marker.append(c);
            continue;
        }
        marker.append(u'_');
        if (c.isHighSurrogate() && i + 1 < column.size() && column.at(i + 1).isLowSurrogate())
            ++i;
    }
    return marker;
}

QString BuildSelectScript(const QString& table, const QStringList& columns)
{
    if (columns.isEmpty())
        return {};
    QString text = u"SELECT\r\n"_s;
    AppendList(text, columns, 0, ScriptIdentifier);
    text += kBreak;
    text += u"FROM\r\n  "_s + table + u"\r\nWHERE \r\n"_s;
    return text;
}

QString BuildInsertScript(const QString& table, const QStringList& columns)
{
    if (columns.isEmpty())
        return {};
    QString text = u"INSERT INTO\r\n  "_s + table + u"\r\n(\r\n"_s;
    AppendList(text, columns, 0, ScriptIdentifier);
    text += u"\r\n)\r\n VALUES\r\n(\r\n";
    AppendList(text, columns, 0, ParameterMarker);
    text += u"\r\n)";
    return text;
}

// The two blanks before "WHERE" end the last SET line. For a table whose only column is the key they
// make an empty SET line instead, left for the user to fill: such a script does not run as written.
QString BuildUpdateScript(const QString& table, const QStringList& columns)
{
    if (columns.isEmpty())
        return {};
    QString text = u"UPDATE\r\n  "_s + table + u"\r\nSET\r\n"_s;
    AppendList(text, columns, 1, Assignment);
    text += u"  \r\nWHERE \r\n  "_s + Assignment(columns.first());
    return text;
}

QString BuildDeleteScript(const QString& table, const QStringList& columns)
{
    if (columns.isEmpty())
        return {};
    return u"DELETE  FROM\r\n  "_s + table + u"\r\nWHERE \r\n  "_s + Assignment(columns.first());
}

QString NoColumnsMessage(const QString& table)
{
    return u"No columns were found for the table "_s + table + u", so no script was written."_s;
}
