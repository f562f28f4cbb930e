/*
 * Puts the program's questions and requests to the user and the desktop through Qt. The boxes and
 * dialogs built here take parent_ as their parent and run their own event loop until answered, so
 * the caller gets the answer as a plain return value. Both file dialogs pass their request through
 * Configure, which turns its filter into Qt's form. A cancelled dialog gives an empty string, or
 * no value from inputText.
 */
#include "common/ui/QtInteraction.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QUrl>

namespace {

// "display|pattern; pattern" becomes Qt's "display (pattern pattern)".
QString QtFilter(const QString& filter)
{
    const qsizetype bar = filter.indexOf(QLatin1Char('|'));
    // Without a bar the text is taken to be in Qt's form already.
    if (bar < 0)
        return filter;
    QString patterns = filter.mid(bar + 1);
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    // simplified() joins the doubled spaces left by "; ": "Scripts|*.sql; *.txt" becomes "Scripts
    // (*.sql *.txt)".
    return filter.left(bar) + QLatin1String(" (") + patterns.simplified() + QLatin1Char(')');
}

void Configure(QFileDialog& dialog, const FileDialogRequest& request)
{
    // An empty field of the request leaves the dialog's own default in place.
    if (!request.filter.isEmpty())
        dialog.setNameFilter(QtFilter(request.filter));
    if (!request.defaultSuffix.isEmpty())
        dialog.setDefaultSuffix(request.defaultSuffix);
    // The folder comes before the name, so that a bare file name is selected in that folder.
    if (!request.directory.isEmpty())
        dialog.setDirectory(request.directory);
    if (!request.fileName.isEmpty())
        dialog.selectFile(request.fileName);
    dialog.setViewMode(QFileDialog::Detail);
}

} // namespace

void QtInteraction::message(const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationDisplayName(), text, QMessageBox::Ok,
                    parent_);
    box.exec();
}

bool QtInteraction::confirm(const QString& text)
{
    QMessageBox box(QMessageBox::Question, QApplication::applicationDisplayName(), text,
                    QMessageBox::Yes | QMessageBox::No, parent_);
    // Escape and the close box count as No.
    return box.exec() == QMessageBox::Yes;
}

bool QtInteraction::okCancel(const QString& text)
{
    QMessageBox box(QMessageBox::Critical, QApplication::applicationDisplayName(), text,
                    QMessageBox::Ok | QMessageBox::Cancel, parent_);
    return box.exec() == QMessageBox::Ok;
}

QString QtInteraction::openFileName(const FileDialogRequest& request)
{
    QFileDialog dialog(parent_,
                       request.title.isEmpty() ? QStringLiteral("Open existing file") : request.title);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    Configure(dialog, request);
    // The list is tested too, because first() must not be called on an empty one.
    return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
               ? dialog.selectedFiles().first()
               : QString();
}

QString QtInteraction::saveFileName(const FileDialogRequest& request)
{
    QFileDialog dialog(parent_, request.title.isEmpty() ? QStringLiteral("Save file as") : request.title);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Qt's option is the negative one, hence the inversion.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.confirmOverwrite);
    Configure(dialog, request);
    return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
               ? dialog.selectedFiles().first()
               : QString();
}

QString QtInteraction::folderName(const QString& title)
{
    return QFileDialog::getExistingDirectory(parent_, title);
}

std::optional<QString> QtInteraction::inputText(const QString& title, const QString& prompt,
                                                const QString& value)
{
    bool ok = false;
    // Only ok tells a cancel from an empty text that was accepted, which comes back as a value.
    const QString text = QInputDialog::getText(parent_, title, prompt, QLineEdit::Normal, value, &ok);
    return ok ? std::optional<QString>(text) : std::nullopt;
}

int QtInteraction::runModal(QDialog& dialog)
{
    return dialog.exec();
}

void QtInteraction::setClipboardText(const QString& text)
{
    QApplication::clipboard()->setText(text);
}

QString QtInteraction::clipboardText()
{
    return QApplication::clipboard()->text();
}

bool QtInteraction::openUrl(const QString& url)
{
    // True means that the desktop took the request, not that the page opened.
    return QDesktopServices::openUrl(QUrl(url));
}

ScriptRun QtInteraction::runInTerminal(const QString& workingFolder, const QString& scriptName,
                                       const QString& title, bool needsTerminal,
                                       const QProcessEnvironment& environment)
{
    // The hidden run is tried only if this start failed, the script can do without a terminal and
    // none is found on PATH; if one is found, the failed run is returned as it is.
    ScriptRun run = RunScriptInTerminal(workingFolder, scriptName, title, environment);
#ifndef Q_OS_WIN
    // A backup or a restore needs no window to run: without a terminal it runs hidden.
    if (!run.started && !needsTerminal &&
        !FindTerminal(qEnvironmentVariable("PATH").split(u':', Qt::SkipEmptyParts)))
        run = RunScriptHidden(workingFolder, scriptName, environment);
#else
    Q_UNUSED(needsTerminal);
#endif
    return run;
}
