// The pictures are files in the window library's resource: each one is there, listed, and draws
// something where the window asks for it.
#include "common/ui/Icons.h"

#include <QDir>
#include <QImage>
#include <QTest>

namespace {

// How much of the picture is covered, 0 to 1: a file left out of the resource, or one Qt Svg cannot
// read, renders as nothing at all.
double Coverage(const QPixmap& pixmap)
{
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    if (image.isNull())
        return 0;
    qint64 covered = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            covered += qAlpha(image.pixel(x, y)) > 0;
    return double(covered) / (image.width() * image.height());
}

QStringList SvgFiles(const QString& folder)
{
    return QDir(qEnvironmentVariable("TOVALIN_SOURCE_DIR") + QStringLiteral("/common/ui/icons/") + folder)
        .entryList({QStringLiteral("*.svg")}, QDir::Files, QDir::Name);
}

} // namespace

class IconsTest final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void everyPictureDraws()
    {
        const QStringList treeFiles = SvgFiles(QStringLiteral("tree"));
        QCOMPARE(treeFiles.size(), 12);
        for (int index = 0; index < 12; ++index) {
            QVERIFY2(treeFiles[index].startsWith(QStringLiteral("%1-").arg(index, 2, 10, QLatin1Char('0'))),
                     qPrintable(treeFiles[index]));
            for (const int size : {16, 32, 48})
                QVERIFY2(Coverage(TreeImage(index).pixmap(size, size)) > 0.05, qPrintable(treeFiles[index]));
        }
        QVERIFY(TreeImage(-1).isNull() && TreeImage(12).isNull());

        const QStringList toolFiles = SvgFiles(QStringLiteral("tools"));
        QVERIFY(!toolFiles.isEmpty());
        for (const QString& file : toolFiles)
            for (const int size : {32, 64, 96})
                QVERIFY2(Coverage(ToolButtonGlyph(QFileInfo(file).completeBaseName()).pixmap(size, size)) >
                             0.05,
                         qPrintable(file));
        QVERIFY(ToolButtonGlyph(QStringLiteral("sbtnNoSuchButton")).isNull());

        QCOMPARE(MakerLogo().size() / MakerLogo().devicePixelRatio(), QSize(120, 40));
        QCOMPARE(Coverage(MakerLogo()), 1.0); // white on a black banner
        QVERIFY(Coverage(EnvironmentLogo()) > 0.5);
        QVERIFY(Coverage(ArrowDecoration()) > 0.2);
        for (const int size : {16, 24, 32, 48, 64, 128, 256})
            QVERIFY2(Coverage(ApplicationIcon().pixmap(size, size)) > 0.5, qPrintable(QString::number(size)));
    }
};

QTEST_MAIN(IconsTest)
#include "tst_icons.moc"
