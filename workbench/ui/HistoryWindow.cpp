/*
 * Shows the query history on two pages: statements found by a search, and editor texts read back
 * from journal files. Typing in the search field or a change of the history leads to reload, which
 * has the model search afresh and then finds the current entry again; further pages come as the
 * view scrolls. The selected text is read in one place, selectedText, and goes from there to the
 * text pane or through the workbench port into the editor. The history, keeper, port and
 * interaction are held by reference and must outlive the window.
 */
#include "workbench/ui/HistoryWindow.h"

#include "common/Interaction.h"
#include "common/ui/AccessibleRole.h"
#include "common/ui/Contrast.h"
#include "workbench/WorkbenchPort.h"
#include "workbench/ui/EditorKeeper.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// The role under which column 0 of a kept text's row holds its file path; selectedText reads the
// file through it.
constexpr int kKeptPathRole = Qt::UserRole + 1;

// Trimming comes first, so leading blank lines do not yield an empty result: a blank line followed
// by "select  a," and "from t" gives "select a,", with inner runs of blanks reduced to one.
QString FirstLine(const QString& text)
{
    const QString trimmed = text.trimmed();
    const qsizetype end = trimmed.indexOf(QLatin1Char('\n'));
    return (end < 0 ? trimmed : trimmed.left(end)).simplified();
}
} // namespace

HistoryModel::HistoryModel(QueryHistory& history, QObject* parent) : QAbstractTableModel(parent), history_(history) {}

void HistoryModel::search(const QString& words)
{
    // A reset makes the views drop their current row and selection, which is why reload notes the
    // current entry before it calls this.
    beginResetModel();
    words_ = words;
    entries_ = history_.search(words_, kPage);
    // A full page is the only sign that more may follow: 200 entries keep fetching on, 137 end it.
    // When exactly 200 match, one more fetch comes back empty and clears the flag.
    more_ = entries_.size() == kPage;
    endResetModel();
}

int HistoryModel::rowCount(const QModelIndex& parent) const
{
    // A table's cells have no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : int(entries_.size());
}

int HistoryModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant HistoryModel::data(const QModelIndex& index, int role) const
{
    // The tooltip repeats the cell's text, so that a cell cut off by a narrow column can still be
    // read.
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return {};
    const HistoryEntry& e = entries_[index.row()];
    switch (index.column()) {
    case Time:
        return QDateTime::fromMSecsSinceEpoch(e.startedMs).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case Database:
        // With a user this reads like "sales (app@db1)"; without one the database stands alone.
        return e.user.isEmpty() ? e.database : e.database + QStringLiteral(" (") + e.user + QLatin1Char('@') + e.server + QLatin1Char(')');
    case Duration:
        // A negative duration means that none is known yet, and the cell stays blank. 1234 ms
        // reads "1.234 s".
        return e.durationMs < 0 ? QString() : QStringLiteral("%1 s").arg(double(e.durationMs) / 1000.0, 0, 'f', 3);
    case Outcome:
        // A statement under way (of this instance or another running one) has no outcome yet.
        if (e.durationMs < 0 && e.outcome.isEmpty())
            return QStringLiteral("running");
        return e.failed ? QStringLiteral("failed: ") + e.outcome : e.outcome;
    case Fate:
        return FateText(e.fate);
    case Statement:
        return FirstLine(e.statement);
    }
    return {};
}

QVariant HistoryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    // Indexed by section, so the order must follow the Column enum; a new column needs its name
    // here at the same place.
    static const char* const names[] = {"Time", "Database", "Duration", "Outcome", "Fate", "Statement"};
    return section >= 0 && section < ColumnCount ? QString::fromLatin1(names[section]) : QVariant();
}

bool HistoryModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && more_;
}

void HistoryModel::fetchMore(const QModelIndex& parent)
{
    if (parent.isValid() || !more_ || entries_.isEmpty())
        return;
    // Goes on from the id of the last entry held, not from a row count, so statements added at the
    // top in the meantime do not shift the next page.
    const QList<HistoryEntry> next = history_.search(words_, kPage, entries_.last().id);
    more_ = next.size() == kPage;
    // Has to come before beginInsertRows: with 200 rows held and none new, the range would run
    // from 200 to 199. With 50 new ones it is 200 to 249.
    if (next.isEmpty())
        return;
    beginInsertRows({}, int(entries_.size()), int(entries_.size() + next.size() - 1));
    entries_.append(next);
    endInsertRows();
}

HistoryWindow::HistoryWindow(QueryHistory& history, EditorKeeper& keeper, WorkbenchPort& workbench,
                             Interaction& interaction, QWidget* parent)
    : QWidget(parent, Qt::Window), history_(history), keeper_(keeper), workbench_(workbench),
      interaction_(interaction)
{
    setObjectName(QStringLiteral("frmHistory"));
    setWindowTitle(QStringLiteral("Query history"));
    // A window of its own, announced as one (a plain widget is a "filler" to a screen reader).
    SetAccessibleRole(this, QAccessible::Window);
    resize(900, 560);
    auto* layout = new QVBoxLayout(this);

    problem_ = new QLabel(this);
    problem_->setObjectName(QStringLiteral("lblHistoryProblem"));
    problem_->setWordWrap(true);
    themeProblemLine();
    problem_->hide();
    layout->addWidget(problem_);

    pages_ = new QTabWidget(this);
    pages_->setObjectName(QStringLiteral("HistoryPages"));
    pages_->setAccessibleName(QStringLiteral("History pages"));
    layout->addWidget(pages_, 1);

    auto* statements = new QWidget;
    auto* statementsLayout = new QVBoxLayout(statements);
    auto* searchRow = new QHBoxLayout;
    auto* searchLabel = new QLabel(QStringLiteral("Search:"), statements);
    search_ = new QLineEdit(statements);
    search_->setObjectName(QStringLiteral("EditHistorySearch"));
    search_->setPlaceholderText(QStringLiteral("words of the statement"));
    search_->setAccessibleName(QStringLiteral("Search the history"));
    search_->setClearButtonEnabled(true);
    searchLabel->setBuddy(search_);
    searchRow->addWidget(searchLabel);
    searchRow->addWidget(search_, 1);
    statementsLayout->addLayout(searchRow);

    auto* splitter = new QSplitter(Qt::Vertical, statements);
    model_ = new HistoryModel(history_, this);
    list_ = new QTableView(splitter);
    list_->setObjectName(QStringLiteral("DBGhistory"));
    list_->setAccessibleName(QStringLiteral("Statements run"));
    // The model goes in before the widths below, which need its columns to exist, and before the
    // selection model is connected further down, because setModel installs a new selection model.
    list_->setModel(model_);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setWordWrap(false);
    list_->verticalHeader()->hide();
    // The statement column comes last and takes the width that is left, so it gets no width of its
    // own below.
    list_->horizontalHeader()->setStretchLastSection(true);
    list_->setColumnWidth(HistoryModel::Time, 140);
    list_->setColumnWidth(HistoryModel::Database, 160);
    list_->setColumnWidth(HistoryModel::Duration, 70);
    list_->setColumnWidth(HistoryModel::Outcome, 150);
    list_->setColumnWidth(HistoryModel::Fate, 80);
    text_ = new QPlainTextEdit(splitter);
    text_->setObjectName(QStringLiteral("MemoHistoryText"));
    text_->setAccessibleName(QStringLiteral("Whole text"));
    text_->setReadOnly(true);
    text_->setLineWrapMode(QPlainTextEdit::NoWrap);
    text_->setTabChangesFocus(true);
    splitter->setSizes({320, 140});
    statementsLayout->addWidget(splitter, 1);
    pages_->addTab(statements, QStringLiteral("Statements"));

    kept_ = new QTreeWidget;
    kept_->setObjectName(QStringLiteral("treeKeptTexts"));
    kept_->setAccessibleName(QStringLiteral("Editor texts of the last sessions"));
    kept_->setRootIsDecorated(false);
    kept_->setHeaderLabels({QStringLiteral("Written"), QStringLiteral("Lines"), QStringLiteral("Session")});
    kept_->setColumnWidth(0, 160);
    pages_->addTab(kept_, QStringLiteral("Editor texts"));

    auto* buttons = new QHBoxLayout;
    put_ = new QPushButton(QStringLiteral("Put into editor"), this);
    put_->setObjectName(QStringLiteral("btnPutIntoEditor"));
    put_->setToolTip(QStringLiteral("Replace the editor's text (Enter); Undo brings the old text back"));
    insert_ = new QPushButton(QStringLiteral("Insert at caret"), this);
    insert_->setObjectName(QStringLiteral("btnInsertAtCaret"));
    insert_->setToolTip(QStringLiteral("Insert into the editor at the caret (Ctrl+Enter)"));
    delete_ = new QPushButton(QStringLiteral("Delete"), this);
    delete_->setObjectName(QStringLiteral("btnDeleteEntries"));
    delete_->setToolTip(QStringLiteral("Delete the selected entries (Del)"));
    clear_ = new QPushButton(QStringLiteral("Clear history"), this);
    clear_->setObjectName(QStringLiteral("btnClearHistory"));
    keeping_ = new QCheckBox(QStringLiteral("Keep a history of statements"), this);
    keeping_->setObjectName(QStringLiteral("chkKeepHistory"));
    for (QPushButton* b : {put_, insert_, delete_, clear_}) {
        b->setAutoDefault(false);
        b->setAccessibleName(b->text());
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    buttons->addWidget(keeping_);
    layout->addLayout(buttons);

    searchDelay_.setSingleShot(true);
    searchDelay_.setInterval(120);
    connect(&searchDelay_, &QTimer::timeout, this, &HistoryWindow::reload);
    // Each change restarts the single-shot timer, so the search runs once typing has paused for
    // 120 ms, not at every key.
    connect(search_, &QLineEdit::textChanged, this, [this] { searchDelay_.start(); });
    connect(list_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &HistoryWindow::showSelected);
    connect(kept_, &QTreeWidget::currentItemChanged, this, &HistoryWindow::showSelected);
    connect(pages_, &QTabWidget::currentChanged, this, &HistoryWindow::showSelected);
    connect(list_, &QAbstractItemView::doubleClicked, this, &HistoryWindow::putIntoEditor);
    connect(kept_, &QTreeWidget::itemDoubleClicked, this, &HistoryWindow::putIntoEditor);
    connect(put_, &QPushButton::clicked, this, &HistoryWindow::putIntoEditor);
    connect(insert_, &QPushButton::clicked, this, &HistoryWindow::insertAtCaret);
    connect(delete_, &QPushButton::clicked, this, &HistoryWindow::deleteSelected);
    connect(clear_, &QPushButton::clicked, this, &HistoryWindow::clearHistory);
    connect(keeping_, &QCheckBox::toggled, this, &HistoryWindow::setKeeping);
    // A hidden window does not follow the history; showWindow reloads when it is opened again.
    connect(&history_, &QueryHistory::changed, this, [this] {
        if (isVisible())
            reload();
    });
    connect(&history_, &QueryHistory::troubled, this, &HistoryWindow::showProblem);
    // The filter sees the keys of these three before they do, so Enter and Delete can act on the
    // selected entry wherever among them the focus is.
    for (QWidget* w : {static_cast<QWidget*>(search_), static_cast<QWidget*>(list_), static_cast<QWidget*>(kept_)})
        w->installEventFilter(this);
}

void HistoryWindow::showWindow()
{
    // The box is only brought in line with the history here. Unblocked, a changed state would run
    // setKeeping as if the user had clicked.
    keeping_->blockSignals(true);
    keeping_->setChecked(history_.keeping());
    keeping_->blockSignals(false);
    reload();
    reloadKept();
    showProblem(history_.problem());
    show();
    raise();
    activateWindow();
    search_->setFocus(Qt::ShortcutFocusReason);
    // With the old words selected, typing starts a new search at once.
    search_->selectAll();
}

void HistoryWindow::themeProblemLine()
{
    problem_->setStyleSheet(
        QStringLiteral("color: %1;").arg(ThemedCssColour(QStringLiteral("maroon"), palette(), QPalette::Window)));
}

void HistoryWindow::changeEvent(QEvent* event)
{
    // The desktop may turn dark while the window is open; maroon does not read on a dark ground.
    if (event->type() == QEvent::PaletteChange)
        themeProblemLine();
    QWidget::changeEvent(event);
}

void HistoryWindow::showProblem(const QString& problem)
{
    problem_->setText(problem);
    problem_->setVisible(!problem.isEmpty());
}

void HistoryWindow::reload()
{
    // The current entry is remembered by id, because rows shift: a new statement at the top moves
    // row 0 to row 1. Id 0 stands for no current entry.
    const QModelIndex current = list_->currentIndex();
    const qint64 currentId = current.isValid() ? model_->entry(current.row()).id : 0;
    model_->search(search_->text());
    // Stays at the top row when the entry is gone or no longer matches. The search has loaded just
    // the first page, so an entry from a later page is not found either.
    int row = 0;
    for (int i = 0; i < model_->rowCount(); ++i)
        if (model_->entry(i).id == currentId) {
            row = i;
            break;
        }
    if (model_->rowCount() > 0)
        list_->setCurrentIndex(model_->index(row, 0));
    // Needed when the search finds nothing: no row becomes current then, and the pane would go on
    // showing the previous statement.
    showSelected();
}

void HistoryWindow::reloadKept()
{
    kept_->clear();
    for (const KeptText& text : EditorJournal::Kept(keeper_.folder(), keeper_.instance())) {
        // Each file is read whole to count its lines; one that can't be read gets no row.
        const std::optional<QByteArray> bytes = EditorJournal::Read(text.path);
        if (!bytes)
            continue;
        // The running session's own journal is told apart by its path, and that test comes before
        // the one for a normal end.
        const bool own = text.path == keeper_.journal().path();
        auto* item = new QTreeWidgetItem(
            kept_, {text.written.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                    QString::number(EditorJournal::LineCount(*bytes)),
                    own                  ? QStringLiteral("this session")
                    : text.endedNormally ? QStringLiteral("closed normally")
                                         : QStringLiteral("did not end normally")});
        item->setData(0, kKeptPathRole, text.path);
    }
    if (kept_->topLevelItemCount() > 0)
        kept_->setCurrentItem(kept_->topLevelItem(0));
}

// `any` tells an empty text from no text at all. Without it, putting into the editor with nothing
// selected would replace the editor's text with nothing.
QString HistoryWindow::selectedText(bool& any) const
{
    any = false;
    if (pages_->currentIndex() == 1) {
        const QTreeWidgetItem* item = kept_->currentItem();
        if (!item)
            return {};
        // Read from disk at each call, so a file that has gone since the list was built gives no
        // text and leaves `any` false.
        const std::optional<QByteArray> bytes = EditorJournal::Read(item->data(0, kKeptPathRole).toString());
        any = bytes.has_value();
        return bytes ? QString::fromUtf8(*bytes) : QString();
    }
    const QModelIndex current = list_->currentIndex();
    if (!current.isValid())
        return {};
    any = true;
    // The text is asked of the history by id, not taken from the entry the model holds.
    return history_.statementOf(model_->entry(current.row()).id);
}

void HistoryWindow::showSelected()
{
    bool any = false;
    const QString text = selectedText(any);
    text_->setPlainText(text);
}

void HistoryWindow::putIntoEditor()
{
    bool any = false;
    const QString text = selectedText(any);
    if (any)
        workbench_.replaceEditorText(text);
}

void HistoryWindow::insertAtCaret()
{
    bool any = false;
    const QString text = selectedText(any);
    if (any)
        workbench_.insertIntoEditor(text);
}

void HistoryWindow::deleteSelected()
{
    // Deleting applies to the statements page only; the kept editor texts are left alone.
    if (pages_->currentIndex() != 0)
        return;
    // The ids are collected before anything is removed, since a change of the history can reload
    // the list and make the row numbers stale.
    QList<qint64> ids;
    for (const QModelIndex& index : list_->selectionModel()->selectedRows())
        ids.append(model_->entry(index.row()).id);
    // A Ctrl+click can deselect the current row and leave it current; the deletion then takes that
    // row.
    if (ids.isEmpty() && list_->currentIndex().isValid())
        ids.append(model_->entry(list_->currentIndex().row()).id);
    if (ids.isEmpty())
        return;
    history_.remove(ids);
    // The order is remove, flush, reload, so the list is read anew only after the change has been
    // flushed.
    history_.flush();
    reload();
}

void HistoryWindow::clearHistory()
{
    if (!interaction_.confirm(QStringLiteral("Delete every statement of the history?")))
        return;
    history_.clear();
    history_.flush();
    reload();
}

void HistoryWindow::setKeeping(bool on)
{
    history_.setKeeping(on);
    keeping_->blockSignals(true);
    // The box shows what the history reports afterwards, not what was asked, so it springs back if
    // the setting did not take. The signals are blocked because setChecked would otherwise lead
    // back into this method.
    keeping_->setChecked(history_.keeping());
    keeping_->blockSignals(false);
}

bool HistoryWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // Tested before plain Enter, whose condition Ctrl+Enter would meet as well.
        // Ctrl+Shift+Enter also inserts, while Shift+Enter alone passes on to the widget.
        if (enter && key->modifiers().testFlag(Qt::ControlModifier)) {
            insertAtCaret();
            return true;
        }
        if (enter && !key->modifiers().testFlag(Qt::ShiftModifier)) {
            putIntoEditor();
            return true;
        }
        // Only in the list: in the search field the Delete key has to go on editing the words.
        if (key->key() == Qt::Key_Delete && watched == list_) {
            deleteSelected();
            return true;
        }
        // Down from the search field walks into the list.
        if (watched == search_ && (key->key() == Qt::Key_Down || key->key() == Qt::Key_Up)) {
            // The list handles the key while the focus stays in the search field, so typing can go
            // on. The event passes through this filter a second time with the list as `watched`,
            // matches nothing there and reaches the view.
            QCoreApplication::sendEvent(list_, event);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
