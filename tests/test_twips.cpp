// Twips to pixels at other resolutions than the offscreen tests' 96 dots per inch,
// where most design lengths fall on whole pixels and rounding faults hide.

#include "controls/twips.h"

#include <QtTest>

class TestTwips : public QObject {
    Q_OBJECT
private slots:
    void twipsToPixels_data()
    {
        QTest::addColumn<double>("twips");
        QTest::addColumn<double>("dpi");
        QTest::addColumn<int>("pixels");
        QTest::newRow("whole at 96") << 1335.0 << 96.0 << 89;
        QTest::newRow("fraction rounds to nearest") << 25.0 << 96.0 << 2;
        QTest::newRow("half rounds up") << 7.5 << 96.0 << 1;
        QTest::newRow("quarter rounds down at 120") << 255.0 << 120.0 << 21;
        QTest::newRow("half at 120") << 90.0 << 120.0 << 8;
        QTest::newRow("half at 144") << 255.0 << 144.0 << 26;
        QTest::newRow("fractional dpi") << 1440.0 << 97.5 << 98;
        QTest::newRow("zero") << 0.0 << 144.0 << 0;
    }
    void twipsToPixels()
    {
        QFETCH(double, twips);
        QFETCH(double, dpi);
        QFETCH(int, pixels);
        QCOMPARE(TwipsToPixels(twips, dpi), pixels);
    }

    void pixelsToTwips_data()
    {
        QTest::addColumn<int>("pixels");
        QTest::addColumn<double>("dpi");
        QTest::addColumn<double>("twips");
        QTest::newRow("96") << 17 << 96.0 << 255.0;
        QTest::newRow("not rounded") << 1 << 128.0 << 11.25;
        QTest::newRow("144") << 3 << 144.0 << 30.0;
    }
    void pixelsToTwips()
    {
        QFETCH(int, pixels);
        QFETCH(double, dpi);
        QFETCH(double, twips);
        QCOMPARE(PixelsToTwips(pixels, dpi), twips);
    }

    // The layouts read sizes back in twips and set them again: a size that is
    // not changed must come back to the same pixel.
    void roundTripKeepsPixels()
    {
        for (double dpi : {72.0, 96.0, 97.5, 120.0, 144.0, 192.0})
            for (int px = 0; px <= 4000; ++px)
                QCOMPARE(TwipsToPixels(PixelsToTwips(px, dpi), dpi), px);
    }
};

QTEST_APPLESS_MAIN(TestTwips)
#include "test_twips.moc"
