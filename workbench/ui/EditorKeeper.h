#pragma once

#include "workbench/EditorJournal.h"

#include <QFrame>
#include <QObject>
#include <QTimer>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class SqlEditor;
class WorkbenchPort;

// The bar above the editor that offers the text of a session that did not end normally.
class RecoveryBar final : public QFrame {
    Q_OBJECT
public:
    explicit RecoveryBar(QWidget* parent = nullptr);
    void offer(int lines);
    QLabel* label() const { return label_; }
    QPushButton* restoreButton() const { return restore_; }
    QPushButton* discardButton() const { return discard_; }

private:
    QLabel* label_;
    QPushButton *restore_, *discard_;
};

// Keeps the editor's text in the instance's journal: about a third of a second after a change (never
// later than that while typing goes on) and at every run. Only a copy of Scintilla's bytes is made on the
// window's thread; the journal writes it on its own. At start it offers the text of an instance that
// ended without closing its window.
class EditorKeeper final : public QObject {
    Q_OBJECT
public:
    static constexpr int kDelayMs = 300;

    EditorKeeper(SqlEditor* editor, RecoveryBar* bar, QPlainTextEdit* messages, WorkbenchPort& workbench,
                 const RunningInstance& instance, QObject* parent = nullptr);

    // Shows the bar when a kept text waits for the user; the editor stays empty.
    void offerRecovery();
    // Removes the kept texts beyond the newest ones (EditorJournal::Prune); the window does it once it
    // is painted, since nothing it shows depends on it.
    void pruneKept();
    // Writes the text as it is now (a run is about to start).
    void keepNow();
    // The window closes normally.
    void endNormally();
    void restore();
    void discard();
    // Puts a kept text into the editor; the old text stays one Undo away.
    bool restoreText(const KeptText& text);

    EditorJournal& journal() { return journal_; }
    const QString& folder() const { return folder_; }
    const QString& instance() const { return instance_; }
    const std::optional<KeptText>& offered() const { return offered_; }

private:
    void changed();
    void snapshot();
    void hideBar();

    SqlEditor* editor_;
    RecoveryBar* bar_;
    QPlainTextEdit* messages_;
    WorkbenchPort& workbench_;
    QString folder_, instance_;
    EditorJournal journal_;
    QTimer delay_;
    std::optional<KeptText> offered_;
    bool ended_ = false;
};
