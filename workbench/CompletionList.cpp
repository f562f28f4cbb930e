/*
 * Collects the completion entries for the word before the caret: the word is cut out of the line,
 * lowered once and compared with the start of each candidate, ignoring the case of ASCII letters.
 * FillCompletionList joins the parts in a fixed order, keywords first, then tables with their
 * columns, functions, views and types, through helpers that expect a word already lowered. Column
 * texts reach it through a callback; QualifiedColumnTexts builds such texts and keeps them between
 * calls. Nothing is sorted, so the order of the inputs is the order of the entries.
 */
#include "workbench/CompletionList.h"

#include <array>

namespace {

// The order is the order of the pop-up, not alphabetical order. Odd-looking entries such as
// CONSTRUCTORCREATE, EMPTH and SEDDEV_SAMP are single entries offered exactly as written.
// clang-format off
constexpr std::array<QStringView, 570> kKeywords = {
    u"ABS", u"ABSOLUTE", u"ACOS", u"ADD", u"ADD_MONTHS", u"ADDDATE", u"ADMIN", u"AFTER", u"AGGREGATE",
    u"ALL", u"ALLOCATE", u"ALTER", u"AND", u"ANY", u"APP_NAME", u"ARE", u"ARRAY", u"AS", u"ASC", u"ASCII",
    u"ASIN", u"ASSERTION", u"AT", u"ATAN", u"ATN2", u"AUDIT", u"AUTHID", u"AUTHORIZATION",
    u"AUTONOMOUS_TRANSACTION", u"AVG", u"BEFORE", u"BEGIN", u"BENCHMARK", u"BETWEEN", u"BFILENAME", u"BIN",
    u"BINARY", u"BINARY_CHECKSUM", u"BINARY_INTEGER", u"BIT", u"BIT_COUNT", u"BIT_AND", u"BIT_OR", u"BLOB",
    u"BODY", u"BOOLEAN", u"BOTH", u"BREADTH", u"BULK", u"BY", u"CALL", u"CASCADE", u"CASCADED", u"CASE",
    u"CAST", u"CATALOG", u"CEIL", u"CEILING", u"CHAR", u"CHAR_BASE", u"CHARACTER", u"CHARINDEX",
    u"CHARTOROWID", u"CHECK", u"CHECKSUM", u"CHECKSUM_AGG", u"CHR", u"CLASS", u"CLOB", u"CLOSE", u"CLUSTER",
    u"COALESCE", u"COL_LENGTH", u"COL_NAME", u"COLLATE", u"COLLATION", u"COLLECT", u"COLUMN", u"COMMENT",
    u"COMMIT", u"COMPLETION", u"COMPRESS", u"CONCAT", u"CONCAT_WS", u"CONNECT", u"CONNECTION", u"CONSTANT",
    u"CONSTRAINT", u"CONSTRAINTS", u"CONSTRUCTORCREATE", u"CONTAINS", u"CONTAINSABLE", u"CONTINUE", u"CONV",
    u"CONVERT", u"CORR", u"CORRESPONDING", u"COS", u"COT", u"COUNT", u"COUNT_BIG", u"COVAR_POP",
    u"COVAR_SAMP", u"CREATE", u"CROSS", u"CUBE", u"CUME_DIST", u"CURRENT", u"CURRENT_DATE", u"CURRENT_PATH",
    u"CURRENT_ROLE", u"CURRENT_TIME", u"CURRENT_TIMESTAMP", u"CURRENT_USER", u"CURRVAL", u"CURSOR", u"CYCLE",
    u"DATA", u"DATALENGTH", u"DATABASEPROPERTYEX", u"DATE", u"DATE_ADD", u"DATE_FORMAT", u"DATE_SUB",
    u"DATEADD", u"DATEDIFF", u"DATENAME", u"DATEPART", u"DAY", u"DB_ID", u"DB_NAME", u"DEALLOCATE", u"DEC",
    u"DECLARE", u"DECIMAL", u"DECODE", u"DEFAULT", u"DEFERRABLE", u"DEFERRED", u"DEGREES", u"DELETE",
    u"DENSE_RANK", u"DEPTH", u"DEREF", u"DESC", u"DESCRIBE", u"DESCRIPTOR", u"DESTROY", u"DESTRUCTOR",
    u"DETERMINISTIC", u"DIAGNOSTICS", u"DICTIONARY", u"DISCONNECT", u"DIFFERENCE", u"DISTINCT", u"DO",
    u"DOMAIN", u"DOUBLE", u"DROP", u"DUMP", u"DYNAMIC", u"EACH", u"ELSE", u"ELSIF", u"EMPTH", u"ENCODE",
    u"ENCRYPT", u"END", u"END-EXEC", u"EQUALS", u"ESCAPE", u"EVERY", u"EXCEPT", u"EXCEPTION", u"EXCLUSIVE",
    u"EXEC", u"EXECUTE", u"EXISTS", u"EXIT", u"EXP", u"EXPORT_SET", u"EXTENDS", u"EXTERNAL", u"EXTRACT",
    u"FALSE", u"FETCH", u"FIRST", u"FIRST_VALUE", u"FILE", u"FLOAT", u"FLOOR", u"FILE_ID", u"FILE_NAME",
    u"FILEGROUP_ID", u"FILEGROUP_NAME", u"FILEGROUPPROPERTY", u"FILEPROPERTY", u"FOR", u"FORALL", u"FOREIGN",
    u"FORMAT", u"FORMATMESSAGE", u"FOUND", u"FREETEXTTABLE", u"FROM", u"FROM_DAYS", u"FULLTEXTCATALOG",
    u"FULLTEXTSERVICE", u"FUNCTION", u"GENERAL", u"GET", u"GET_LOCK", u"GETDATE", u"GETANSINULL",
    u"GETUTCDATE", u"GLOBAL", u"GO", u"GOTO", u"GRANT", u"GREATEST", u"GROUP", u"GROUPING", u"HAVING",
    u"HEAP", u"HEX", u"HEXTORAW", u"HOST", u"HOST_ID", u"HOST_NAME", u"HOUR", u"IDENT_INCR", u"IDENT_SEED",
    u"IDENT_CURRENT", u"IDENTIFIED", u"IDENTITY", u"IF", u"IFNULL", u"IGNORE", u"IMMEDIATE", u"IN",
    u"INCREMENT", u"INDEX", u"INDEX_COL", u"INDEXPROPERTY", u"INDICATOR", u"INITCAP", u"INITIAL",
    u"INITIALIZE", u"INITIALLY", u"INNER", u"INOUT", u"INPUT", u"INSERT", u"INSTR", u"INSTRB", u"INT",
    u"INTEGER", u"INTERFACE", u"INTERSECT", u"INTERVAL", u"INTO", u"IS", u"IS_MEMBER", u"IS_SRVROLEMEMBER",
    u"IS_NULL", u"IS_NUMERIC", u"ISDATE", u"ISNULL", u"ISOLATION", u"ITERATE", u"JAVA", u"JOIN", u"KEY",
    u"LAG", u"LANGUAGE", u"LARGE", u"LAST", u"LAST_DAY", u"LAST_VALUE", u"LATERAL", u"LCASE", u"LEAD",
    u"LEADING", u"LEAST", u"LEFT", u"LEN", u"LENGTH", u"LENGTHB", u"LESS", u"LEVEL", u"LIKE", u"LIMIT",
    u"LIMITED", u"LN", u"LPAD", u"LOCAL", u"LOCALTIME", u"LOCALTIMESTAMP", u"LOCATOR", u"LOCK", u"LOG",
    u"LOG10", u"LONG", u"LOOP", u"LOWER", u"LTRIM", u"MAKE_REF", u"MAP", u"MATCH", u"MAX", u"MAXEXTENTS",
    u"MID", u"MIN", u"MINUS", u"MINUTE", u"MLSLABEL", u"MOD", u"MODE", u"MODIFIES", u"MODIFY", u"MODULE",
    u"MONTH", u"MONTHS_BETWEEN", u"NAMES", u"NATIONAL", u"NATURAL", u"NATURALN", u"NCHAR", u"NCLOB", u"NEW",
    u"NEW_TIME", u"NEWID", u"NEXT", u"NEXT_DAY", u"NEXTVAL", u"NO", u"NOAUDIT", u"NOCOMPRESS", u"NOCOPY",
    u"NONE", u"NOT", u"NOWAIT", u"NULL", u"NULLIF", u"NUMBER", u"NUMBER_BASE", u"NUMERIC", u"NVL", u"NVL2",
    u"OBJECT", u"OBJECT_ID", u"OBJECT_NAME", u"OBJECT_PROPERTY", u"OCIROWID", u"OCT", u"OF", u"OFF",
    u"OFFLINE", u"OLD", u"ON", u"ONLINE", u"ONLY", u"OPAQUE", u"OPEN", u"OPERATOR", u"OPERATION", u"OPTION",
    u"OR", u"ORD", u"ORDER", u"ORDINALITYORGANIZATION", u"OTHERS", u"OUT", u"OUTER", u"OUTPUT", u"PACKAGE",
    u"PAD", u"PARAMETER", u"PARAMETERS", u"PARTIAL", u"PARTITION", u"PATH", u"PCTFREE", u"PERCENT_RANK",
    u"PI", u"PLS_INTEGER", u"POSITIVE", u"POSITIVEN", u"POSTFIX", u"POW", u"POWER", u"PRAGMA", u"PRECISION",
    u"PREFIX", u"PREORDER", u"PREPARE", u"PRESERVE", u"PRIMARY", u"PRIOR", u"PRIVATE", u"PRIVILEGES",
    u"PROCEDURE", u"PUBLIC", u"RADIANS", u"RAISE", u"RAND", u"RANGE", u"RANK", u"RATIO_TO_EXPORT", u"RAW",
    u"RAWTOHEX", u"READ", u"READS", u"REAL", u"RECORD", u"RECURSIVE", u"REF", u"REFERENCES", u"REFERENCING",
    u"REFTOHEX", u"RELATIVE", u"RELEASE", u"RELEASE_LOCK", u"RENAME", u"REPEAT", u"REPLACE", u"RESOURCE",
    u"RESTRICT", u"RESULT", u"RETURN", u"RETURNS", u"REVERSE", u"REVOKE", u"RIGHT", u"ROLLBACK", u"ROLLUP",
    u"ROUND", u"ROUTINE", u"ROW", u"ROW_NUMBER", u"ROWID", u"ROWIDTOCHAR", u"ROWLABEL", u"ROWNUM", u"ROWS",
    u"ROWTYPE", u"RPAD", u"RTRIM", u"SAVEPOINT", u"SCHEMA", u"SCROLL", u"SCOPE", u"SEARCH", u"SECOND",
    u"SECTION", u"SEDDEV_SAMP", u"SELECT", u"SEPARATE", u"SERIAL", u"SEQUENCE", u"SESSION", u"SESSION_USER",
    u"SET", u"SETS", u"SHARE", u"SIGN", u"SIN", u"SINH", u"SIZE", u"SMALLINT", u"SOME", u"SOUNDEX", u"SPACE",
    u"SPECIFIC", u"SPECIFICTYPE", u"SQL", u"SQLCODE", u"SQLERRM", u"SQLEXCEPTION", u"SQLSTATE",
    u"SQLWARNING", u"SQRT", u"START", u"STATE", u"STATEMENT", u"STATIC", u"STD", u"STDDEV", u"STDEV_POP",
    u"STRCMP", u"STRUCTURE", u"SUBDATE", u"SUBSTR", u"SUBSTRB", u"SUBSTRING", u"SUBSTRING_INDEX", u"SUBTYPE",
    u"SUCCESSFUL", u"SUM", u"SYNONYM", u"SYS_CONTEXT", u"SYS_GUID", u"SYSDATE", u"SYSTEM_USER", u"TABLE",
    u"TAN", u"TANH", u"TEMPORARY", u"TERMINATE", u"THAN", u"THEN", u"TIME", u"TIMESTAMP", u"TIMEZONE_ABBR",
    u"TIMEZONE_MINUTE", u"TIMEZONE_HOUR", u"TIMEZONE_REGION", u"TO", u"TO_CHAR", u"TO_DATE", u"TO_DAYS",
    u"TO_NUMBER", u"TO_SINGLE_BYTE", u"TRAILING", u"TRANSACTION", u"TRANSLATE", u"TRANSLATION", u"TREAT",
    u"TRIGGER", u"TRIM", u"TRUE", u"TRUNC", u"TRUNCATE", u"TYPE", u"UCASE", u"UID", u"UNDER", u"UNION",
    u"UNIQUE", u"UNKNOWN", u"UNNEST", u"UPDATE", u"UPPER", u"USAGE", u"USE", u"USER", u"USERENV", u"USING",
    u"VALIDATE", u"VALUE", u"VALUES", u"VAR_POP", u"VAR_SAMP", u"VARCHAR", u"VARCHAR2", u"VARIABLE",
    u"VARIANCE", u"VARYING", u"VIEW", u"VSIZE", u"WHEN", u"WHENEVER", u"WHERE", u"WITH", u"WITHOUT",
    u"WHILE", u"WORK", u"WRITE", u"YEAR", u"ZONE",
};
// clang-format on

constexpr QStringView kEndOfTokenCharacters = u"()[].";

// Only A to Z change, by the fixed distance of 32: "Q" (81) becomes "q" (113). Letters outside
// ASCII stay as they are, so "É" and "é" do not match each other.
constexpr char16_t LowerAscii(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + (u'a' - u'A')) : c;
}

// Everything below 33 is a blank or a control character, a tab among them. Punctuation outside
// kEndOfTokenCharacters, such as a comma, counts as part of the word.
bool IsWordBoundary(QChar c)
{
    return c.unicode() < 33 || kEndOfTokenCharacters.contains(c);
}

// loweredWord has already been through LowerAsciiOnly, so each candidate costs one pass over at most the
// word's length and no allocation.
bool LoweredStartsWith(QStringView candidate, QStringView loweredWord)
{
    // Keeps candidate[i] below within range, since the loop runs over the word's length.
    if (loweredWord.size() > candidate.size())
        return false;
    for (qsizetype i = 0; i < loweredWord.size(); ++i) {
        if (LowerAscii(candidate[i].unicode()) != loweredWord[i].unicode())
            return false;
    }
    return true;
}

// LoweredStartsWith holds for an empty word, because its loop never runs. The test here turns that
// into no match, so an empty word offers nothing instead of the whole list.
bool LoweredPrefixMatches(QStringView loweredWord, QStringView candidate)
{
    return !loweredWord.isEmpty() && LoweredStartsWith(candidate, loweredWord);
}

// Adds table and its "table.column" texts that the word begins. The table part of the word is tested once,
// so a table that does not match costs nothing per column; the texts are built already and only copied.
void AddTableMatching(QStringView loweredWord, const QString& table, const QStringList& qualified,
                      QStringList& entries)
{
    // Can hold only while the word is no longer than the table name. Once the word goes past the
    // name, the table itself is no longer offered, just its columns.
    const bool tableMatches = LoweredPrefixMatches(loweredWord, table);
    if (tableMatches)
        entries.append(table);

    // For the table "orders", the words "ord" and "orders" end here and add the table and all its
    // columns; "orders.c" has 8 characters against 6 and goes on to the test of the single
    // columns.
    if (loweredWord.size() <= table.size()) {
        // Every "table.column" text begins with the table and a full stop, which the word reaches no further.
        if (tableMatches)
            entries.append(qualified);
        return;
    }
    // The word is longer than the table name here, so both first() and the index stay within it.
    // "orders_x" fails at position 6, where a full stop must stand. A word from
    // CurrentCompletionWord holds no full stop and so never gets past this line.
    if (!LoweredStartsWith(table, loweredWord.first(table.size())) || loweredWord[table.size()] != u'.')
        return;
    // The whole text is compared, table part included: "orders.cu" adds "orders.customer" but not
    // "orders.id", and "orders." adds every column.
    for (const QString& text : qualified) {
        if (LoweredStartsWith(text, loweredWord))
            entries.append(text);
    }
}

// Appends in the candidates' own order and does not look at what entries already holds, so a name
// found in two lists is offered twice.
void AddMatching(QStringView loweredWord, const QStringList& candidates, QStringList& entries)
{
    for (const QString& candidate : candidates) {
        if (LoweredPrefixMatches(loweredWord, candidate))
            entries.append(candidate);
    }
}

} // namespace

// The list is built at the first call and lives until the program ends, so the reference stays
// valid and later calls cost nothing.
const QStringList& CompletionKeywords()
{
    static const QStringList keywords = [] {
        QStringList list;
        // The number of keywords is written out in the type of kKeywords and must follow its
        // entries: one too many does not compile, while a shortfall is filled up with empty views,
        // which would become empty strings here.
        list.reserve(qsizetype(kKeywords.size()));
        for (const QStringView keyword : kKeywords)
            list.append(keyword.toString());
        return list;
    }();
    return keywords;
}

// Gives the part of the word to the left of the caret; what stands to its right is ignored. In
// "select ord" with the caret at 10, start moves back from 10 to 7 and the result is "ord". In
// "t.co" with the caret at 4 it is "co", as the full stop ends the word. A boundary character
// directly before the caret gives an empty word.
QString CurrentCompletionWord(const QString& lineText, int caretColumn)
{
    // A caret beyond the line's end counts as the end and a negative one as 0, so the indexing and
    // sliced() below stay within the line.
    const qsizetype end = qBound(qsizetype(0), qsizetype(caretColumn), lineText.size());
    qsizetype start = end;
    while (start > 0 && !IsWordBoundary(lineText[start - 1]))
        --start;
    return lineText.sliced(start, end - start);
}

// Lowers with the same rule that LoweredStartsWith applies to the candidates; a lowering that knew
// more letters would produce words that no candidate could match. The length stays the same, so
// positions in the word and in a candidate correspond.
QString LowerAsciiOnly(const QString& s)
{
    QString lowered = s;
    for (QChar& c : lowered)
        c = QChar(LowerAscii(c.unicode()));
    return lowered;
}

// Lowers the word at every call. A loop over many candidates should lower it once and use
// LoweredPrefixMatches, as FillCompletionList does through its helpers.
bool CompletionPrefixMatches(const QString& word, const QString& candidate)
{
    // The lowered temporary lives until the end of this expression, so the view passed on stays
    // valid during the comparison.
    return LoweredPrefixMatches(LowerAsciiOnly(word), candidate);
}

// One text for each column, in the columns' order: "orders" with "id" gives "orders.id".
// AddTableMatching relies on this form, the table name followed directly by a full stop.
QStringList QualifiedColumnNames(const QString& table, const QStringList& columns)
{
    QStringList texts;
    texts.reserve(columns.size());
    for (const QString& column : columns)
        texts.append(table + u'.' + column);
    return texts;
}

// The reference leads to the cache itself, not to a copy: the next call with other tables or
// columns replaces the contents behind it.
const std::vector<QStringList>& QualifiedColumnTexts::of(const QStringList& tables,
                                                         const std::vector<QStringList>& columns)
{
    // The comparison is by content, so a freshly loaded listing that equals the last one still
    // uses the cached texts.
    if (tables == tables_ && columns == columns_)
        return texts_;
    // The two lists run in parallel: columns[i] belongs to tables[i], and the loop below indexes
    // both by the table's position.
    Q_ASSERT(qsizetype(columns.size()) == tables.size());
    // Built aside because the loop still reads the old texts_ for the tables that it keeps.
    std::vector<QStringList> texts;
    texts.reserve(columns.size());
    // Old and new tables are matched by position, not by name. Going from a, b, c to a, x, c
    // builds only the texts of x; putting a new table in front shifts the others, and their texts
    // are built again unless the neighbours happen to be equal. The range check comes first in the
    // test, as the old lists may be shorter.
    for (qsizetype i = 0; i < tables.size(); ++i) {
        const auto at = std::size_t(i);
        // A table whose name and columns stay keeps its texts.
        const bool kept = i < tables_.size() && tables_[i] == tables[i] && columns_[at] == columns[at];
        texts.push_back(kept ? texts_[at] : QualifiedColumnNames(tables[i], columns[at]));
    }
    // The three members change together: the early return and the test for a kept table both take
    // texts_ to belong to exactly these tables and columns.
    tables_ = tables;
    columns_ = columns;
    texts_ = std::move(texts);
    return texts_;
}

// Rebuilds entries from nothing. A name that is both a keyword and a table appears twice: "dat"
// offers DATE among the keywords and later a table "date". If the callback throws, entries is left
// with the keywords and the matches of the tables before that one.
void FillCompletionList(const QString& word, const QStringList& tables,
                        const std::function<QStringList(int tableIndex)>& qualifiedColumnsOf,
                        const QStringList& functions, const QStringList& views, const QStringList& types,
                        QStringList& entries)
{
    // Happens before the candidate lists are read, so entries must not be the same object as one
    // of them.
    entries.clear();
    // Lowered once for all the lists. The helpers hold only views of this string, which lives
    // until the function returns.
    const QString loweredWord = LowerAsciiOnly(word);

    // The word "or" adds OR, ORD, ORDER and ORDINALITYORGANIZATION, in the order of kKeywords.
    AddMatching(loweredWord, CompletionKeywords(), entries);

    for (qsizetype t = 0; t < tables.size(); ++t) {
        const QString& table = tables[t];
        // Fetched for every table, matching or not, so that a failing listing stops every rebuild at the
        // same place.
        const QStringList qualified = qualifiedColumnsOf(int(t));
        // Places a table's columns directly after the table, before the next table is looked at.
        AddTableMatching(loweredWord, table, qualified, entries);
    }

    // These names are compared as they stand; unlike tables, views bring no column texts with
    // them.
    AddMatching(loweredWord, functions, entries);
    AddMatching(loweredWord, views, entries);
    AddMatching(loweredWord, types, entries);
}
