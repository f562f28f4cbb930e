/*
 * Builds the about window and serves its six clickable labels through one event filter. The
 * constructor stores the labels and makes the window their filter; a mouse release, Enter or Space
 * on a label is matched against the stored pointers to pick an address, which passes through
 * OpenLink to the Interaction. OpenLink is a free function, so callers without this window can use
 * it, and it tells the user about a failure, not its caller.
 */
#include "about/ui/UAbout.h"

#include "about/Links.h"
#include "common/Interaction.h"
#include "common/ui/Centre.h"
#include "common/ui/Contrast.h"
#include "common/ui/Icons.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The palette is the application's, not the label's own, which a style sheet can alter;
// ThemedCssColour gets it together with the role of the background behind the text.
QLabel* Caption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(
        ThemedCssColour(QStringLiteral("maroon"), QApplication::palette(label), QPalette::Window)));
    return label;
}

QLabel* Plain(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(
        ThemedCssColour(QStringLiteral("black"), QApplication::palette(label), QPalette::Window)));
    return label;
}

// Runs again at each hover change, so it replaces the whole style sheet. The font is read before
// and set again after, so that the change cannot cost a link its underline.
void SetLinkColour(QLabel* label, const char* colour)
{
    QFont font = label->font();
    label->setStyleSheet(QStringLiteral("color: %1;").arg(
        ThemedCssColour(QLatin1String(colour), QApplication::palette(label), QPalette::Window)));
    label->setFont(font);
}

bool IsPressKey(const QEvent* event)
{
    // The type is checked before the cast, since only a key event may be treated as a QKeyEvent.
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<const QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
}

} // namespace

// Opening ends in success, a false result or a std::exception; the last two become a message.
// Override cursors form a stack, so each of these paths must restore the one set here exactly
// once.
void OpenLink(Interaction& interaction, const QString& target)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        if (!interaction.openUrl(target)) {
            // Restored before the message, or the wait cursor would stay while the user reads it.
            QApplication::restoreOverrideCursor();
            interaction.message(Links::LinkFailure(target));
            return;
        }
    } catch (const std::exception& error) {
        QApplication::restoreOverrideCursor();
        interaction.message(QString::fromUtf8(error.what()));
        return;
    }
    QApplication::restoreOverrideCursor();
}

TFrmAbout::TFrmAbout(Interaction& interaction, QWidget* parent) : QDialog(parent), interaction_(interaction)
{
    setObjectName(QStringLiteral("FrmAbout"));
    setWindowTitle(QStringLiteral("About"));
    setFixedSize(374, 279);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);

    auto* banner = new QFrame(this);
    banner->setStyleSheet(QStringLiteral("background: black; border: 1px solid navy;"));
    banner->setFixedHeight(56);
    auto* bannerLayout = new QHBoxLayout(banner);
    Image1_ = new QLabel(banner);
    Image1_->setObjectName(QStringLiteral("Image1"));
    Image1_->setPixmap(MakerLogo());
    // The banner's style sheet has no selector and so reaches its children; without this the logo
    // would get the navy border too.
    Image1_->setStyleSheet(QStringLiteral("border: none;"));
    Image1_->setCursor(Qt::PointingHandCursor);
    Image1_->setToolTip(QStringLiteral("Tovalin software"));
    bannerLayout->addWidget(Image1_, 0, Qt::AlignCenter);
    layout->addWidget(banner);

    auto* group = new QGroupBox(this);
    auto* grid = new QGridLayout(group);
    // The window's width is fixed; narrow margins leave the author's row room for the whole address.
    grid->setContentsMargins(4, 6, 2, 6);
    grid->setHorizontalSpacing(4);
    // Makes one text link with the window as its event filter. The underline is set before the
    // first colouring because SetLinkColour keeps the font it finds.
    auto link = [&](const char* name, const QString& text, const QString& hint, bool underline) {
        auto* label = new QLabel(text, group);
        label->setObjectName(QString::fromLatin1(name));
        label->setToolTip(hint);
        label->setCursor(Qt::PointingHandCursor);
        QFont font = label->font();
        font.setUnderline(underline);
        label->setFont(font);
        SetLinkColour(label, "navy");
        label->installEventFilter(this);
        return label;
    };
    Label11_ = link("Label11", Links::kMakerMailAddress, QStringLiteral("Send mail"), true);
    lblCT_ = link("lblCT", QStringLiteral("Debian GNU/Linux"), Links::kEnvironmentDistribution, false);
    Label14_ = link("Label14", QStringLiteral("Project home"), QStringLiteral("Go to project home"), false);
    Label10_ = link("Label10", QStringLiteral("tovalin.example.org"), QStringLiteral("Go home"), true);

    auto* author = new QHBoxLayout;
    author->addWidget(Plain(QStringLiteral("Tovalin team ("), group));
    author->addWidget(Label11_);
    author->addWidget(Plain(QStringLiteral(") Tovalin"), group));
    author->addStretch(1);
    author->setSpacing(0);

    // A caption uses row and the value beside it row++, so the two share a line and the next pair
    // starts below.
    int row = 0;
    grid->addWidget(Caption(QStringLiteral("Author"), group), row, 0);
    // The author's row is the longest: it reaches under nothing, the logo starts on the row below.
    grid->addLayout(author, row++, 1, 1, 2);
    grid->addWidget(Caption(QStringLiteral("Application"), group), row, 0);
    grid->addWidget(Plain(QStringLiteral("Sarnuk query builder"), group), row++, 1);
    grid->addWidget(Caption(QStringLiteral("RadEnv"), group), row, 0);
    grid->addWidget(lblCT_, row++, 1);
    grid->addWidget(Caption(QStringLiteral("Version"), group), row, 0);
    grid->addWidget(Plain(QStringLiteral(TOVALIN_VERSION " (GPL-3.0-or-later)"), group), row++, 1);
    grid->addWidget(Caption(QStringLiteral("Project"), group), row, 0);
    grid->addWidget(Label14_, row++, 1);
    grid->addWidget(Caption(QStringLiteral("Home"), group), row, 0);
    grid->addWidget(Label10_, row++, 1);
    Image2_ = new QLabel(group);
    Image2_->setObjectName(QStringLiteral("Image2"));
    Image2_->setPixmap(EnvironmentLogo());
    Image2_->setCursor(Qt::PointingHandCursor);
    Image2_->setToolTip(Links::kEnvironmentHome);
    // Six rows are filled by now, so row is 6 and the logo spans 6 - 1 = 5 rows, 1 to 5. Another
    // row added above lengthens the span by itself.
    grid->addWidget(Image2_, 1, 2, row - 1, 1, Qt::AlignCenter);
    layout->addWidget(group, 1);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("BtnClose"));
    close->setToolTip(QStringLiteral("Close"));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    bottom->addWidget(close);
    bottom->addSpacing(8);
    layout->addLayout(bottom);

    Image1_->installEventFilter(this);
    Image2_->installEventFilter(this);

    // Each link can be reached with Tab and opened with Enter or Space as well as with the mouse; the
    // two pictures are named after what they open.
    Image1_->setAccessibleName(QStringLiteral("Tovalin software"));
    Image2_->setAccessibleName(QStringLiteral("Qt home page"));
    for (QLabel* link : {Image1_, Label11_, lblCT_, Label14_, Label10_, Image2_})
        link->setFocusPolicy(Qt::StrongFocus);
    // Keeps the first focus off the links, so Enter or Space in a freshly opened window presses
    // Close instead of opening an address.
    close->setFocus();
}

void TFrmAbout::showEvent(QShowEvent* event)
{
    // QDialog may place the window itself while handling this event, so the centring comes after
    // it.
    QDialog::showEvent(event);
    CentreOnDesktop(this);
}

void TFrmAbout::openLink(const QString& target)
{
    OpenLink(interaction_, target);
}

bool TFrmAbout::eventFilter(QObject* watched, QEvent* event)
{
    auto* label = qobject_cast<QLabel*>(watched);
    if (!label)
        return QDialog::eventFilter(watched, event);
    // The two pictures are left out: they have no text to recolour, but they still open their
    // addresses below.
    const bool isLink = label == Label10_ || label == Label11_ || label == Label14_ || label == lblCT_;
    if (event->type() == QEvent::Enter && isLink)
        SetLinkColour(label, "red");
    else if (event->type() == QEvent::Leave && isLink)
        SetLinkColour(label, "navy");
    else if (event->type() == QEvent::MouseButtonRelease || IsPressKey(event)) {
        if (label == Image1_ || label == Label10_)
            openLink(Links::kMakerSite);
        else if (label == Label11_)
            openLink(Links::kMakerMail);
        else if (label == Label14_)
            openLink(Links::kProjectHome);
        else if (label == lblCT_)
            openLink(Links::kEnvironmentDistribution);
        else if (label == Image2_)
            openLink(Links::kEnvironmentHome);
        else
            return false;
        // Consumes the event; an Enter passed on could reach the dialog and press its default
        // button as well.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
