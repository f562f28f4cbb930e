#include "workbench/ui/EditorKeeper.h"

#include "common/ui/SqlEditor.h"
#include "workbench/WorkbenchPort.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include <algorithm>
#include <cstring>

namespace {
QString OfferText(int lines)
{
    return QStringLiteral("The text of a session that did not end normally was kept (%1 lines).").arg(lines);
}
} // namespace

RecoveryBar::RecoveryBar(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("RecoveryBar"));
    setAccessibleName(QStringLiteral("Kept text"));
    setFrameShape(QFrame::StyledPanel);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 2, 6, 2);
    label_ = new QLabel(this);
    label_->setObjectName(QStringLiteral("lblRecovery"));
    restore_ = new QPushButton(QStringLiteral("Restore"), this);
    restore_->setObjectName(QStringLiteral("btnRestore"));
    restore_->setAccessibleName(QStringLiteral("Restore"));
    restore_->setAccessibleDescription(QStringLiteral("Put the kept text into the editor"));
    discard_ = new QPushButton(QStringLiteral("Discard"), this);
    discard_->setObjectName(QStringLiteral("btnDiscard"));
    discard_->setAccessibleName(QStringLiteral("Discard"));
    discard_->setAccessibleDescription(QStringLiteral("Offer the kept text no more; the history window keeps it"));
    layout->addWidget(label_, 1);
    layout->addWidget(restore_);
    layout->addWidget(discard_);
    hide();
}

void RecoveryBar::offer(int lines)
{
    label_->setText(OfferText(lines));
    setAccessibleDescription(label_->text());
    show();
}

EditorKeeper::EditorKeeper(SqlEditor* editor, RecoveryBar* bar, QPlainTextEdit* messages, WorkbenchPort& workbench,
                           const RunningInstance& instance, QObject* parent)
    : QObject(parent), editor_(editor), bar_(bar), messages_(messages), workbench_(workbench),
      folder_(instance.folder()), instance_(instance.id()), journal_(instance)
{
    delay_.setSingleShot(true);
    delay_.setInterval(kDelayMs);
    connect(&delay_, &QTimer::timeout, this, &EditorKeeper::snapshot);
    connect(editor_, &QsciScintilla::textChanged, this, &EditorKeeper::changed);
    connect(&journal_, &EditorJournal::failed, this, [this](const QString& reason) {
        messages_->appendPlainText(
            QStringLiteral("The editor's text cannot be kept in its journal (%1). Typing goes on, but a crash "
                           "now would lose what was typed since.")
                .arg(reason));
    });
    connect(bar_->restoreButton(), &QPushButton::clicked, this, &EditorKeeper::restore);
    connect(bar_->discardButton(), &QPushButton::clicked, this, &EditorKeeper::discard);
}

void EditorKeeper::changed()
{
    // The delay runs from the first change not yet written, so that typing without a pause is kept
    // all the same.
    if (!delay_.isActive() && !ended_)
        delay_.start();
}

void EditorKeeper::snapshot()
{
    // While the previous text is still being written, a new copy would only wait beside it.
    if (journal_.behind()) {
        delay_.start(50);
        return;
    }
    keepNow();
}

void EditorKeeper::keepNow()
{
    if (ended_)
        return;
    delay_.stop();
    // Scintilla keeps the text in two parts around a gap at the last edit. Both are copied where they
    // lie: asking for the whole text at once would move the gap to the end (a copy of everything after
    // the caret, and a new buffer when the gap is used up), and the next key would move it back.
    const qsizetype length = qsizetype(editor_->SendScintilla(QsciScintilla::SCI_GETLENGTH));
    const qsizetype gap =
        std::clamp(qsizetype(editor_->SendScintilla(QsciScintilla::SCI_GETGAPPOSITION)), qsizetype(0), length);
    QByteArray text = journal_.takeSpare();
    // Room for a good deal of typing, so that the next copies land in pages already mapped instead of a
    // new buffer for every key's byte.
    if (text.capacity() < length)
        text.reserve(length + length / 8 + 4096);
    text.resize(length);
    const auto part = [this](qsizetype from, qsizetype size) {
        return reinterpret_cast<const char*>(
            editor_->SendScintilla(QsciScintilla::SCI_GETRANGEPOINTER, (unsigned long)from, long(size)));
    };
    if (gap > 0)
        std::memcpy(text.data(), part(0, gap), size_t(gap));
    if (length > gap)
        std::memcpy(text.data() + gap, part(gap, length - gap), size_t(length - gap));
    journal_.keep(std::move(text));
}

void EditorKeeper::endNormally()
{
    // A change made through the editor's API is told on the next turn of the event loop: one still to
    // be told must be kept too.
    editor_->announceChange();
    if (delay_.isActive() || journal_.behind())
        keepNow();
    ended_ = true;
    delay_.stop();
    journal_.endNormally();
}

void EditorKeeper::offerRecovery()
{
    // Among the texts that pruning leaves, whether it has run yet or not.
    offered_ = EditorJournal::Unended(folder_, instance_, EditorJournal::kKeptTexts);
    if (!offered_)
        return;
    const std::optional<QByteArray> text = EditorJournal::Read(offered_->path);
    if (!text) {
        offered_.reset();
        return;
    }
    bar_->offer(EditorJournal::LineCount(*text));
}

void EditorKeeper::pruneKept()
{
    EditorJournal::Prune(folder_, instance_);
}

bool EditorKeeper::restoreText(const KeptText& kept)
{
    const std::optional<QByteArray> text = EditorJournal::Read(kept.path);
    if (!text)
        return false;
    workbench_.replaceEditorText(QString::fromUtf8(*text));
    return true;
}

void EditorKeeper::restore()
{
    if (offered_ && restoreText(*offered_))
        EditorJournal::MarkSeen(*offered_);
    hideBar();
}

void EditorKeeper::discard()
{
    if (offered_)
        EditorJournal::MarkSeen(*offered_);
    hideBar();
}

void EditorKeeper::hideBar()
{
    offered_.reset();
    const bool hadFocus = bar_->isAncestorOf(QApplication::focusWidget());
    bar_->hide();
    if (hadFocus)
        editor_->setFocus(Qt::OtherFocusReason);
}
