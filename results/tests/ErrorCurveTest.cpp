/*
 * Checks MakeErrorCurve, which turns tab-separated result rows into named point series, load-point
 * labels for the x axis, a stepped pass band taken from a LimitSet, a y range and a note. Row
 * builds rows in the column layout the parser reads, and Find picks a series by name. The first
 * test traces one mixed set of elements over three load points, point by point and band step by
 * step. The second runs a table of cases: percent-error display, several energies, demand rows, an
 * unreadable reading and a missing limit set.
 */
#include "results/ErrorCurve.h"

#include <gtest/gtest.h>

namespace tarvex {
namespace {

// Five lower/upper pairs, all different, so each band step shows where it came from. By the
// assertions below, the whole element at FL, LL and PF takes the first three pairs, single
// elements take the fourth, and demand rows take the fifth.
const LimitSet kLimits{{99, 101}, {98, 102}, {97, 103}, {96, 104}, {95, 105}};

// Columns in order: number, type, energy, element, load, a fixed 10, As Found, NA and As Left with
// empty columns between them, then PASS. An empty `left` leaves As Left blank, so that row yields
// no As Left point.
std::string Row(int n, const std::string& type, const std::string& energy,
                const std::string& element, const std::string& load, const std::string& found,
                const std::string& left) {
    return std::to_string(n) + "\t" + type + "\t" + energy + "\t" + element + "\t" + load +
           "\t10\t" + found + "\t\tNA\t\t" + left + "\t\tPASS";
}

// Matches Name() exactly and returns nullptr when nothing matches, so a test can assert that a
// series is absent. The pointer is valid only while `curve` lives.
const ErrorCurve::Series* Find(const ErrorCurve& curve, const std::string& name) {
    for (const auto& s : curve.series) {
        if (s.Name() == name) {
            return &s;
        }
    }
    return nullptr;
}

TEST(ErrorCurve, LoadPointsElementsAndTheBandEachPointIsJudgedAgainst) {
    // The All Element rows make the load points FL, LL and PF, in the order first seen. The Left
    // and Right rows add two more elements at FL. Row 5's blank As Left gives Right no As Left
    // series.
    const std::vector<std::string> rows = {
        Row(1, "Disk", "WH", "All Element", "FL", "100.100", "100.050"),
        Row(2, "Disk", "WH", "All Element", "LL", "99.500", "99.700"),
        Row(3, "Disk", "WH", "All Element", "PF", "100.300", "100.300"),
        Row(4, "Disk", "WH", "Left Element", "FL", "101.500", "101.200"),
        Row(5, "Disk", "WH", "Right Element", "FL", "98.800", ""),
    };
    const auto curve = MakeErrorCurve(rows, false, kLimits);
    EXPECT_EQ(curve.loadPoints, (std::vector<std::string>{"FL", "LL", "PF"}));
    // FL holds three elements, spread over 0.6 of its width around x = 0.
    const auto* all = Find(curve, "All Element As Found");
    ASSERT_NE(all, nullptr);
    ASSERT_EQ(all->points.size(), 3u);
    // All Element takes the leftmost of FL's three slots, at -0.2. Left sits at 0 and Right at
    // 0.2, as asserted below.
    EXPECT_DOUBLE_EQ(all->points[0].x, -0.2);
    EXPECT_DOUBLE_EQ(all->points[0].y, 100.1);
    // Each point keeps the number of the row it came from.
    EXPECT_EQ(all->points[0].row, 1);
    EXPECT_DOUBLE_EQ(all->points[1].x, 1.0);  // alone at LL
    // PF is the third load point, so its x is its index, 2.
    EXPECT_DOUBLE_EQ(all->points[2].x, 2.0);
    const auto* left = Find(curve, "Left Element As Left");
    ASSERT_NE(left, nullptr);
    EXPECT_DOUBLE_EQ(left->points.at(0).x, 0.0);
    EXPECT_DOUBLE_EQ(left->points.at(0).y, 101.2);
    const auto* right = Find(curve, "Right Element As Found");
    ASSERT_NE(right, nullptr);
    EXPECT_DOUBLE_EQ(right->points.at(0).x, 0.2);
    EXPECT_EQ(Find(curve, "Right Element As Left"), nullptr);  // no result yet

    // The band steps where the elements meet and fills each load point's width:
    // the whole element at FL takes FL's limits, single elements the element limits.
    ASSERT_EQ(curve.band.size(), 5u);
    // Inner edges are midpoints between slots: -0.2 and 0 meet at -0.1, and 0 and 0.2 meet at 0.1.
    // Outer edges lie 0.5 either side of a load point's index, so LL spans 0.5 to 1.5. Left and
    // Right at FL get separate steps with equal limits.
    const std::vector<ErrorCurve::BandStep> expected = {
        {-0.5, -0.1, 99, 101}, {-0.1, 0.1, 96, 104}, {0.1, 0.5, 96, 104},
        {0.5, 1.5, 98, 102},   {1.5, 2.5, 97, 103},
    };
    for (size_t i = 0; i < expected.size(); ++i) {
        // The edges come from sums of fractions such as 0.1, so they are compared within 1e-12
        // rather than exactly.
        EXPECT_NEAR(curve.band[i].from, expected[i].from, 1e-12) << i;
        EXPECT_NEAR(curve.band[i].to, expected[i].to, 1e-12) << i;
        EXPECT_EQ(curve.band[i].lower, expected[i].lower) << i;
        EXPECT_EQ(curve.band[i].upper, expected[i].upper) << i;
    }
    // The axis holds every point and the band.
    EXPECT_LT(curve.yLow, 96);
    EXPECT_GT(curve.yHigh, 104);
    // Every reading parsed and a limit set was given, so Note() is empty.
    EXPECT_EQ(curve.Note(), "");
}

TEST(ErrorCurve, UnitsEnergiesDemandAndWhatCannotBeDrawn) {
    // One case per situation. Each lists its rows, the display mode, whether kLimits is passed,
    // the expected labels, the first point's y, the first band step's lower limit and the note.
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        bool percentError;
        bool limits;
        std::vector<std::string> loadPoints;
        // bandLower is checked only when `limits` is true.
        double firstY, bandLower;
        std::string note;
    };
    // Percent error keeps the point at 0.1 but shifts the band's lower 99 to 99 - 100 = -1. Two
    // energies prefix each label with its energy. A Dmnd row prefixes its type and takes the fifth
    // pair's 95. The 999.990 reading is dropped and named in the note, so the first point is row
    // 2's 100.0.
    const std::vector<Case> cases = {
        {"percent error: points as shown, band moved by 100",
         {Row(1, "Disk", "WH", "All Element", "FL", "0.100", "0.050")},
         true,
         true,
         {"FL"},
         0.1,
         -1,
         ""},
        {"several energies name theirs",
         {Row(1, "Disk", "WH", "All Element", "FL", "100.100", "100.100"),
          Row(2, "Disk", "VARH", "All Element", "FL", "100.200", "100.200")},
         false,
         true,
         {"WH FL", "VARH FL"},
         100.1,
         99,
         ""},
        {"demand rows take the demand limits",
         {Row(1, "Dmnd", "WH", "All Element", "FL", "100.400", "100.400")},
         false,
         true,
         {"Dmnd FL"},
         100.4,
         95,
         ""},
        {"a reading that was no number is left out and named",
         {Row(1, "Disk", "WH", "All Element", "FL", "999.990", "999.990"),
          Row(2, "Disk", "WH", "All Element", "LL", "100.000", "100.000")},
         false,
         true,
         {"FL", "LL"},
         100.0,
         99,
         "Row 1 read no usable value."},
        {"no limit set: no band, said so",
         {Row(1, "Disk", "WH", "All Element", "FL", "100.100", "100.100")},
         false,
         false,
         {"FL"},
         100.1,
         0,
         "The plan names no limit set: no pass band."},
    };
    for (const auto& c : cases) {
        // The conditional has type std::optional<LimitSet>, fixed by its first branch;
        // std::nullopt converts to it.
        const auto curve = MakeErrorCurve(c.rows, c.percentError,
                                          c.limits ? std::optional(kLimits) : std::nullopt);
        EXPECT_EQ(curve.loadPoints, c.loadPoints) << c.name;
        // Guards series[0] below; .at(0) would still throw on an empty points list.
        ASSERT_FALSE(curve.series.empty()) << c.name;
        EXPECT_DOUBLE_EQ(curve.series[0].points.at(0).y, c.firstY) << c.name;
        if (c.limits) {
            ASSERT_FALSE(curve.band.empty()) << c.name;
            EXPECT_DOUBLE_EQ(curve.band[0].lower, c.bandLower) << c.name;
        } else {
            EXPECT_TRUE(curve.band.empty()) << c.name;
        }
        EXPECT_EQ(curve.Note(), c.note) << c.name;
        // Even with a single point and no band, the y range is padded on both sides of that point.
        EXPECT_LT(curve.yLow, c.firstY) << c.name;
        EXPECT_GT(curve.yHigh, c.firstY) << c.name;
    }
}

}  // namespace
}  // namespace tarvex
