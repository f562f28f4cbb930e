#include "schema/CatalogQueries.h"

#include <QStringView>

namespace {

QString Joined(QStringView head, const QString& name, QuoteStyle style, QStringView tail = {})
{
    const QString literal = QuotedLiteral(name, style);
    QString text;
    text.reserve(head.size() + literal.size() + tail.size());
    text.append(head);
    text.append(literal);
    text.append(tail);
    return text;
}

// An oid is a number the server reads as it stands: every decimal value up to 4294967295 is accepted
// where an oid is expected, so no quoting and no cast is needed.
QString WithOid(QStringView head, quint32 oid, QStringView tail)
{
    QString text;
    text.reserve(head.size() + 10 + tail.size());
    text.append(head);
    text.append(QString::number(oid));
    text.append(tail);
    return text;
}

} // namespace

// The five excluded names are the domains that information_schema defines for itself.
QString DomainsQuery()
{
    return QStringLiteral(
        "SELECT domain_name, data_type, character_maximum_length, numeric_precision, numeric_scale FROM "
        "information_schema.domains WHERE domain_name NOT IN('cardinal_number', 'yes_or_no', "
        "'sql_identifier', 'character_data', 'time_stamp')");
}

QString SequencesQuery()
{
    return QStringLiteral("SELECT sequence_name FROM information_schema.sequences");
}

QString TableColumnsQuery(const QString& schema, const QString& table, QuoteStyle style)
{
    const QString head = Joined(u"SELECT c.column_name, c.data_type, c.character_maximum_length, "
                                u"c.numeric_precision, c.numeric_scale FROM information_schema.columns c "
                                u"WHERE c.table_schema = ",
                                schema, style, u" AND c.table_name = ");
    return Joined(head, table, style, u" ORDER BY c.ordinal_position");
}

// Non-composite types and stand-alone composite types (relation kind c), without array types, without the
// system schemas' types and without any type that shares its name with a domain. The blank runs are
// deliberate: the server receives this text byte for byte.
QString TypesQuery()
{
    return QStringLiteral(
        "SELECT n.nspname as schema, t.typname as type FROM pg_type t LEFT JOIN   pg_catalog.pg_namespace n "
        "ON n.oid = t.typnamespace WHERE (t.typrelid = 0 OR (SELECT c.relkind = 'c' FROM "
        "pg_catalog.pg_class c WHERE c.oid = t.typrelid)) AND     NOT EXISTS(SELECT 1 FROM "
        "pg_catalog.pg_type el WHERE el.oid = t.typelem AND el.typarray = t.oid) AND     n.nspname NOT IN "
        "('pg_catalog', 'information_schema') AND t.typname NOT IN(SELECT domain_name FROM "
        "information_schema.domains)");
}

QString TypeAttributesQuery(const QString& typeName, QuoteStyle style)
{
    return Joined(u"SELECT t.typname, attname, a.typname FROM pg_type t join pg_class on (reltype = t.oid) "
                  u"join pg_attribute on (attrelid = pg_class.oid) join pg_type a on (atttypid = a.oid) "
                  u"WHERE t.typname = ",
                  typeName, style);
}

// current_schemas(false) leaves out the implicit schemas, so pg_catalog's views stay hidden; each view's
// schema comes beside its name, so that a view's commands act on that view.
QString ViewsWithSchemaQuery()
{
    return QStringLiteral(
        "select table_name, table_schema from INFORMATION_SCHEMA.views WHERE table_schema = "
        "ANY (current_schemas(false))");
}

QString TriggersQuery()
{
    return QStringLiteral(
        "SELECT tgname AS trigger_name FROM pg_trigger WHERE tgname !~ '^pg_' AND tgname !~ '^RI_'");
}

QString SchemaFunctionsWithOidQuery(const QString& schema, QuoteStyle style)
{
    return Joined(u"SELECT proname, p.oid FROM pg_catalog.pg_namespace n JOIN  pg_catalog.pg_proc p ON "
                  u"pronamespace = n.oid WHERE nspname = ",
                  schema, style);
}

QString FunctionResultQuery(quint32 functionOid)
{
    return WithOid(u"SELECT pg_get_function_result FROM pg_get_function_result(", functionOid, u")");
}

QString ColumnNamesQuery(const QString& schema, const QString& tableName, QuoteStyle style)
{
    const QString head = Joined(u"SELECT column_name FROM information_schema.columns WHERE table_schema = ",
                                schema, style, u" AND table_name = ");
    return Joined(head, tableName, style, u" ORDER BY ordinal_position");
}

QString FunctionDefinitionQuery(quint32 functionOid)
{
    return WithOid(u"SELECT pg_get_functiondef(", functionOid, u")");
}

// pg_constraint.consrc is gone since PostgreSQL 12; pg_get_constraintdef renders the same constraint on
// every server version still in use. The server names a domain's constraints after the domain unless told
// otherwise, hence the prefix match.
QString DomainConstraintQuery(const QString& domainName, QuoteStyle style)
{
    return Joined(u"SELECT pg_get_constraintdef(oid) FROM pg_constraint WHERE conname LIKE ",
                  domainName + u'%', style);
}
