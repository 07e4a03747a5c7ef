#include "calibration/ReferencePulses.h"

#include <gtest/gtest.h>

namespace tarvex {
namespace {

// Pulse counts computed from the reference meter's formula, step by step.
TEST(ReferencePulses, CountsInTheReferenceMetersIntegerSteps) {
    struct Case {
        double ke, seconds, volts, amps, angle;
        bool reactive;
        long long k, p, q, pulses;
        double energy;
    };
    const Case cases[] = {
        // A point too short to count: the minimum of 10 pulses.
        {2.5, 10, 120, 5, 0, false, 25000000, 0, 0, 10, 25000},
        {0.0009765625, 60, 120, 10, 0, false, 9765, 737, 20, 20, 19.53125},
        {0.00002, 36, 120, 10, 0, false, 200, 21600, 600, 600, 12},
        {0.00002, 36, 120, 10, 60, false, 200, 21600, 600, 300, 6},
        // "VAR" at 0 degrees takes 90; the degree factor, a little under pi / 180,
        // leaves sin just under 1, and the truncation drops a pulse.
        {0.00002, 36, 120, 10, 0, true, 200, 21600, 600, 599, 11.98},
        {0.00002, 36, 240, 2.5, 30, true, 200, 10800, 300, 149, 2.98},
        // An angle of 90 is 0 modulo 90: full cosine for "WH".
        {0.00002, 36, 120, 10, 90, false, 200, 21600, 600, 600, 12},
        // A tiny Ke and an hour at 480 V and 200 A: past 32 bits.
        {1e-7, 3600, 480, 200, 0, false, 1, 3456000000000 / 100, 960000000, 960000000, 96000},
    };
    for (const auto& c : cases) {
        const auto r = ReferencePulses(c.ke, c.seconds, c.volts, c.amps, c.angle, c.reactive);
        ASSERT_TRUE(r) << c.ke;
        EXPECT_EQ(r->k, c.k) << c.ke << " " << c.angle;
        EXPECT_EQ(r->p, c.p) << c.ke << " " << c.angle;
        EXPECT_EQ(r->q, c.q) << c.ke << " " << c.angle;
        EXPECT_EQ(r->pulses, c.pulses) << c.ke << " " << c.angle;
        EXPECT_NEAR(r->energy, c.energy, 1e-9) << c.ke << " " << c.angle;
    }
}

TEST(ReferencePulses, AKeBelowTheCountableIsRefused) {
    for (const double ke : {0.0, 5e-8, -5e-8}) {
        EXPECT_FALSE(ReferencePulses(ke, 60, 120, 10, 0, false)) << ke;
    }
}

TEST(ReferencePulses, TimeLeftCountsTheRowsFromTheSelectedOne) {
    EXPECT_EQ(TimeLeftText(3, 0, 60), "0:03:45");
    EXPECT_EQ(TimeLeftText(10, 2, 60), "0:10:00");
    EXPECT_EQ(TimeLeftText(40, 0, 120), "1:30:00");
    EXPECT_EQ(TimeLeftText(1, 0, 2.5), "0:00:17");
}

}  // namespace
}  // namespace tarvex
