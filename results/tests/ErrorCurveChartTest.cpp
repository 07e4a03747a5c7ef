/*
 * Builds an error curve from three tab-separated result rows and a limit set, renders its chart
 * offscreen into a 900x420 image, and checks pixel colours at chart coordinates mapped through the
 * "All Element As Found" series: each marker in its element's colour, and the band shaded inside
 * the limits and white outside them. Setting TARVEX_KEEP_CHART saves the image to that path.
 */
#include <gtest/gtest.h>

#include <QChart>
#include <QGraphicsScene>
#include <QImage>
#include <QPainter>
#include <QXYSeries>

#include "results/qt/ErrorCurveChart.h"
#include "testsupport/OffscreenGui.h"

namespace tarvex {
namespace {

// Colours a drawn pixel may take near `want` (antialiasing blends edges).
bool Near(QColor got, QColor want, int tolerance = 40) {
    // Sums the absolute differences of the three channels. Example: (200,0,0) against (190,10,0)
    // gives 20, which passes the default tolerance of 40.
    return std::abs(got.red() - want.red()) + std::abs(got.green() - want.green()) +
               std::abs(got.blue() - want.blue()) <=
           tolerance;
}

TEST(ErrorCurveChart, PointsStandAtTheirValuesAndTheBandAtTheLimits) {
    test::UseOffscreenGui();
    const LimitSet limits{{99, 101}, {98, 102}, {97, 103}, {96, 104}, {95, 105}};
    const auto curve =
        MakeErrorCurve({"1\tDisk\tWH\tAll Element\tFL\t10\t100.500\t\tNA\t\t100.500\t\tPASS",
                        "2\tDisk\tWH\tAll Element\tLL\t10\t99.000\t\tNA\t\t99.000\t\tPASS",
                        "3\tDisk\tWH\tLeft Element\tLL\t10\t103.000\t\tNA\t\t103.000\t\tPASS"},
                       false, limits);

    QGraphicsScene scene;
    auto* chart = MakeErrorCurveChart(curve);
    scene.addItem(chart);
    const QSizeF size(900, 420);
    // The chart geometry and the scene rect both start at (0,0), so scene positions from
    // mapToPosition are image pixels.
    chart->setGeometry(QRectF(QPointF(0, 0), size));
    scene.setSceneRect(QRectF(QPointF(0, 0), size));
    QImage image(size.toSize(), QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        scene.render(&painter);
    }
    if (const char* keep = std::getenv("TARVEX_KEEP_CHART")) {
        image.save(keep);
    }
    QXYSeries* allFound = nullptr;
    for (auto* s : chart->series()) {
        if (s->name() == "All Element As Found") {
            allFound = qobject_cast<QXYSeries*>(s);
        }
    }
    ASSERT_NE(allFound, nullptr);
    const auto pixel = [&](double x, double y) {
        const QPointF at = chart->mapToPosition(QPointF(x, y), allFound);
        return image.pixelColor(qRound(at.x()), qRound(at.y()));
    };
    // Each marker in its element's colour where its value maps.
    EXPECT_TRUE(Near(pixel(0.0, 100.5), ElementColour("All Element")));
    // The two LL points are expected either side of x = 1, one for each element.
    EXPECT_TRUE(Near(pixel(0.85, 99.0), ElementColour("All Element")));
    EXPECT_TRUE(Near(pixel(1.15, 103.0), ElementColour("Left Element")));
    // The band: inside its limits at FL (99..101), outside above and below them;
    // at LL the Left Element's band reaches 104.
    EXPECT_TRUE(Near(pixel(-0.4, 100.9), PassBandColour(), 10));
    EXPECT_TRUE(Near(pixel(-0.4, 99.1), PassBandColour(), 10));
    EXPECT_TRUE(Near(pixel(-0.4, 101.2), Qt::white, 10));
    EXPECT_TRUE(Near(pixel(-0.4, 98.8), Qt::white, 10));
    EXPECT_TRUE(Near(pixel(1.4, 103.8), PassBandColour(), 10));
    EXPECT_FALSE(Near(pixel(0.6, 103.8), PassBandColour(), 10));  // LL's whole element: 98..102
}

}  // namespace
}  // namespace tarvex
