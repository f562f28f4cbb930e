/*
 * Implements the Interaction interface on Qt; the only state it adds is the window that its boxes
 * and dialogs belong to.
 */
#pragma once

#include "common/Interaction.h"

class QWidget;

// The real boxes, dialogs, clipboard and links, through Qt.
class QtInteraction final : public Interaction {
public:
    // Applies to boxes opened from now on. The window is not owned and its deletion goes unnoticed
    // here, so it has to outlive its use as parent.
    void setParentWindow(QWidget* window) { parent_ = window; }

    void message(const QString& text) override;
    bool confirm(const QString& text) override;
    bool okCancel(const QString& text) override;
    QString openFileName(const FileDialogRequest& request) override;
    QString saveFileName(const FileDialogRequest& request) override;
    QString folderName(const QString& title) override;
    // No value means cancelled.
    std::optional<QString> inputText(const QString& title, const QString& prompt,
                                     const QString& value) override;
    int runModal(QDialog& dialog) override;
    void setClipboardText(const QString& text) override;
    QString clipboardText() override;
    bool openUrl(const QString& url) override;
    ScriptRun runInTerminal(const QString& workingFolder, const QString& scriptName, const QString& title,
                            bool needsTerminal, const QProcessEnvironment& environment) override;

private:
    // While null, boxes and dialogs open as windows without a parent.
    QWidget* parent_ = nullptr;
};
