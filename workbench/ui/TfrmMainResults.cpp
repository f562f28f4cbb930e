// The main window's side of walking, sorting and exporting the result rows.
#include "app/ui/UMain.h"

#include "app/Interaction.h"
#include "db/DbError.h"
#include "db/UDMdb.h"
#include "workbench/CsvWriter.h"

#include <QFile>
#include <QTabWidget>

namespace {
void ShowResultPage(QTabWidget* pages)
{
    if (pages->currentIndex() != 0)
        pages->setCurrentIndex(0);
}
} // namespace

void TfrmMain::sbtnFirstClick()
{
    // The query is tested before the page is changed, so with no rows the button does nothing at
    // all. The other navigation buttons keep the same order.
    PgQuery& query = DMdb().QGeneral;
    if (query.isEmpty())
        return;
    ShowResultPage(PageControl1);
    query.first();
    processMessages();
}

void TfrmMain::sbtnLastClick()
{
    PgQuery& query = DMdb().QGeneral;
    if (query.isEmpty())
        return;
    ShowResultPage(PageControl1);
    query.last();
    processMessages();
}

void TfrmMain::sbtnNextClick()
{
    PgQuery& query = DMdb().QGeneral;
    if (query.isEmpty())
        return;
    ShowResultPage(PageControl1);
    // At the end of the rows a message takes the place of the move, so the current row stays as it
    // was.
    if (query.eof())
        ui().message(QStringLiteral("Last rec!"));
    else
        query.next();
}

void TfrmMain::sbtnPreviousClick()
{
    PgQuery& query = DMdb().QGeneral;
    if (query.isEmpty())
        return;
    ShowResultPage(PageControl1);
    if (query.bof())
        ui().message(QStringLiteral("First rec!"));
    else
        query.prior();
}

void TfrmMain::DBGresultsTitleClick(int column)
{
    PgQuery& query = DMdb().QGeneral;
    // By the clicked column's place: two columns may share a name ("select a.id, b.id").
    if (!query.isEmpty() && !query.sorting()) {
        setWaitCursor();
        // Sorting is started only when there are rows and no other sort is running; otherwise the
        // click just lets pending events through.
        query.setOrderColumn(column);
        restoreCursor();
    }
    processMessages();
}

void TfrmMain::sbtnExportClick()
{
    if (!DMdb().DBConnection.connected()) {
        ui().message(QStringLiteral("There is no connection..."));
        return;
    }
    PgQuery& query = DMdb().QGeneral;
    if (query.isEmpty()) {
        ui().message(QStringLiteral("Nothing to export."));
        return;
    }
    // Controls stay disabled while the rows are written, and each later return must enable them
    // again. The query goes to its first row here, before the dialog, and stays there if the user
    // cancels.
    query.disableControls();
    query.first();

    FileDialogRequest request;
    request.confirmOverwrite = true;
    const QString fileName = ui().saveFileName(request);
    if (fileName.isEmpty()) {
        query.enableControls();
        return;
    }
    setWaitCursor();
    processMessages();
    try {
        QFile file(fileName);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw std::runtime_error(file.errorString().toStdString());
        CsvWriter writer(file);
        // The result still belongs to the query; it is only read here and not cleared.
        const PGresult* result = query.result();
        writer.writeHeader(result);
        // The position counts rows in the query's order and rowAt turns it into a row number of
        // the result, so a sorted grid is exported as sorted.
        for (int position = 0; position < query.recordCount(); ++position)
            writer.writeRow(result, query.rowAt(position));
        writer.finish();
        // Closing writes out what QFile still buffers, so an error such as a full disk may first
        // appear here. That is why the error is tested after the close and not before it.
        file.close();
        if (file.error() != QFileDevice::NoError)
            throw std::runtime_error(file.errorString().toStdString());
    } catch (const std::exception& error) {
        restoreCursor();
        processMessages();
        ui().message(ErrorText(error));
        query.first();
        query.enableControls();
        processMessages();
        return;
    }
    // The same restoring steps as in the handler above, so that success and failure both end on
    // the first row with the controls enabled and the normal cursor.
    query.first();
    query.enableControls();
    processMessages();
    restoreCursor();
    processMessages();
    ui().message(QStringLiteral("Success!"));
}
