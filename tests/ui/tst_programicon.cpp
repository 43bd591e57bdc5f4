// The program's icon: every hicolor size from 16 to 256 pixels is there,
// drawn for its own size, so that a window at twice the pixel density gets
// a picture of twice the pixels instead of a blown-up small one.
#include "app/ProgramIcon.h"

#include <QImage>
#include <QPixmap>
#include <QtTest>

class TestProgramIcon : public QObject
{
    Q_OBJECT

private slots:
    void everySizeIsDrawn()
    {
        const QIcon icon = ProgramIcon();
        QCOMPARE(
            icon.availableSizes(),
            (QList<QSize>{{16, 16}, {22, 22}, {24, 24}, {32, 32}, {48, 48}, {64, 64}, {128, 128}, {256, 256}}));
        for (const QSize &size : icon.availableSizes()) {
            const QImage image = icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
            QCOMPARE(image.size(), size);
            // Clear at the rounded corner, solid in the middle.
            QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
            QCOMPARE(qAlpha(image.pixel(size.width() / 2, size.height() / 2)), 255);
        }
    }

    void sharpAtTwiceTheDensity()
    {
        const QIcon icon = ProgramIcon();
        const QPixmap twice = icon.pixmap(QSize(32, 32), 2.0);
        QCOMPARE(twice.size(), QSize(64, 64));
        // The 64-pixel drawing itself, not the 32-pixel one scaled up.
        const QImage drawn = QImage(QStringLiteral(":/brevlo/icons/hicolor/64x64/apps/brevlo.png"))
                                 .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QImage got = twice.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        got.setDevicePixelRatio(1);
        QCOMPARE(got, drawn);
    }
};

QTEST_MAIN(TestProgramIcon)
#include "tst_programicon.moc"
