#pragma once

#include <Qsci/qscilexersql.h>

#include <QByteArray>
#include <QStringList>

// The SQL lexer with the connected database's table names as one more keyword set, shown in navy.
class TableAwareSqlLexer final : public QsciLexerSQL {
    Q_OBJECT
public:
    explicit TableAwareSqlLexer(QObject* parent = nullptr);

    // Takes effect at once in the editor the lexer is set on: only that keyword set changes, so the
    // editor restyles what it shows instead of the whole text with every style set anew.
    void setTableNames(const QStringList& names);
    const char* keywords(int set) const override;

private:
    QByteArray tableNames_;
};
