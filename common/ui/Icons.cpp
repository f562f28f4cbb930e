#include "common/ui/Icons.h"

#include <QFont>
#include <QGuiApplication>
#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>

#include <cmath>
#include <iterator>
#include <numbers>

namespace {

// Every picture is drawn once on a small square canvas of its own units and scaled to the pixels asked
// for, so the tree's 16-unit drawings and the tool bar's 32-unit ones stay sharp at any scale.
using Drawing = void (*)(QPainter&);

constexpr qreal kTreeCanvas = 16;
constexpr qreal kGlyphCanvas = 32;

const QColor kNavy(0x1c, 0x2f, 0x66);
const QColor kBlue(0x2f, 0x6d, 0xb5);
const QColor kLightBlue(0x6f, 0xa8, 0xe8);
const QColor kGreen(0x2a, 0x93, 0x3a);
const QColor kLightGreen(0x72, 0xd0, 0x5e);
const QColor kRed(0xcc, 0x2f, 0x27);
const QColor kDark(0x33, 0x33, 0x33);
const QColor kOutline(0x3a, 0x4a, 0x63);

QPixmap Render(Drawing draw, qreal canvas, QSize logical, qreal dpr)
{
    QPixmap pixmap(logical * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.scale(logical.width() / canvas, logical.height() / canvas);
    draw(p);
    return pixmap;
}

// Plain pixmaps of 1x, 2x and 3x let the icon engine pick the sharpest one and derive the disabled look.
QIcon IconOf(Drawing draw, qreal canvas, int size)
{
    QIcon icon;
    for (const int scale : {1, 2, 3})
        icon.addPixmap(Render(draw, canvas, QSize(size, size) * scale, 1));
    return icon;
}

qreal ScreenRatio()
{
    return qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
}

QLinearGradient Vertical(qreal top, qreal bottom, const QColor& from, const QColor& to)
{
    QLinearGradient gradient(0, top, 0, bottom);
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    return gradient;
}

void FillPolygon(QPainter& p, const QPolygonF& shape, const QBrush& brush, const QColor& outline, qreal width)
{
    p.setPen(QPen(outline, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(brush);
    p.drawPolygon(shape);
}

// A right-pointing block arrow between x0 and x1 on the line y.
QPolygonF BlockArrow(qreal x0, qreal x1, qreal y, qreal shaftHalf, qreal headHalf, qreal headLength)
{
    const qreal neck = x1 - headLength;
    return QPolygonF({{x0, y - shaftHalf},
                      {neck, y - shaftHalf},
                      {neck, y - headHalf},
                      {x1, y},
                      {neck, y + headHalf},
                      {neck, y + shaftHalf},
                      {x0, y + shaftHalf}});
}

void StrokePath(QPainter& p, const QPainterPath& path, const QColor& color, qreal width)
{
    p.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

// A filled arrow head whose tip lies ahead of point along the unit direction (dx, dy).
void ArrowHead(QPainter& p, QPointF point, qreal dx, qreal dy, qreal size, const QColor& color)
{
    const QPointF along(dx * size, dy * size);
    const QPointF across(-dy * size, dx * size);
    p.setPen(QPen(color, 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(color);
    p.drawPolygon(
        QPolygonF({point + along, point - across * 0.9 - along * 0.2, point + across * 0.9 - along * 0.2}));
}

// Lines sit on half units so that at 1x each one covers exactly one pixel row or column.
void Grid(QPainter& p, const QRectF& r)
{
    p.setPen(QPen(kOutline, 1));
    p.setBrush(Qt::white);
    p.drawRect(r);
    const qreal rowTop = std::round(r.top() + r.height() * 0.3);
    p.fillRect(QRectF(r.left() + 0.5, r.top() + 0.5, r.width() - 1, rowTop - r.top() - 0.5), kBlue);
    p.setPen(QPen(QColor(0x8a, 0x9b, 0xb5), 1));
    const qreal rowLine = std::floor((rowTop + r.bottom()) / 2) + 0.5;
    p.drawLine(QPointF(r.left(), rowLine), QPointF(r.right(), rowLine));
    for (const qreal share : {1.0 / 3, 2.0 / 3}) {
        const qreal x = std::floor(r.left() + r.width() * share) + 0.5;
        p.drawLine(QPointF(x, rowTop), QPointF(x, r.bottom()));
    }
}

// A database drum in the box r: body, bottom rim, a band and the lighter lid.
void Cylinder(QPainter& p, const QRectF& r, const QColor& light, const QColor& dark, qreal pen)
{
    const qreal lid = r.height() * 0.28;
    QLinearGradient side(r.left(), 0, r.right(), 0);
    side.setColorAt(0, dark);
    side.setColorAt(0.45, light);
    side.setColorAt(1, dark);
    QPainterPath body;
    body.moveTo(r.left(), r.top() + lid / 2);
    body.lineTo(r.left(), r.bottom() - lid / 2);
    body.arcTo(QRectF(r.left(), r.bottom() - lid, r.width(), lid), 180, 180);
    body.lineTo(r.right(), r.top() + lid / 2);
    body.closeSubpath();
    p.setPen(QPen(dark.darker(140), pen));
    p.setBrush(side);
    p.drawPath(body);
    QPainterPath band;
    const qreal bandTop = r.top() + (r.height() - lid) * 0.55;
    band.arcMoveTo(QRectF(r.left(), bandTop, r.width(), lid), 180);
    band.arcTo(QRectF(r.left(), bandTop, r.width(), lid), 180, 180);
    p.setBrush(Qt::NoBrush);
    p.drawPath(band);
    p.setBrush(light.lighter(125));
    p.drawEllipse(QRectF(r.left(), r.top(), r.width(), lid));
}

void Page(QPainter& p, const QRectF& r, qreal fold)
{
    const QPolygonF sheet({r.topLeft(),
                           {r.right() - fold, r.top()},
                           {r.right(), r.top() + fold},
                           r.bottomRight(),
                           r.bottomLeft()});
    FillPolygon(p, sheet, Vertical(r.top(), r.bottom(), Qt::white, QColor(0xe6, 0xea, 0xf0)), kOutline, 1.2);
    FillPolygon(
        p,
        QPolygonF(
            {{r.right() - fold, r.top()}, {r.right() - fold, r.top() + fold}, {r.right(), r.top() + fold}}),
        QColor(0xc9, 0xd2, 0xde), kOutline, 1.2);
}

// --- tree images (16 units) ---

void DrawTable(QPainter& p)
{
    Grid(p, QRectF(1.5, 2.5, 13, 11));
}

void DrawGridArrow(QPainter& p)
{
    Grid(p, QRectF(0.5, 0.5, 11, 10));
    FillPolygon(p, BlockArrow(6, 15.5, 12.5, 1.6, 3.4, 4), kGreen, Qt::white, 0.8);
}

void DrawStackedArrows(QPainter& p)
{
    const QLinearGradient fill = Vertical(1, 15, kLightBlue, kBlue);
    FillPolygon(p, BlockArrow(1, 11.5, 4.5, 1.6, 3.5, 4.5), fill, kNavy, 0.9);
    FillPolygon(p, BlockArrow(4, 15, 11.5, 1.6, 3.5, 4.5), fill, kNavy, 0.9);
}

void DrawDatabase(QPainter& p)
{
    Cylinder(p, QRectF(2.5, 1.5, 11, 13), QColor(0x9c, 0xc4, 0xf0), QColor(0x2f, 0x5f, 0xa0), 0.9);
}

void DrawLinkedDots(QPainter& p)
{
    const QPointF dots[] = {{3.5, 12}, {8, 3.5}, {12.5, 12}};
    p.setPen(QPen(kDark, 1.2));
    p.drawPolyline(QPolygonF({dots[0], dots[1], dots[2], dots[0]}));
    for (const QPointF& dot : dots) {
        QRadialGradient shine(dot - QPointF(0.8, 0.8), 2.8);
        shine.setColorAt(0, QColor(0xff, 0x9a, 0x8f));
        shine.setColorAt(1, kRed);
        p.setPen(QPen(kRed.darker(150), 0.8));
        p.setBrush(shine);
        p.drawEllipse(dot, 2.6, 2.6);
    }
}

void DrawServerStack(QPainter& p)
{
    for (const qreal top : {1.5, 7.0}) {
        const QRectF unit(1.5, top, 11, 4.5);
        p.setPen(QPen(kOutline, 0.9));
        p.setBrush(Vertical(top, top + 4.5, QColor(0xee, 0xf0, 0xf3), QColor(0xa8, 0xb0, 0xbd)));
        p.drawRoundedRect(unit, 1, 1);
        p.setPen(QPen(kOutline, 0.8));
        p.drawLine(QPointF(3.5, top + 2.25), QPointF(7.5, top + 2.25));
        p.setPen(Qt::NoPen);
        p.setBrush(kLightGreen);
        p.drawEllipse(QPointF(10.3, top + 2.25), 0.9, 0.9);
    }
    FillPolygon(p, BlockArrow(6, 15.5, 13, 1.3, 2.8, 3.6), kGreen, Qt::white, 0.8);
}

void DrawGear(QPainter& p)
{
    constexpr int kTeeth = 8;
    QPolygonF outline;
    for (int i = 0; i < kTeeth * 4; ++i) {
        // Each tooth: rise, top, fall, root, a quarter of the tooth pitch each.
        const qreal angle = (i - 0.5) * std::numbers::pi / (kTeeth * 2);
        const qreal radius = (i % 4 == 1 || i % 4 == 2) ? 7.3 : 5.3;
        outline << QPointF(8 + radius * std::cos(angle), 8 + radius * std::sin(angle));
    }
    QPainterPath gear;
    gear.addPolygon(outline);
    gear.closeSubpath();
    gear.addEllipse(QPointF(8, 8), 2.2, 2.2);
    p.setPen(QPen(QColor(0x44, 0x4b, 0x57), 0.9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Vertical(1, 15, QColor(0xd4, 0xd9, 0xe1), QColor(0x7b, 0x85, 0x94)));
    p.drawPath(gear);
}

void DrawSquareRoot(QPainter& p)
{
    QPainterPath radical;
    radical.moveTo(1, 9.5);
    radical.lineTo(2.8, 8.6);
    radical.lineTo(5.2, 14);
    radical.lineTo(8.2, 2.2);
    radical.lineTo(15.2, 2.2);
    StrokePath(p, radical, kNavy, 1.4);
    QPainterPath x;
    x.moveTo(9.6, 6);
    x.lineTo(13.4, 12.8);
    x.moveTo(14.2, 6);
    x.lineTo(8.8, 12.8);
    StrokePath(p, x, kRed, 1.4);
}

void DrawBlueTriangle(QPainter& p)
{
    FillPolygon(p, QPolygonF({{4, 2.5}, {13, 8}, {4, 13.5}}), Vertical(2.5, 13.5, kLightBlue, kBlue), kNavy,
                1);
}

void DrawDoubleTriangle(QPainter& p)
{
    FillPolygon(p, QPolygonF({{1.5, 3}, {8, 8}, {1.5, 13}}), Qt::black, Qt::black, 0.8);
    FillPolygon(p, QPolygonF({{8, 3}, {14.5, 8}, {8, 13}}), Qt::black, Qt::black, 0.8);
}

void DrawSmallTriangle(QPainter& p)
{
    FillPolygon(p, QPolygonF({{6, 4.5}, {11, 8}, {6, 11.5}}), kDark, kDark, 0.8);
}

void DrawItalicFx(QPainter& p)
{
    QPainterPath f;
    f.moveTo(10.8, 3);
    f.cubicTo(9.2, 1.6, 7.6, 2.4, 7.2, 4.4);
    f.lineTo(5.6, 12.2);
    f.cubicTo(5.2, 14.2, 3.6, 14.8, 2.2, 13.8);
    f.moveTo(4.4, 6.2);
    f.lineTo(9.4, 6.2);
    StrokePath(p, f, kNavy, 1.4);
    QPainterPath x;
    x.moveTo(9.2, 8);
    x.lineTo(13.2, 14);
    x.moveTo(14.6, 8);
    x.lineTo(8.2, 14);
    StrokePath(p, x, kNavy, 1.3);
}

// --- tool glyphs (32 units) ---

void DrawRun(QPainter& p)
{
    const QPolygonF play({{9, 5.5}, {26.5, 16}, {9, 26.5}});
    p.setPen(QPen(kGreen.darker(130), 3.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Vertical(5, 27, kLightGreen, kGreen));
    p.drawPolygon(play);
}

// One line of a text run: grey lines of text, the middle one on a yellow band, and the green play sign
// at its left.
void DrawRunStatement(QPainter& p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xb8, 0xbe, 0xc8));
    for (const qreal y : {5.0, 25.0})
        p.drawRoundedRect(QRectF(13, y, 16, 2.6), 1.2, 1.2);
    p.setBrush(QColor(0xff, 0xe4, 0x7a));
    p.setPen(QPen(QColor(0xc9, 0x9a, 0x1a), 1));
    p.drawRoundedRect(QRectF(11, 11, 19.5, 10), 2, 2);
    p.setPen(Qt::NoPen);
    p.setBrush(kDark);
    p.drawRoundedRect(QRectF(14, 14.7, 13.5, 2.6), 1.2, 1.2);
    const QPolygonF play({{2.5, 8.5}, {12.5, 16}, {2.5, 23.5}});
    p.setPen(QPen(kGreen.darker(130), 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Vertical(8, 24, kLightGreen, kGreen));
    p.drawPolygon(play);
}

// The road sign: a red octagon with a white rim.
void DrawStop(QPainter& p)
{
    QPolygonF outer, inner;
    for (int corner = 0; corner < 8; ++corner) {
        const qreal angle = (corner * 45.0 + 22.5) * std::numbers::pi / 180.0;
        outer << QPointF(16 + 13.5 * std::cos(angle), 16 + 13.5 * std::sin(angle));
        inner << QPointF(16 + 10.5 * std::cos(angle), 16 + 10.5 * std::sin(angle));
    }
    FillPolygon(p, outer, Vertical(3, 29, kRed.lighter(125), kRed.darker(115)), kRed.darker(150), 1.2);
    p.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPolygon(inner);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(9.5, 14, 13, 4), 1, 1);
}

void DrawCommit(QPainter& p)
{
    Cylinder(p, QRectF(3, 3, 19, 24), QColor(0x9c, 0xc4, 0xf0), QColor(0x2f, 0x5f, 0xa0), 1.2);
    QPainterPath check;
    check.moveTo(14, 19.5);
    check.lineTo(19.5, 25.5);
    check.lineTo(29, 11.5);
    StrokePath(p, check, Qt::white, 7);
    StrokePath(p, check, kGreen, 4);
}

void DrawRollback(QPainter& p)
{
    QPainterPath undo;
    undo.moveTo(26, 26);
    undo.lineTo(26, 17);
    undo.arcTo(QRectF(8, 8, 18, 18), 0, 180);
    StrokePath(p, undo, kRed, 3.6);
    ArrowHead(p, QPointF(8, 18.5), 0, 1, 5.5, kRed);
}

void DrawExport(QPainter& p)
{
    Page(p, QRectF(4.5, 3.5, 16, 25), 5);
    p.setPen(QPen(QColor(0x7f, 0xaa, 0x82), 1));
    for (const qreal y : {11.5, 15.5, 19.5, 23.5})
        p.drawLine(QPointF(7.5, y), QPointF(17.5, y));
    p.drawLine(QPointF(11.5, 9), QPointF(11.5, 25));
    FillPolygon(p, BlockArrow(13, 30.5, 20, 2.6, 6, 7), Vertical(14, 26, kLightGreen, kGreen), Qt::white,
                1.2);
}

void DrawNext(QPainter& p)
{
    FillPolygon(p, QPolygonF({{11, 7}, {23, 16}, {11, 25}}), Vertical(7, 25, kLightBlue, kBlue), kNavy, 1.4);
}

void DrawLast(QPainter& p)
{
    FillPolygon(p, QPolygonF({{7, 7}, {19, 16}, {7, 25}}), Vertical(7, 25, kLightBlue, kBlue), kNavy, 1.4);
    p.setPen(QPen(kNavy, 1.4));
    p.setBrush(Vertical(7, 25, kLightBlue, kBlue));
    p.drawRoundedRect(QRectF(21, 7, 4, 18), 1, 1);
}

void Mirrored(QPainter& p, Drawing draw)
{
    p.translate(kGlyphCanvas, 0);
    p.scale(-1, 1);
    draw(p);
}

void DrawFirst(QPainter& p)
{
    Mirrored(p, DrawLast);
}

void DrawPrevious(QPainter& p)
{
    Mirrored(p, DrawNext);
}

void DrawClear(QPainter& p)
{
    Page(p, QRectF(5.5, 3.5, 17, 24), 5);
    p.translate(21, 21.5);
    p.rotate(-40);
    p.setPen(QPen(kOutline, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(QColor(0xf4, 0x9a, 0xb0));
    p.drawRoundedRect(QRectF(-9, -4, 10, 8), 1.5, 1.5);
    p.setBrush(kBlue);
    p.drawRoundedRect(QRectF(1, -4, 8, 8), 1.5, 1.5);
}

void DrawSave(QPainter& p)
{
    const QPolygonF body({{4, 4}, {24, 4}, {28, 8}, {28, 28}, {4, 28}});
    FillPolygon(p, body, Vertical(4, 28, kLightBlue, kBlue), kNavy, 1.4);
    p.setPen(QPen(kNavy, 1));
    p.setBrush(QColor(0xd8, 0xde, 0xe6));
    p.drawRect(QRectF(9.5, 4.5, 13, 8));
    p.setBrush(kNavy);
    p.drawRect(QRectF(17.5, 6, 3, 5));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(8, 16, 16, 12), 1, 1);
    p.setPen(QPen(QColor(0x9a, 0xa8, 0xbb), 1));
    p.drawLine(QPointF(10.5, 20.5), QPointF(21.5, 20.5));
    p.drawLine(QPointF(10.5, 24.5), QPointF(21.5, 24.5));
}

void DrawOpen(QPainter& p)
{
    const QColor edge(0x8a, 0x62, 0x12);
    FillPolygon(p, QPolygonF({{3.5, 7}, {12, 7}, {14.5, 10}, {26.5, 10}, {26.5, 26}, {3.5, 26}}),
                QColor(0xd9, 0xa4, 0x30), edge, 1.3);
    FillPolygon(p, QPolygonF({{8, 14}, {30, 14}, {26, 26}, {3.5, 26}}),
                Vertical(14, 26, QColor(0xff, 0xe0, 0x8a), QColor(0xf0, 0xb8, 0x3c)), edge, 1.3);
}

void DrawRefresh(QPainter& p)
{
    constexpr qreal kRadius = 10;
    const QRectF circle(16 - kRadius, 16 - kRadius, 2 * kRadius, 2 * kRadius);
    for (const qreal start : {30.0, 210.0}) {
        constexpr qreal kSweep = 125;
        QPainterPath arc;
        arc.arcMoveTo(circle, start);
        arc.arcTo(circle, start, kSweep);
        StrokePath(p, arc, kGreen, 3.2);
        // Angles run counter-clockwise with y pointing down, so the way ahead is (-sin, -cos).
        const qreal end = (start + kSweep) * std::numbers::pi / 180;
        const QPointF tip(16 + kRadius * std::cos(end), 16 - kRadius * std::sin(end));
        ArrowHead(p, tip, -std::sin(end), -std::cos(end), 5, kGreen);
    }
}

// --- decorations and logos ---

void DrawArrowDecoration(QPainter& p)
{
    FillPolygon(p, BlockArrow(0.5, 9.5, 5, 1.3, 3.6, 4.5), kNavy, kNavy, 0.6);
}

void DrawMaker(QPainter& p)
{
    p.fillRect(QRectF(0, 0, 120, 40), Qt::black);
    p.setPen(QPen(Qt::white, 2.2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(20, 20), 13, 13);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(13, 12, 14, 3.5));
    p.drawRect(QRectF(18.25, 12, 3.5, 17));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(19);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(37, 0, 83, 40), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Tovalin"));
}

void DrawEnvironment(QPainter& p)
{
    const QPolygonF badge({{10, 2}, {46, 2}, {46, 38}, {38, 46}, {2, 46}, {2, 10}});
    FillPolygon(p, badge, Vertical(2, 46, QColor(0x5c, 0xd6, 0x6a), QColor(0x2c, 0xa8, 0x3e)),
                QColor(0x1f, 0x7a, 0x2d), 1.5);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(24);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(2, 2, 44, 44), Qt::AlignCenter, QStringLiteral("Qt"));
}

void DrawApplication(QPainter& p)
{
    Cylinder(p, QRectF(4, 2, 24, 28), QColor(0x9c, 0xc4, 0xf0), QColor(0x1f, 0x4a, 0x8a), 1.2);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(10, 13, 12, 3.5));
    p.drawRect(QRectF(14.25, 13, 3.5, 13));
}

} // namespace

QIcon TreeImage(int index)
{
    static constexpr Drawing kImages[] = {
        DrawTable, DrawGridArrow,  DrawStackedArrows, DrawDatabase,       DrawLinkedDots,    DrawServerStack,
        DrawGear,  DrawSquareRoot, DrawBlueTriangle,  DrawDoubleTriangle, DrawSmallTriangle, DrawItalicFx};
    if (index < 0 || index >= int(std::size(kImages)))
        return {};
    return IconOf(kImages[index], kTreeCanvas, 16);
}

QIcon ToolButtonGlyph(const QString& buttonName)
{
    static const QHash<QString, Drawing> kGlyphs = {
        {QStringLiteral("sbtnRunQuery"), DrawRun},      {QStringLiteral("sbtnStop"), DrawStop},
        {QStringLiteral("sbtnApply"), DrawCommit},      {QStringLiteral("sbtnRollback"), DrawRollback},
        {QStringLiteral("sbtnExport"), DrawExport},     {QStringLiteral("sbtnFirst"), DrawFirst},
        {QStringLiteral("sbtnPrevious"), DrawPrevious}, {QStringLiteral("sbtnNext"), DrawNext},
        {QStringLiteral("sbtnLast"), DrawLast},         {QStringLiteral("sbtnClearQuery"), DrawClear},
        {QStringLiteral("sbtnSaveQuery"), DrawSave},    {QStringLiteral("sbtnOpenQuery"), DrawOpen},
        {QStringLiteral("sBtnRefresh"), DrawRefresh},   {QStringLiteral("sbtnRunStatement"), DrawRunStatement},
    };
    const Drawing draw = kGlyphs.value(buttonName);
    return draw ? IconOf(draw, kGlyphCanvas, 32) : QIcon();
}

QPixmap ArrowDecoration()
{
    return Render(DrawArrowDecoration, 10, QSize(10, 10), ScreenRatio());
}

QPixmap MakerLogo()
{
    // Drawn in its own pixels: Render's square canvas does not fit a banner, and the background is black.
    QPixmap pixmap(QSize(120, 40) * ScreenRatio());
    pixmap.setDevicePixelRatio(ScreenRatio());
    pixmap.fill(Qt::black);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    DrawMaker(p);
    return pixmap;
}

QPixmap EnvironmentLogo()
{
    return Render(DrawEnvironment, 48, QSize(48, 48), ScreenRatio());
}

QIcon ApplicationIcon()
{
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(Render(DrawApplication, kGlyphCanvas, QSize(size, size), 1));
    return icon;
}
