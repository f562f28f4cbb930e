#pragma once

#include "db/RowStore.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class PgConnection;

// A row-returning query. Its rows stream in from the server one by one (libpq's single-row mode) into
// a compact store of their own (RowStore) and are read from there; nothing is copied into Qt types. A
// cursor walks the rows, optionally in a client-side order by one column, with the BOF/EOF flags that
// the navigation relies on: BOF after open, First, and Prior on the first row; EOF after Last and Next
// on the last row; both when empty.
//
// While the rows arrive a bound grid is shown them as they come (streamStarted, rowsArrived), even
// with its controls disabled, so the first screen is there long before the last row; the result counts
// as open only once it is complete, and a result that fails half-way is dropped whole
// (streamAbandoned), never kept as if it were complete.
class PgQuery final : public QObject {
    Q_OBJECT
public:
    explicit PgQuery(PgConnection& connection, QObject* parent = nullptr);
    ~PgQuery() override;

    void setSql(const QString& sql) { sql_ = sql; }
    const QString& sql() const { return sql_; }
    void clearSql() { sql_.clear(); }

    // Runs before every open; the database module discards the previous client-side order there.
    std::function<void()> beforeOpen;
    // Runs now and then during a long client-side sort, so that the window can repaint. Whatever it
    // lets happen (even a new statement replacing the result) is safe: the sort works on its own hold
    // of the result and is dropped when the result changed meanwhile.
    std::function<void()> keepResponsive;
    bool sorting() const { return sorting_; }
    // Runs when the columns of a result are known, before any grid is told of them.
    std::function<void()> columnsKnown;
    // The rows are still arriving.
    bool streaming() const { return streaming_; }

    // Runs the text in the transaction (begun first if inactive). A text that returns no rows opens
    // an empty result and keeps the server's command tag.
    void open();
    // As open(), for a text the program built: it goes out as PgConnection::executeSingle() sends it,
    // so the server runs at most one statement of it.
    void openSingle();
    // Opens a result that arrived by other means (a lookup of a pipeline) as if `sql` had just run.
    void openFrom(const QString& sql, const PGresult* result);
    void close();
    bool active() const { return rows_ != nullptr; }

    bool isEmpty() const { return recordCount() == 0; }
    int recordCount() const;
    bool bof() const { return bof_; }
    bool eof() const { return eof_; }
    void first();
    void prior();
    void next();
    void last();
    int position() const { return position_; } // 0-based place of the current row in the order
    void moveTo(int position);                 // a row chosen in the grid

    // True when the text's last result was a row set (SELECT, FETCH, ... RETURNING), even an empty one.
    bool returnedRows() const { return returnedRows_; }
    const QString& commandTag() const { return commandTag_; }
    bool endedTransaction() const { return endedTransaction_; }

    int fieldCount() const;
    QString fieldName(int field) const;
    unsigned fieldType(int field) const;
    // Values of the current row.
    QString asString(int field) const;
    qint64 asInteger(int field) const;
    bool isNull(int field) const;
    // Values by place in the current order, for the grid.
    int rowAt(int position) const { return order_.empty() ? position : order_[position]; }
    // The rows, in server order; none before the first open and after close.
    const RowStore* rows() const { return rows_.get(); }

    int displayWidth(int field) const;
    void setDisplayWidth(int field, int characters);

    // Client-side order, ascending, applied at once to the open result and kept for later opens
    // until discarded. By name the first field of that name is taken; by position is exact.
    void setIndexFieldNames(const QString& fieldName);
    void setOrderColumn(int field);
    void clearIndex();
    int orderColumn() const { return orderColumn_; }

    // While disabled, bound grids are not told about changes; enabling tells them once.
    void disableControls();
    void enableControls();
    bool controlsDisabled() const { return disabledDepth_ > 0; }

Q_SIGNALS:
    void rowsReset(); // opened, closed or re-ordered: a bound grid reads everything again
    void currentMoved(int position);
    void streamStarted();       // the columns of the arriving result are known; no rows yet
    void rowsArrived(int rows); // this many rows have arrived so far
    void streamAbandoned();     // the rows shown while arriving are not the result

private:
    class Stream;
    void openWith(bool single);
    void takeColumns();
    void settleOpened();
    void applyOrder();
    void notifyReset();
    void notifyMoved();
    int physicalRow() const { return rowAt(position_); }

    PgConnection& connection_;
    QString sql_;
    std::shared_ptr<RowStore> rows_;
    QString commandTag_;
    bool returnedRows_ = false;
    bool endedTransaction_ = false;
    bool streaming_ = false;
    std::vector<int> order_;
    std::vector<int> displayWidths_;
    QString orderFieldName_;
    int orderColumn_ = -1;
    int position_ = 0;
    bool bof_ = true;
    bool eof_ = true;
    int disabledDepth_ = 0;
    bool sorting_ = false;
    bool resetPending_ = false;
};
