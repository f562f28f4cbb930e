/*
 * Fetches the plan of a statement from the editor and opens a window for it. Both menu commands go
 * through explain, which takes the connection's talk, picks the text, has the plan fetched as JSON
 * and hands the parsed plan to the window, along with a function that fetches the text form later.
 * Errors from the database go to the messages page instead. bindDatabase must be called before
 * either command, because explain uses the database pointer at once.
 */
#include "workbench/ui/PlanCommands.h"

#include "common/Interaction.h"
#include "common/ui/Busy.h"
#include "common/ui/SqlEditor.h"
#include "db/DbError.h"
#include "db/UDMdb.h"
#include "workbench/QueryPlan.h"
#include "workbench/StatementSplitter.h"
#include "workbench/ui/PlanWindow.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <Qsci/qsciscintilla.h>

namespace {
const QString kNoConnection = QStringLiteral("There is no connection...");
const QString kMetaCommand = QStringLiteral("psql meta-commands such as \\dt are not SQL and are not sent.");
} // namespace

PlanCommands::PlanCommands(Workbench& workbench, const WorkbenchWidgets& widgets, Interaction& interaction,
                           QWidget* windowParent, QObject* parent)
    : QObject(parent), workbench_(workbench), w_(widgets), interaction_(interaction), windowParent_(windowParent)
{
}

PlanCommands::~PlanCommands() = default;

void PlanCommands::mnuExplainClick()
{
    explain(PlanRun::Estimate);
}

void PlanCommands::mnuExplainAnalyzeClick()
{
    explain(PlanRun::Analyse);
}

QList<PlanWindow*> PlanCommands::windows() const
{
    QList<PlanWindow*> open;
    // A QPointer turns null when its window is destroyed, so closed windows drop out here.
    for (const QPointer<PlanWindow>& window : windows_)
        if (window)
            open.append(window);
    return open;
}

PlanCommands::Subject PlanCommands::subject() const
{
    SqlEditor* editor = w_.MemoSQL;
    if (editor->hasSelectedText())
        return {editor->selectedText(), false};
    // Scintilla counts the caret in bytes of the text's UTF-8.
    const QByteArray text = editor->text().toUtf8();
    const auto caret = qsizetype(editor->SendScintilla(QsciScintilla::SCI_GETCURRENTPOS));
    // With standard_conforming_strings off, PostgreSQL reads a backslash in a plain quoted string
    // as an escape, which can change where the string and so the statement ends. Hence the
    // splitter is told the negated setting.
    const ScriptLexing lexing{!db_->DBConnection.standardConformingStrings()};
    const std::optional<ScriptPiece> piece = PieceAtCaret(std::string_view(text.constData(), text.size()), caret, lexing);
    // Without a piece at the caret the whole text is taken; if that is blank, explain reports
    // missing SQL.
    if (!piece)
        return {QString::fromUtf8(text), false};
    return {QString::fromUtf8(text.mid(piece->start, piece->end - piece->start)),
            piece->kind == ScriptPiece::Kind::MetaCommand};
}

void PlanCommands::explain(PlanRun run)
{
    // Held until this method returns, through the fetch and the opening of the window. It is false
    // when no talk could be begun, and the command then does nothing.
    const auto talk = db_->serverTalk.begin();
    if (!talk || running_ || workbench_.running())
        return;
    if (!db_->DBConnection.connected()) {
        interaction_.message(kNoConnection);
        return;
    }
    const auto [statement, metaCommand] = subject();
    if (metaCommand) {
        interaction_.message(kMetaCommand);
        return;
    }
    if (statement.trimmed().isEmpty()) {
        interaction_.message(QStringLiteral("Missing SQL text?"));
        return;
    }
    // Set before ProcessMessages, which can deliver another click on the menu; that second call
    // then returns at its first test.
    running_ = true;
    SetWaitCursor();
    w_.lblRecords->setText(QStringLiteral(" Please wait ..."));
    w_.MemoMsg->clear();
    ProcessMessages();

    PgConnection& connection = db_->DBConnection;
    std::shared_ptr<const QueryPlan> plan;
    try {
        plan = std::make_shared<const QueryPlan>(
            QueryPlan::fromJson(FetchPlan(connection, statement, run, PlanFormat::Json).toUtf8()));
    } catch (const DbError& error) {
        running_ = false;
        w_.lblRecords->setText(QStringLiteral(" Error..."));
        QString text = error.message();
        // An Explain analyze may have done something before it failed; it was taken back all the same.
        // Without the connection there is nothing left to take back: the message says what was lost.
        if (run == PlanRun::Analyse && connection.connected())
            text += QLatin1Char('\n') + PlanUndoneNote();
        workbench_.showInMessages(text);
        w_.PageControl1->setCurrentIndex(1);
        RestoreCursor();
        ProcessMessages();
        return;
    }
    running_ = false;
    w_.lblRecords->clear();
    workbench_.showInMessages(PlanUndoneNote());
    w_.PageControl1->setCurrentIndex(1);
    RestoreCursor();

    // The window may call this long after explain has returned, so the statement and the mode are
    // captured by value. The database is captured as a pointer and must outlive the window.
    TDMdb* db = db_;
    auto fetchText = [db, statement, run] {
        // The window stays open beside the main one, whose commands may be talking to the server.
        const auto talk = db->serverTalk.begin();
        if (!talk)
            throw DbError(QStringLiteral("Another statement is still running on this connection."));
        if (!db->DBConnection.connected())
            throw DbError(kNoConnection);
        return FetchPlan(db->DBConnection, statement, run, PlanFormat::Text);
    };
    auto* window = new PlanWindow(plan, PlanTitle(statement), fetchText, interaction_, windowParent_);
    // Entries of closed windows are dropped before the new one is added, so the list does not grow
    // with each plan and the newest stays last.
    windows_.removeAll(nullptr);
    windows_.append(window);
    window->show();
    window->raise();
    ProcessMessages();
}
