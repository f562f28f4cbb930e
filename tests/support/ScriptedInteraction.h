#pragma once

#include "common/Interaction.h"

#include <QList>
#include <QStringList>
#include <deque>
#include <functional>

// The tests' stand-in for the user: answers every box and dialog from a script and records every
// text shown, exactly as the user would have read it.
class ScriptedInteraction final : public Interaction {
public:
    struct Shown {
        QString kind; // "message", "confirm", "okCancel", "open", "save", "folder", "input", "terminal"
        QString text;
        bool waitCursor = false; // the wait cursor was still on while the box was up
    };

    void message(const QString& text) override;
    bool confirm(const QString& text) override;
    bool okCancel(const QString& text) override;
    QString openFileName(const FileDialogRequest& request) override;
    QString saveFileName(const FileDialogRequest& request) override;
    QString folderName(const QString& title) override;
    std::optional<QString> inputText(const QString& title, const QString& prompt,
                                     const QString& value) override;
    int runModal(QDialog& dialog) override;
    void setClipboardText(const QString& text) override { clipboard = text; }
    QString clipboardText() override { return clipboard; }
    bool openUrl(const QString& url) override;
    // Runs the script without a window (it must need no answer) and records the window's title.
    ScriptRun runInTerminal(const QString& workingFolder, const QString& scriptName, const QString& title,
                            bool needsTerminal, const QProcessEnvironment& environment) override;

    // The texts of the plain message boxes shown so far, in order.
    QStringList messages() const;
    void clear()
    {
        shown.clear();
        fileRequests.clear();
        openedUrls.clear();
    }

    QList<Shown> shown;
    QList<FileDialogRequest> fileRequests;
    std::deque<bool> confirmAnswers;  // empty: Yes
    std::deque<bool> okCancelAnswers; // empty: OK
    std::deque<QString> fileAnswers;  // empty: cancelled
    std::deque<QString> folderAnswers;
    std::deque<std::optional<QString>> inputAnswers;
    std::function<int(QDialog&)> onModal;          // drives a modal window; unset: it is rejected
    std::function<bool()> waitCursorProbe;         // set by window tests
    std::function<void(const QString&)> onMessage; // runs while a message box is "up"
    std::function<ScriptRun(const QString& folder, const QString& script)> onTerminal; // unset: run hidden
    QString clipboard;
    QStringList openedUrls;
    bool acceptUrls = true;

private:
    void record(const QString& kind, const QString& text);
};
