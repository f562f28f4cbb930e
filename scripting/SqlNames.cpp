#include "scripting/SqlNames.h"

#include "db/SqlLiteral.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace {

// PostgreSQL 15's reserved keywords (category R) and those reserved but allowed as function or type
// names (category T). Neither may stand bare as a table or column name. The unreserved ones (U) and
// those that only cannot name a function or type (C) are accepted bare in every place a generated
// script puts a name, so quoting them would only make the scripts harder to read. Generated on a
// PostgreSQL 15 server with
//   SELECT string_agg('"' || word || '"', ', ' ORDER BY word COLLATE "C")
//   FROM pg_get_keywords() WHERE catcode IN ('R', 'T')
// and wrapped to the line width. The tests compare it with the running server's list and run every
// kind of script for every keyword there.
// clang-format off
constexpr std::array<std::string_view, 100> kQuotedKeywords = {
    "all", "analyse", "analyze", "and", "any", "array", "as", "asc", "asymmetric", "authorization", "binary",
    "both", "case", "cast", "check", "collate", "collation", "column", "concurrently", "constraint", "create",
    "cross", "current_catalog", "current_date", "current_role", "current_schema", "current_time",
    "current_timestamp", "current_user", "default", "deferrable", "desc", "distinct", "do", "else", "end",
    "except", "false", "fetch", "for", "foreign", "freeze", "from", "full", "grant", "group", "having",
    "ilike", "in", "initially", "inner", "intersect", "into", "is", "isnull", "join", "lateral", "leading",
    "left", "like", "limit", "localtime", "localtimestamp", "natural", "not", "notnull", "null", "offset",
    "on", "only", "or", "order", "outer", "overlaps", "placing", "primary", "references", "returning",
    "right", "select", "session_user", "similar", "some", "symmetric", "table", "tablesample", "then", "to",
    "trailing", "true", "union", "unique", "user", "using", "variadic", "verbose", "when", "where", "window",
    "with"};
// clang-format on
static_assert(std::is_sorted(kQuotedKeywords.begin(), kQuotedKeywords.end()));

bool IsPlainLowerCase(const QString& name)
{
    if (name.isEmpty())
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name.at(i).unicode();
        const bool letter = (c >= u'a' && c <= u'z') || c == u'_';
        const bool later = (c >= u'0' && c <= u'9') || c == u'$';
        if (!letter && !(i > 0 && later))
            return false;
    }
    return true;
}

} // namespace

QString ScriptIdentifier(const QString& name)
{
    if (!IsPlainLowerCase(name))
        return QuotedIdentifier(name);
    // Plain lower-case ASCII, so its Latin-1 bytes are the keyword's spelling.
    const QByteArray word = name.toLatin1();
    const std::string_view view(word.constData(), static_cast<size_t>(word.size()));
    if (std::binary_search(kQuotedKeywords.begin(), kQuotedKeywords.end(), view))
        return QuotedIdentifier(name);
    return name;
}

QString ScriptTableName(const QString& schema, const QString& name)
{
    if (schema == u"public")
        return ScriptIdentifier(name);
    return ScriptIdentifier(schema) + u'.' + ScriptIdentifier(name);
}

QStringList ScriptKeywords()
{
    QStringList words;
    words.reserve(static_cast<qsizetype>(kQuotedKeywords.size()));
    for (const std::string_view word : kQuotedKeywords)
        words.append(QString::fromLatin1(word.data(), static_cast<qsizetype>(word.size())));
    return words;
}
