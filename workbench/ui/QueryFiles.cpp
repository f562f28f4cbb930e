// Query files, the clipboard and the Pascal code page.
#include "workbench/ui/QueryFiles.h"

#include "common/Interaction.h"
#include "common/ui/Busy.h"
#include "common/ui/SqlEditor.h"
#include "workbench/PascalCode.h"
#include "workbench/QueryFile.h"
#include "workbench/StatementClassifier.h"
#include "workbench/ui/Workbench.h"

#include <QFileInfo>
#include <QLabel>
#include <QTabWidget>

QueryFiles::QueryFiles(Workbench& workbench, const WorkbenchWidgets& widgets, Interaction& interaction,
                       QObject* parent)
    : QObject(parent), workbench_(workbench), w_(widgets), interaction_(interaction)
{
}

QueryFiles::~QueryFiles() = default;

void QueryFiles::sbtnClearQueryClick()
{
    workbench_.ClearWorkspace();
    ProcessMessages();
}

void QueryFiles::sbtnSaveQueryClick()
{
    // One copy of the editor's text for the check and the save: for a large text each copy is costly,
    // and the modal dialog between them leaves the text as it was.
    const QStringList lines = w_.MemoSQL->lines();
    if (!HasEnoughToSave(lines)) {
        interaction_.message(QStringLiteral("There is nothing to save."));
        return;
    }
    FileDialogRequest request;
    request.title = QStringLiteral("Save sql");
    request.filter = SqlFileFilter();
    const QString fileName = interaction_.saveFileName(request);
    if (fileName.isEmpty())
        return;
    if (const Outcome<> saved = SaveQueryFile(fileName, lines); !saved) {
        interaction_.message(saved.failure().text);
        return;
    }
    interaction_.message(SuccessMessage());
}

void QueryFiles::sbtnOpenQueryClick()
{
    w_.lblRecords->clear();
    FileDialogRequest request;
    request.filter = SqlFileFilter();
    request.directory = openQueryFolder_;
    request.fileName = openQueryFile_;
    const QString fileName = interaction_.openFileName(request);
    if (fileName.isEmpty()) {
        ProcessMessages();
        return;
    }
    openQueryFolder_ = QFileInfo(fileName).absolutePath();
    openQueryFile_ = QFileInfo(fileName).fileName();
    // A large file takes seconds: the window repaints meanwhile, but no other command may start while
    // the editor's text is half replaced.
    SetWaitCursor();
    QueryFileReader reader;
    Outcome<> loaded = reader.open(fileName, LetWindowRepaint);
    if (loaded) {
        w_.MemoSQL->takeText(
            reader.textSize(), [&] { return reader.nextPiece(); }, LetWindowRepaint);
        loaded = reader.piecesRead();
        // Part of a file, or a file that changed under the reading, is not what the user chose to run.
        if (!loaded)
            w_.MemoSQL->setLines({});
    }
    RestoreCursor();
    if (!loaded) {
        interaction_.message(loaded.failure().text);
        return;
    }
    ProcessMessages();
}

void QueryFiles::mnuCopySQLClick()
{
    interaction_.setClipboardText(QString());
    interaction_.setClipboardText(EditorText(w_.MemoSQL->lines()));
}

void QueryFiles::mnuGetPasClick()
{
    w_.MemoPas->replaceText(QString());
    const std::optional<QString> code = PascalCodeFor(w_.MemoSQL->lines());
    if (!code) {
        interaction_.message(QStringLiteral("SQL text missing."));
        w_.PageControl1->setCurrentIndex(0);
        w_.MemoSQL->setFocus();
        return;
    }
    w_.MemoPas->replaceText(*code);
    w_.PageControl1->setCurrentIndex(2);
    ProcessMessages();
}
