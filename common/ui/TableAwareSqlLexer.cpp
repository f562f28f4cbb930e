#include "common/ui/TableAwareSqlLexer.h"

#include <QColor>
#include <Qsci/qsciscintilla.h>

namespace {
// QScintilla's SQL lexer keeps its fifth keyword set for the user; LexSQL compares in lower case.
constexpr int kTableNameSet = 5;
} // namespace

TableAwareSqlLexer::TableAwareSqlLexer(QObject* parent) : QsciLexerSQL(parent)
{
    setColor(QColor(0, 0, 128), KeywordSet5);
}

void TableAwareSqlLexer::setTableNames(const QStringList& names)
{
    tableNames_.clear();
    for (const QString& name : names) {
        // A keyword list is split at blanks, so names holding one cannot be listed.
        if (name.isEmpty() || name.contains(QLatin1Char(' ')))
            continue;
        if (!tableNames_.isEmpty())
            tableNames_ += ' ';
        tableNames_ += name.toLower().toUtf8();
    }
    // QScintilla hands its lexer's sets to Scintilla counted from 0.
    // Scintilla forgets the styles from the start and styles again as it paints.
    if (QsciScintilla* shownIn = editor()) {
        shownIn->SendScintilla(QsciScintillaBase::SCI_SETKEYWORDS, static_cast<unsigned long>(kTableNameSet - 1),
                               tableNames_.constData());
        shownIn->viewport()->update();
    }
}

const char* TableAwareSqlLexer::keywords(int set) const
{
    if (set == kTableNameSet)
        return tableNames_.constData();
    return QsciLexerSQL::keywords(set);
}
