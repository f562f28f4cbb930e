#pragma once

#include "db/SqlLiteral.h"

#include <QString>

// Catalog texts, built from constant pieces and the caller's names. Names enter only as quoted literals, so
// no builder can fail and none touches a connection; the caller sends the returned text as it is. Every
// builder that takes a name takes the quote style of the connection the text is meant for
// (PgConnection::quoteStyle()); under the default settings that is the standard style.

// Rows: domain name, data type, character maximum length, numeric precision, numeric scale.
QString DomainsQuery();
// Rows: sequence name.
QString SequencesQuery();
// Rows as for DomainsQuery, one per column of schema.table, in column order.
QString TableColumnsQuery(const QString& schema, const QString& table,
                          QuoteStyle style = QuoteStyle::Standard);
// Rows: schema, type name.
QString TypesQuery();
// Rows: type name, attribute name, attribute type name; none for a type that is not composite.
QString TypeAttributesQuery(const QString& typeName, QuoteStyle style = QuoteStyle::Standard);
// Rows: view name, schema, for the schemas on the search path.
QString ViewsWithSchemaQuery();
// Rows: trigger name, of every schema, system and referential-integrity triggers left out.
QString TriggersQuery();
// Rows: function name and its oid, once per overload, so that each overload can be looked up on its own.
QString SchemaFunctionsWithOidQuery(const QString& schema, QuoteStyle style = QuoteStyle::Standard);
// One row: the result type of exactly that function; NULL when no function has the oid.
QString FunctionResultQuery(quint32 functionOid);
// Rows: column name of schema.table, in column order.
QString ColumnNamesQuery(const QString& schema, const QString& tableName,
                         QuoteStyle style = QuoteStyle::Standard);
// One row: the CREATE OR REPLACE FUNCTION text of exactly that function; NULL when no function has the oid.
QString FunctionDefinitionQuery(quint32 functionOid);
// Rows: the definition of every constraint whose name begins with the domain name. The name goes into a
// LIKE pattern unescaped, so "_" and "%" inside it act as wildcards.
QString DomainConstraintQuery(const QString& domainName, QuoteStyle style = QuoteStyle::Standard);
