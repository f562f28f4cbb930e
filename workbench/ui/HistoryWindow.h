#pragma once

#include "workbench/QueryHistory.h"

#include <QAbstractTableModel>
#include <QTimer>
#include <QWidget>

class EditorKeeper;
class Interaction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableView;
class QTreeWidget;
class WorkbenchPort;

// The entries of one search, newest first, a page at a time as the list scrolls.
class HistoryModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Time, Database, Duration, Outcome, Fate, Statement, ColumnCount };
    static constexpr int kPage = 200;

    explicit HistoryModel(QueryHistory& history, QObject* parent = nullptr);
    void search(const QString& words);
    const HistoryEntry& entry(int row) const { return entries_[row]; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

private:
    QueryHistory& history_;
    QString words_;
    QList<HistoryEntry> entries_;
    bool more_ = false;
};

// "Query history": the statements run, searched by their words, and the editor texts of the last
// sessions. Enter puts the selected text into the editor (the old text one Undo away), Ctrl+Enter
// inserts it at the caret, Delete removes the selected entries.
class HistoryWindow final : public QWidget {
    Q_OBJECT
public:
    HistoryWindow(QueryHistory& history, EditorKeeper& keeper, WorkbenchPort& workbench, Interaction& interaction,
                  QWidget* parent);

    void showWindow();
    void putIntoEditor();
    void insertAtCaret();
    void deleteSelected();
    void clearHistory();
    void setKeeping(bool on);

    QLineEdit* searchField() const { return search_; }
    QTableView* list() const { return list_; }
    QPlainTextEdit* textPane() const { return text_; }
    QLabel* problemLabel() const { return problem_; }
    QCheckBox* keepingBox() const { return keeping_; }
    QTabWidget* pages() const { return pages_; }
    QTreeWidget* keptTexts() const { return kept_; }
    HistoryModel& model() const { return *model_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void themeProblemLine();
    void reload();
    void reloadKept();
    void showSelected();
    QString selectedText(bool& any) const;
    void showProblem(const QString& problem);

    QueryHistory& history_;
    EditorKeeper& keeper_;
    WorkbenchPort& workbench_;
    Interaction& interaction_;
    HistoryModel* model_;
    QTabWidget* pages_;
    QLineEdit* search_;
    QTableView* list_;
    QTreeWidget* kept_;
    QPlainTextEdit* text_;
    QLabel* problem_;
    QCheckBox* keeping_;
    QPushButton *put_, *insert_, *delete_, *clear_;
    QTimer searchDelay_;
};
