#include "scripting/ui/USpDDL.h"

#include "common/ui/Centre.h"
#include "common/ui/Icons.h"
#include "common/ui/Contrast.h"
#include "common/ui/SqlEditor.h"
#include "common/ui/TableAwareSqlLexer.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TfrmSpDDL::TfrmSpDDL(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSpDDL"));
    setWindowTitle(QStringLiteral("Function DDL"));
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(701, 453);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 6);
    layout->setSpacing(4);

    Shape1_ = new QFrame(this);
    Shape1_->setObjectName(QStringLiteral("Shape1"));
    Shape1_->setFixedHeight(51);
    Shape1_->setFrameShape(QFrame::Box);
    Shape1_->setStyleSheet(QStringLiteral("#Shape1 { border: 1px solid grey; }"));
    auto* band = new QHBoxLayout(Shape1_);
    band->setContentsMargins(8, 0, 8, 0);
    Image1_ = new QLabel(Shape1_);
    Image1_->setObjectName(QStringLiteral("Image1"));
    Image1_->setPixmap(TreeImage(11).pixmap(16, 16).scaled(36, 18));
    Image1_->setFixedSize(36, 18);
    Image1_->setAccessibleName(QStringLiteral("Definition"));
    band->addWidget(Image1_);
    band->addStretch(1);
    layout->addWidget(Shape1_);

    memoSpDDL_ = new SqlEditor(this);
    memoSpDDL_->setObjectName(QStringLiteral("memoSpDDL"));
    memoSpDDL_->setAccessibleName(QStringLiteral("Definition text"));
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    // 15 pixels high, given in points: Scintilla sizes its styles by points and draws a font given
    // in pixels alone at a size of its own (a few pixels).
    font.setPointSizeF(15.0 * 72.0 / memoSpDDL_->logicalDpiY());
    auto* lexer = new TableAwareSqlLexer(memoSpDDL_);
    lexer->setObjectName(QStringLiteral("SynSQLSyn1"));
    lexer->setDefaultFont(font);
    lexer->setFont(font);
    memoSpDDL_->setLexer(lexer);
    memoSpDDL_->setMarginsFont(font);
    memoSpDDL_->setMarginWidth(0, 57);
    // Scintilla keeps Escape for cancelling pop-ups of its own, which this text never opens; here the
    // key closes the dialog, as it closes every other dialog.
    connect(memoSpDDL_, &SqlEditor::keyPressed, this, [this](QKeyEvent* event, bool& handled) {
        if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
            handled = true;
            reject();
        }
    });
    layout->addWidget(memoSpDDL_, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnOk_ = new QPushButton(QStringLiteral("Ok"), this);
    btnOk_->setObjectName(QStringLiteral("btnOk"));
    connect(btnOk_, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(btnOk_);
    buttons->addSpacing(8);
    layout->addLayout(buttons);
}

void TfrmSpDDL::setDefinition(const QString& caption, const QString& text)
{
    setWindowTitle(caption);
    memoSpDDL_->replaceText(text);
}

void TfrmSpDDL::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    CentreOnDesktop(this);
    // Once shown: the editor takes the lexer's colours afresh as it is first polished.
    ThemeLexer(*memoSpDDL_->lexer(), palette());
    ThemeEditor(*memoSpDDL_, palette());
}
