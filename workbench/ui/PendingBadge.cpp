/*
 * Paints a count onto a tool button's icon and keeps the tooltip and accessible description in
 * step with it. The state lives on the button itself, in two dynamic properties: the icon it had
 * at the first call and the count last shown. Each badge is painted onto that first icon, so a new
 * count replaces the old one and does not cover it.
 */
#include "workbench/ui/PendingBadge.h"

#include <QIcon>
#include <QPainter>
#include <QToolButton>

namespace {
const char kPlainGlyph[] = "tovalinPlainGlyph";

QIcon WithCount(const QIcon& glyph, const QSize& size, int pending)
{
    QIcon badged;
    // One pixmap for normal and one for double density. With the pixel ratio set, the painter
    // works in logical units, so the same measures serve both.
    for (const qreal scale : {1.0, 2.0}) {
        QPixmap pixmap = glyph.pixmap(size, scale);
        pixmap.setDevicePixelRatio(scale);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        const QString text = pending > 99 ? QStringLiteral("99+") : QString::number(pending);
        QFont font = painter.font();
        // For an icon 24 high this is 24 * 2 / 5 = 9 pixels, and the badge is 13 high. Its width
        // is at least its height, so a single narrow digit sits in a circle.
        font.setPixelSize(qMax(8, size.height() * 2 / 5));
        font.setBold(true);
        painter.setFont(font);
        const int height = font.pixelSize() + 4;
        const int width = qMax(height, painter.fontMetrics().horizontalAdvance(text) + 6);
        const QRectF badge(size.width() - width, 0, width, height);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(200, 30, 30));
        painter.drawRoundedRect(badge, height / 2.0, height / 2.0);
        painter.setPen(Qt::white);
        painter.drawText(badge, Qt::AlignCenter, text);
        painter.end();
        badged.addPixmap(pixmap);
    }
    return badged;
}
} // namespace

QString PendingText(int pending)
{
    return pending == 1 ? QStringLiteral("1 statement pending") : QStringLiteral("%1 statements pending").arg(pending);
}

void ShowPendingCount(QToolButton* button, const QString& hint, int pending)
{
    QVariant plain = button->property(kPlainGlyph);
    // Stored at the first call, before a badge has been set; reading the icon later could pick up
    // a badged one.
    if (!plain.isValid()) {
        plain = QVariant::fromValue(button->icon());
        button->setProperty(kPlainGlyph, plain);
    }
    // A property not yet set reads as 0, so a first call with 0 leaves the button untouched. The
    // hint is taken up only when the count changes.
    if (button->property("tovalinPending").toInt() == pending)
        return;
    button->setProperty("tovalinPending", pending);
    const QIcon glyph = plain.value<QIcon>();
    if (pending <= 0) {
        button->setIcon(glyph);
        button->setToolTip(hint);
        button->setAccessibleDescription(QString());
        return;
    }
    button->setIcon(WithCount(glyph, button->iconSize(), pending));
    button->setToolTip(hint + QStringLiteral(" (") + PendingText(pending) + QLatin1Char(')'));
    button->setAccessibleDescription(PendingText(pending));
}
