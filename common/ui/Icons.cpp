#include "common/ui/Icons.h"

#include <QFile>
#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QSvgRenderer>

#include <initializer_list>
#include <iterator>
#include <vector>

// The window library is a static one, so its resource is registered by hand, before the first picture;
// Q_INIT_RESOURCE names a function of the global namespace, so this one stays outside any other.
static QString Picture(const QString& name)
{
    static const bool registered = [] {
        Q_INIT_RESOURCE(Icons);
        return true;
    }();
    Q_UNUSED(registered);
    return QStringLiteral(":/icons/") + name;
}

namespace {

QPixmap Rendered(const QString& path, QSize logical, qreal dpr)
{
    QPixmap pixmap(logical * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QSvgRenderer drawing(path);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    drawing.render(&p, QRectF(QPointF(), logical));
    return pixmap;
}

// Plain pixmaps of each size let the icon engine pick the sharpest one and derive the disabled look.
QIcon PixmapsOf(const QString& path, const std::vector<int>& sizes)
{
    QIcon icon;
    for (const int size : sizes)
        icon.addPixmap(Rendered(path, QSize(size, size), 1));
    return icon;
}

// The same icon, drawn the first time anything asks for it: the window starts without drawing every
// size of every icon it may never show (the tree's, the menus', the window's own up to 256 pixels).
class DrawnWhenAsked final : public QIconEngine {
public:
    DrawnWhenAsked(QString path, std::vector<int> sizes) : path_(std::move(path)), sizes_(std::move(sizes)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        drawn().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return drawn().actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return drawn().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return drawn().pixmap(size, scale, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return drawn().availableSizes(mode, state);
    }
    bool isNull() override { return false; }
    QString key() const override { return QStringLiteral("DrawnWhenAsked"); }
    QIconEngine* clone() const override { return new DrawnWhenAsked(*this); }

private:
    const QIcon& drawn()
    {
        if (drawn_.isNull())
            drawn_ = PixmapsOf(path_, sizes_);
        return drawn_;
    }

    QString path_;
    std::vector<int> sizes_;
    QIcon drawn_;
};

QIcon IconOf(const QString& path, std::initializer_list<int> sizes)
{
    return QIcon(new DrawnWhenAsked(path, sizes));
}

qreal ScreenRatio()
{
    return qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
}

} // namespace

QIcon TreeImage(int index)
{
    static const char* const kImages[] = {
        "00-table-grid",    "01-grid-arrow",      "02-stacked-arrows", "03-database",
        "04-linked-dots",   "05-server-stack",    "06-gear",           "07-square-root",
        "08-blue-triangle", "09-double-triangle", "10-small-triangle", "11-italic-fx",
    };
    if (index < 0 || index >= int(std::size(kImages)))
        return {};
    return IconOf(Picture(QStringLiteral("tree/%1.svg").arg(QLatin1StringView(kImages[index]))),
                  {16, 32, 48});
}

QIcon ToolButtonGlyph(const QString& buttonName)
{
    const QString path = Picture(QStringLiteral("tools/%1.svg").arg(buttonName));
    return QFile::exists(path) ? IconOf(path, {32, 64, 96}) : QIcon();
}

QPixmap ArrowDecoration()
{
    return Rendered(Picture(QStringLiteral("pictures/progress-arrow.svg")), QSize(10, 10), ScreenRatio());
}

QPixmap MakerLogo()
{
    return Rendered(Picture(QStringLiteral("pictures/maker-logo.svg")), QSize(120, 40), ScreenRatio());
}

QPixmap EnvironmentLogo()
{
    return Rendered(Picture(QStringLiteral("pictures/environment-logo.svg")), QSize(48, 48), ScreenRatio());
}

QIcon ApplicationIcon()
{
    return IconOf(Picture(QStringLiteral("tovalin.svg")), {16, 24, 32, 48, 64, 128, 256});
}
