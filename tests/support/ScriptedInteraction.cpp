/*
 * Plays the user for the tests: a box or dialog call is noted in one list, in the order of the
 * calls, and then answered from the front of a queue that the test filled beforehand. An empty
 * queue gives a fixed default, so a test queues just the answers that differ from it. Modal
 * windows and opened links bypass that list: the first go to a callback, the second into a list of
 * their own.
 */
#include "support/ScriptedInteraction.h"

// Each answer serves one question; once the queue has run dry, later questions get the fallback.
template <typename T> static T TakeFront(std::deque<T>& answers, T fallback)
{
    if (answers.empty())
        return fallback;
    T answer = std::move(answers.front());
    answers.pop_front();
    return answer;
}

void ScriptedInteraction::record(const QString& kind, const QString& text)
{
    // The cursor is probed at the moment of the call, before any answer or callback can change it;
    // without a probe it counts as off.
    shown.append({kind, text, waitCursorProbe ? waitCursorProbe() : false});
}

void ScriptedInteraction::message(const QString& text)
{
    // Recorded before the callback runs, so the callback already finds this text in messages().
    record(QStringLiteral("message"), text);
    if (onMessage)
        onMessage(text);
}

bool ScriptedInteraction::confirm(const QString& text)
{
    record(QStringLiteral("confirm"), text);
    return TakeFront(confirmAnswers, true);
}

bool ScriptedInteraction::okCancel(const QString& text)
{
    record(QStringLiteral("okCancel"), text);
    return TakeFront(okCancelAnswers, true);
}

QString ScriptedInteraction::openFileName(const FileDialogRequest& request)
{
    record(QStringLiteral("open"), request.title);
    // The whole request is kept for open and save alike, and both draw on the same answer queue,
    // so answers must be queued in the order the dialogs appear.
    fileRequests.append(request);
    return TakeFront(fileAnswers, QString());
}

QString ScriptedInteraction::saveFileName(const FileDialogRequest& request)
{
    record(QStringLiteral("save"), request.title);
    fileRequests.append(request);
    return TakeFront(fileAnswers, QString());
}

QString ScriptedInteraction::folderName(const QString& title)
{
    record(QStringLiteral("folder"), title);
    return TakeFront(folderAnswers, QString());
}

std::optional<QString> ScriptedInteraction::inputText(const QString& title, const QString& prompt,
                                                      const QString&)
{
    record(QStringLiteral("input"), title + QLatin1Char('\n') + prompt);
    if (inputAnswers.empty())
        return std::nullopt;
    // Two levels of optional: no entry and a queued nullopt both mean cancelled, while a queued
    // empty string is an OK with empty text.
    const bool given = inputAnswers.front().has_value();
    const QString text = given ? *inputAnswers.front() : QString();
    inputAnswers.pop_front();
    return given ? std::optional<QString>(text) : std::nullopt;
}

int ScriptedInteraction::runModal(QDialog& dialog)
{
    // 0 is QDialog::Rejected.
    return onModal ? onModal(dialog) : 0;
}

bool ScriptedInteraction::openUrl(const QString& url)
{
    openedUrls.append(url);
    return acceptUrls;
}

QStringList ScriptedInteraction::messages() const
{
    QStringList texts;
    for (const Shown& s : shown)
        if (s.kind == QLatin1String("message"))
            texts.append(s.text);
    return texts;
}

ScriptRun ScriptedInteraction::runInTerminal(const QString& workingFolder, const QString& scriptName,
                                             const QString& title, bool,
                                             const QProcessEnvironment& environment)
{
    record(QStringLiteral("terminal"), title);
    // A callback replaces the run completely and sees neither title nor environment; the
    // environment matters just for the hidden run.
    return onTerminal ? onTerminal(workingFolder, scriptName)
                      : RunScriptHidden(workingFolder, scriptName, environment);
}
