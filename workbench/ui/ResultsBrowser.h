#pragma once

#include <QObject>

class Interaction;
class QTabWidget;
class QTableView;
class TDMdb;

// Walking, sorting and exporting the result rows shown in the grid.
class ResultsBrowser final : public QObject {
    Q_OBJECT
public:
    ResultsBrowser(QTableView* DBGresults, QTabWidget* PageControl1, Interaction& interaction,
                   QObject* parent = nullptr);

    // Binds the grid to the database module's data source and the result query's cursor.
    void bindDatabase(TDMdb& database);

    void sbtnFirstClick();
    void sbtnPreviousClick();
    void sbtnNextClick();
    void sbtnLastClick();
    void DBGresultsTitleClick(int column);
    void sbtnExportClick();
    // Widens or narrows a column to its title and the values in view, up to a readable width.
    void fitColumn(int column);
    void fitColumns();

protected:
    // Copy in the grid takes the whole value of the current cell, not the shortened one it paints.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TDMdb& db() const { return *db_; }

    QTableView* DBGresults_;
    QTabWidget* PageControl1_;
    Interaction& interaction_;
    TDMdb* db_ = nullptr;
    // The rows whose columns were last given their starting widths: a new order keeps the widths.
    const void* sizedRows_ = nullptr;
};
