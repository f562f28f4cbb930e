#pragma once

#include "common/TerminalCommand.h"

#include <QString>
#include <optional>

class QDialog;

// What a file dialog is asked to show. An empty answer means the user cancelled.
struct FileDialogRequest {
    QString title;  // empty: the platform's own title
    QString filter; // "display|pattern; pattern", as the window describes it
    QString defaultSuffix;
    QString directory;
    QString fileName;
    bool confirmOverwrite = false;
};

// The file type every dialog for SQL text offers: query files, plain backups and restores.
inline QString SqlFileFilter()
{
    return QStringLiteral("sql|*.sql; *.SQL");
}

// The box that tells a save, an export or a test of the connection went well.
inline QString SuccessMessage()
{
    return QStringLiteral("Success!");
}

// Everything through which the program asks or tells the user something, or reaches the desktop:
// modal boxes, file and folder dialogs, modal windows, the clipboard, links and terminals. The
// window uses the Qt form; tests use a scripted form that answers and records every text shown.
class Interaction {
public:
    virtual ~Interaction() = default;

    // The plain message box: the text and OK.
    virtual void message(const QString& text) = 0;
    // The confirmation box: Yes (true) or No.
    virtual bool confirm(const QString& text) = 0;
    // OK (true) or Cancel; used by the general error display.
    virtual bool okCancel(const QString& text) = 0;

    virtual QString openFileName(const FileDialogRequest& request) = 0;
    virtual QString saveFileName(const FileDialogRequest& request) = 0;
    virtual QString folderName(const QString& title) = 0;
    virtual std::optional<QString> inputText(const QString& title, const QString& prompt,
                                             const QString& value) = 0;

    // Shows a window modally and returns its result code.
    virtual int runModal(QDialog& dialog) = 0;

    virtual void setClipboardText(const QString& text) = 0;
    virtual QString clipboardText() = 0;

    // Hands an address to the system's default handler; false when the system declined.
    virtual bool openUrl(const QString& url) = 0;

    // Runs a script of the working folder in a terminal window the user sees (where the tool shows its
    // progress and may ask for a password) and waits until the window has closed. `title` names the
    // window. Where no terminal window program exists and the script needs none, it runs without a
    // window. `environment` is added to the program's own for the script.
    virtual ScriptRun runInTerminal(const QString& workingFolder, const QString& scriptName,
                                    const QString& title, bool needsTerminal,
                                    const QProcessEnvironment& environment) = 0;
};
