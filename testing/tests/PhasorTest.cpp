// The phasor panel: what it draws for a subtest, and where each phasor's tip lands.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>
#include <cstdlib>

#include "testing/PhasorPicture.h"
#include "testing/qt/PhasorWidget.h"
#include "testsupport/OffscreenGui.h"

namespace tarvex {
namespace {

using Grid = std::array<std::array<std::string, 4>, 3>;
const std::array<std::string, 3> kLabels = {"A", "B", "C"};

// Phases by volts, volts angle, amps, amps angle.
Grid Balanced(double lag) {
    Grid grid;
    for (int p = 0; p < 3; ++p) {
        const double angle = std::fmod(360 - p * 120, 360);
        grid[static_cast<size_t>(p)] = {"120", std::to_string(angle), "30",
                                        std::to_string(std::fmod(angle - lag + 360, 360))};
    }
    return grid;
}

TEST(Phasors, ThePictureFollowsTheSetUpAndWarnsOfReadingsOffTheirSetPoints) {
    auto picture = MakePhasorPicture(Balanced(60), "A-B-C", kLabels, {});
    EXPECT_FALSE(picture.measured);
    EXPECT_EQ(picture.volts[1].angleDegrees, 240);
    EXPECT_EQ(picture.amps[0].angleDegrees, 300);  // 60 degrees behind its voltage
    EXPECT_EQ(picture.volts[2].length, 1);
    EXPECT_TRUE(picture.warnings.empty());

    // A single-phase subtest uses phase A only.
    picture = MakePhasorPicture(Balanced(0), "S Phase", kLabels, {});
    EXPECT_EQ(picture.inUse, (std::array<bool, 3>{true, false, false}));

    // Readings while the outputs are on: one phase 8 % low, one with no current.
    picture = MakePhasorPicture(Balanced(0), "A-B-C", kLabels,
                                {{{120.5, 0}}, {{110.4, 30}}, {{119.9, 30.2}}});
    EXPECT_TRUE(picture.measured);
    EXPECT_EQ(picture.warnings,
              (std::vector<std::string>{"Phase A reads no amps",
                                        "Phase B volts 110.40, set 120.00 (more than 5 % off)"}));
    EXPECT_NEAR(picture.volts[1].length, 110.4 / 120.5, 1e-9);
}

class PhasorDrawing : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { test::UseOffscreenGui(); }

    QImage Draw(const PhasorPicture& picture) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        PhasorWidget::Draw(painter, size, picture, QFont(), Qt::black);
        return image;
    }
    // The colour a little inside a phasor's tip, on its shaft.
    QColor OnShaft(const QImage& image, double angle, double length, bool current) {
        const auto point = PhasorWidget::Tip(size, angle, length * 0.7, current).toPoint();
        return image.pixelColor(point);
    }
    static bool Red(const QColor& c) { return c.red() > 150 && c.green() < 90 && c.blue() < 90; }
    static bool Blue(const QColor& c) { return c.blue() > 150 && c.red() < 90; }
    static bool Dark(const QColor& c) { return c.lightness() < 110; }

    QSize size{260, 200};
};

TEST_F(PhasorDrawing, EachPhasorIsDrawnAtItsAngleAndLengthInItsPhasesColour) {
    const auto picture = MakePhasorPicture(Balanced(60), "A-B-C", kLabels, {});
    const auto image = Draw(picture);
    EXPECT_TRUE(Dark(OnShaft(image, 0, 1, false)));    // A volts at 0
    EXPECT_TRUE(Red(OnShaft(image, 240, 1, false)));   // B volts at 240
    EXPECT_TRUE(Blue(OnShaft(image, 120, 1, false)));  // C volts at 120
    EXPECT_TRUE(Dark(OnShaft(image, 300, 1, true)));   // A amps, 60 degrees behind
    EXPECT_TRUE(Red(OnShaft(image, 180, 1, true)));    // B amps
    // Nothing where no phasor points: between A's volts and C's amps.
    EXPECT_EQ(OnShaft(image, 90, 1, false), QColor(Qt::white));

    // C-B-A turns B and C round; a single-phase subtest draws phase A alone.
    Grid reversed = Balanced(0);
    std::swap(reversed[1][1], reversed[2][1]);
    std::swap(reversed[1][3], reversed[2][3]);
    const auto cba = Draw(MakePhasorPicture(reversed, "C-B-A", kLabels, {}));
    EXPECT_TRUE(Red(OnShaft(cba, 120, 1, false)));
    EXPECT_TRUE(Blue(OnShaft(cba, 240, 1, false)));
    const auto single = Draw(MakePhasorPicture(Balanced(0), "S Phase", kLabels, {}));
    EXPECT_TRUE(Dark(OnShaft(single, 0, 1, false)));
    EXPECT_EQ(OnShaft(single, 240, 1, false), QColor(Qt::white));
}

}  // namespace
}  // namespace tarvex
