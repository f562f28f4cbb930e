// Walking, sorting and exporting the result rows.
#include "workbench/ui/ResultsBrowser.h"

#include "common/Interaction.h"
#include "common/ReplaceFile.h"
#include "common/ui/Busy.h"
#include "common/ui/ConnectedCheck.h"
#include "db/DbError.h"
#include "db/UDMdb.h"
#include "workbench/CsvWriter.h"

#include <QHeaderView>
#include <algorithm>
#include <QIODevice>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QTabWidget>
#include <QTableView>

// Connections that need only the grid are made here; those that need a model or the query wait for
// bindDatabase.
ResultsBrowser::ResultsBrowser(QTableView* DBGresults, QTabWidget* PageControl1, Interaction& interaction,
                               QObject* parent)
    : QObject(parent), DBGresults_(DBGresults), PageControl1_(PageControl1), interaction_(interaction)
{
    connect(DBGresults_->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &ResultsBrowser::DBGresultsTitleClick);
    DBGresults_->installEventFilter(this);
    // The header's own fit follows every value it is shown; ours stops at a width that leaves room.
    QHeaderView* header = DBGresults_->horizontalHeader();
    disconnect(header, &QHeaderView::sectionHandleDoubleClicked, DBGresults_, nullptr);
    connect(header, &QHeaderView::sectionHandleDoubleClicked, this, &ResultsBrowser::fitColumn);
}

void ResultsBrowser::fitColumn(int column)
{
    const int charWidth = DBGresults_->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    // The limit is 60 digits or half the viewport, whichever is larger. With 8-pixel digits and a
    // viewport of 1200 it is max(480, 600) = 600, so a column wanting 900 gets 600 and one wanting
    // 200 gets 200.
    const int widest = std::max(60 * charWidth, DBGresults_->viewport()->width() / 2);
    // QTableView redeclares sizeHintForColumn as protected, while QAbstractItemView has it public,
    // so the call goes through the base class.
    const QAbstractItemView* view = DBGresults_;
    const int wanted = std::max(DBGresults_->horizontalHeader()->sectionSizeHint(column),
                                view->sizeHintForColumn(column));
    DBGresults_->setColumnWidth(column, std::min(wanted, widest));
}

void ResultsBrowser::fitColumns()
{
    // The grid has no model until bindDatabase has run, so this must not be called earlier.
    for (int column = 0; column < DBGresults_->model()->columnCount(); ++column)
        fitColumn(column);
}

bool ResultsBrowser::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == DBGresults_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
        const QModelIndex current = DBGresults_->currentIndex();
        if (current.isValid())
            interaction_.setClipboardText(current.data(ResultTableModel::WholeValueRole).toString());
        // The key is swallowed even when there is no current cell, so the grid's own copy, which
        // takes the displayed text, does not run.
        return true;
    }
    return QObject::eventFilter(watched, event);
}

// Must run before any navigation, sorting or export, since db() dereferences the pointer set here.
// It is meant for one call: a second would add the connections again and each signal would be
// handled twice.
void ResultsBrowser::bindDatabase(TDMdb& database)
{
    db_ = &database;
    DBGresults_->setModel(&db_->DSGeneral);
    PgQuery& query = db_->QGeneral;
    query.keepResponsive = [this] { ProcessMessages(); };
    // The grid shows the current row and follows every move; a row chosen in the grid moves the query.
    connect(&query, &PgQuery::currentMoved, this, [this](int position) {
        if (db_->QGeneral.isEmpty())
            return;
        // The column is kept, so stepping through the rows does not throw the user back to the
        // first cell. Column 0 serves when nothing is current yet.
        const QModelIndex current = DBGresults_->currentIndex();
        const int column = current.isValid() ? current.column() : 0;
        DBGresults_->setCurrentIndex(db_->DSGeneral.index(position, column));
    });
    // The selection model exists only after setModel above. This and the previous connection feed
    // each other, but the circle ends at the grid: setting the row that is already current emits
    // no currentRowChanged.
    connect(DBGresults_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid())
                    db_->QGeneral.moveTo(current.row());
            });
    connect(&db_->DSGeneral, &QAbstractItemModel::modelReset, this, [this] {
        const PgQuery& shown = db_->QGeneral;
        QHeaderView* header = DBGresults_->horizontalHeader();
        header->setSortIndicatorShown(shown.orderColumn() >= 0);
        header->setSortIndicator(shown.orderColumn(), Qt::AscendingOrder);
        // Rows are recognised by address, so a sort that resets the model over the same store
        // leaves widths the user has changed. A null address does not count as a match.
        if (shown.rows() == sizedRows_ && sizedRows_)
            return;
        sizedRows_ = shown.rows();
        // Columns start as wide as the fields' display widths.
        const int charWidth = DBGresults_->fontMetrics().horizontalAdvance(QLatin1Char('0'));
        // A field with a display width of 10 gets 10 * 8 + 8 = 88 pixels when a digit is 8 wide.
        for (int field = 0; field < db_->QGeneral.fieldCount(); ++field)
            DBGresults_->setColumnWidth(field, db_->QGeneral.displayWidth(field) * charWidth + 8);
    });
}

namespace {
void ShowResultPage(QTabWidget* pages)
{
    if (pages->currentIndex() != 0)
        pages->setCurrentIndex(0);
}
} // namespace

void ResultsBrowser::sbtnFirstClick()
{
    // An empty result returns before the page is switched, so the user stays where they are. The
    // other three navigation buttons do the same.
    PgQuery& query = db().QGeneral;
    if (query.isEmpty())
        return;
    ShowResultPage(PageControl1_);
    query.first();
    ProcessMessages();
}

void ResultsBrowser::sbtnLastClick()
{
    PgQuery& query = db().QGeneral;
    if (query.isEmpty())
        return;
    ShowResultPage(PageControl1_);
    query.last();
    ProcessMessages();
}

void ResultsBrowser::sbtnNextClick()
{
    PgQuery& query = db().QGeneral;
    if (query.isEmpty())
        return;
    ShowResultPage(PageControl1_);
    if (query.eof())
        interaction_.message(QStringLiteral("Last rec!"));
    else
        query.next();
}

void ResultsBrowser::sbtnPreviousClick()
{
    PgQuery& query = db().QGeneral;
    if (query.isEmpty())
        return;
    ShowResultPage(PageControl1_);
    if (query.bof())
        interaction_.message(QStringLiteral("First rec!"));
    else
        query.prior();
}

void ResultsBrowser::DBGresultsTitleClick(int column)
{
    PgQuery& query = db().QGeneral;
    // By the clicked column's place: two columns may share a name ("select a.id, b.id").
    if (!query.isEmpty() && !query.sorting() && !query.streaming()) {
        SetWaitCursor();
        // The guard above ignores a click while the query reports that it is sorting or streaming,
        // which matters because event processing can deliver a click in the middle of other work.
        query.setOrderColumn(column);
        RestoreCursor();
    }
    ProcessMessages();
}

void ResultsBrowser::sbtnExportClick()
{
    if (!ConnectedOrSay(db().DBConnection, interaction_))
        return;
    PgQuery& query = db().QGeneral;
    if (query.isEmpty()) {
        interaction_.message(QStringLiteral("Nothing to export."));
        return;
    }
    // Each way out from here has to call enableControls: the cancelled dialog, the failure and the
    // success. The query is also moved to its first row before the dialog opens, so even a
    // cancelled export loses the user's place.
    query.disableControls();
    query.first();

    FileDialogRequest request;
    request.confirmOverwrite = true;
    const QString fileName = interaction_.saveFileName(request);
    if (fileName.isEmpty()) {
        query.enableControls();
        return;
    }
    SetWaitCursor();
    ProcessMessages();
    try {
        // The old file stays until the whole export is written: a full disk must not leave a file
        // cut mid-row in its place.
        ReplacingFile file(fileName);
        // The reason open() gives: a pipe nobody reads fails before the device has one to tell.
        if (const Outcome<> opened = file.open(); !opened)
            throw std::runtime_error(opened.failure().text.toStdString());
        CsvWriter writer(file.device());
        const RowStore& rows = *query.rows();
        writer.writeHeader(rows);
        // Rows are looked up through rowAt instead of by their number in the store, so the file
        // follows the query's current order.
        for (int position = 0; position < query.recordCount(); ++position)
            writer.writeRow(rows, query.rowAt(position));
        writer.finish();
        // The writer is finished before the commit, so the complete text is what takes the old
        // file's place. A failed commit is thrown to share the clean-up of a failed write.
        if (!file.commit())
            throw std::runtime_error(file.device().errorString().toStdString());
    } catch (const std::exception& error) {
        RestoreCursor();
        ProcessMessages();
        interaction_.message(ErrorText(error));
        query.first();
        query.enableControls();
        ProcessMessages();
        return;
    }
    query.first();
    query.enableControls();
    ProcessMessages();
    RestoreCursor();
    ProcessMessages();
    interaction_.message(SuccessMessage());
}
