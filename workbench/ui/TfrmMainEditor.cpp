// The main window's side of query files, the clipboard and the Pascal code page.
#include "app/ui/UMain.h"

#include "app/Interaction.h"
#include "app/ui/SqlEditor.h"
#include "workbench/PascalCode.h"
#include "workbench/QueryFile.h"
#include "workbench/StatementClassifier.h"

#include <QFileInfo>
#include <QLabel>
#include <QTabWidget>

void TfrmMain::sbtnClearQueryClick()
{
    ClearWorkspace();
    processMessages();
}

void TfrmMain::sbtnSaveQueryClick()
{
    if (!HasEnoughToSave(MemoSQL->lines())) {
        ui().message(QStringLiteral("There is nothing to save."));
        return;
    }
    FileDialogRequest request;
    request.title = QStringLiteral("Save sql");
    request.filter = QStringLiteral("sql|*.sql; *.SQL");
    const QString fileName = ui().saveFileName(request);
    if (fileName.isEmpty())
        return;
    // An empty string means the file was saved; any other text is the reason shown to the user.
    const QString failure = SaveQueryFile(fileName, MemoSQL->lines());
    if (!failure.isEmpty()) {
        ui().message(failure);
        return;
    }
    ui().message(QStringLiteral("Success!"));
}

void TfrmMain::sbtnOpenQueryClick()
{
    lblRecords->clear();
    FileDialogRequest request;
    request.filter = QStringLiteral("sql|*.sql; *.SQL");
    request.directory = openQueryFolder;
    request.fileName = openQueryFile;
    const QString fileName = ui().openFileName(request);
    if (fileName.isEmpty()) {
        processMessages();
        return;
    }
    // The choice is remembered before the file is read, so after a failed load the dialog opens
    // again at the same folder and file.
    openQueryFolder = QFileInfo(fileName).absolutePath();
    openQueryFile = QFileInfo(fileName).fileName();
    const LoadedQuery loaded = LoadQueryFile(fileName);
    // The editor is not touched until the load has succeeded, so a file that cannot be read leaves
    // the present query in place.
    if (!loaded.ok) {
        ui().message(loaded.error);
        return;
    }
    MemoSQL->setLines(loaded.lines);
    processMessages();
}

void TfrmMain::mnuCopySQLClick()
{
    ui().setClipboardText(QString());
    ui().setClipboardText(EditorText(MemoSQL->lines()));
}

void TfrmMain::mnuGetPasClick()
{
    // Cleared before the check, so that code made from an earlier query does not stay on the page
    // when there is no SQL to convert.
    MemoPas->replaceText(QString());
    const std::optional<QString> code = PascalCodeFor(MemoSQL->lines());
    if (!code) {
        ui().message(QStringLiteral("SQL text missing."));
        // Without SQL the user is taken to page 0 with the focus in the SQL editor; with it, the
        // new code is shown on page 2.
        PageControl1->setCurrentIndex(0);
        MemoSQL->setFocus();
        return;
    }
    MemoPas->replaceText(*code);
    PageControl1->setCurrentIndex(2);
    processMessages();
}
