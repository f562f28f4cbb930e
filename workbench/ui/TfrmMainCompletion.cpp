// The main window's side of completion: keywords and the names of the last tree refresh, with the
// columns of every table fetched afresh for each rebuild, all tables in one exchange.
#include "app/ui/UMain.h"

#include "app/ui/SqlEditor.h"
#include "db/UDMdb.h"
#include "workbench/CompletionList.h"
#include "workbench/ui/CompletionPopup.h"

void TfrmMain::FormCreate()
{
    SQLCompletion = new CompletionPopup(
        *MemoSQL,
        [this](const QString& word, QStringList& entries) {
            std::vector<QStringList> columns;
            bool fetched = false;
            auto columnsOf = [&](int table) {
                if (!fetched) {
                    columns = DMdb().DBConnection.columnNamesOfEach(lstTables.items());
                    fetched = true;
                }
                return columns[table];
            };
            FillCompletionList(word, lstTables.items(), columnsOf, lstFunctions.items(), lstViews.items(),
                               lstTypes.items(), entries);
        },
        this);
}

void TfrmMain::showCompletion()
{
    SQLCompletion->open();
}
