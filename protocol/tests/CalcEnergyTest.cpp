// CalcEnergy on replies built by hand, against the values worked out from the
// formulas with the delivered tables: at 120 V the voltage range is 150 V, at
// 30 A (model 64) the current range is 50 A, so a phase's full scale is
// 6 x 150 x 50 = 45000; at 60 Hz, T = 86400 x 3600.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>

#include "ProtocolTestFixture.h"
#include "protocol/NorvikDLL.h"

namespace norvik {
namespace {

constexpr double kT = 86400.0 * 3600.0;
constexpr double kTwo30 = 1073741824.0;

std::string Words(std::uint64_t value) {
    char text[32];
    std::snprintf(text, sizeof text, "%04X,%04X,%04X,%04X", static_cast<unsigned>(value & 0xFFFF),
                  static_cast<unsigned>((value >> 16) & 0xFFFF),
                  static_cast<unsigned>((value >> 32) & 0xFFFF),
                  static_cast<unsigned>((value >> 48) & 0xFFFF));
    return text;
}

std::string Reply(const char* code, std::uint64_t a, std::uint64_t b, std::uint64_t c,
                  unsigned count = 0) {
    char tail[32];
    std::snprintf(tail, sizeof tail, ",%04X,%04X", count & 0xFFFF, (count >> 16) & 0xFFFF);
    return std::string(code) + "," + Words(a) + "," + Words(b) + "," + Words(c) + tail;
}

class CalcEnergyTest : public test::ProtocolTest {
  protected:
    void SetUp() override { UseStationDatabase(); }

    // Three phases at 120 V and `amps`, unity power factor, model 64, set 1.
    EnergyVals Calc(const std::string& reply, int rangeMode = 1, int skipCorrection = 1,
                    int whEnergy = 1, int scaleByCount = 0, double referenceCount = 0,
                    float amps = 30, long speed = 86400, float angleA = 0) {
        return CalcEnergy(reply.c_str(), 0, angleA, 120, amps, 240, 120, amps, 120, 120, amps,
                          rangeMode, referenceCount, skipCorrection, whEnergy, scaleByCount, 0,
                          speed, 64, 1);
    }
};

TEST_F(CalcEnergyTest, AccumulatorWordsLeastSignificantFirstAndNegatives) {
    struct Case {
        const char* words;
        double accumulator;
    };
    const Case cases[] = {
        {"0001,0000,0000,0000", 1},
        {"0000,4000,0000,0000", kTwo30},
        {"FFFF,FFFF,FFFF,FFFF", -1},
        {"0000,0000,0000,8000",
         -(65535.0 * 65536 + 65535.0 * 4294967296.0 + 32767.0 * 281474976710656.0)},
    };
    for (const auto& c : cases) {
        const std::string reply =
            std::string("0031,") + c.words + ",0000,0000,0000,0000,0000,0000,0000,0000,000A,0000";
        const auto result = Calc(reply);
        const float expected = static_cast<float>(45000 * c.accumulator / kTwo30 / kT);
        EXPECT_FLOAT_EQ(result.energy, expected) << c.words;
        EXPECT_EQ(result.count, 10);
        EXPECT_EQ(result.code, 31);
        EXPECT_EQ(result.phaseA, 0);
    }
}

TEST_F(CalcEnergyTest, EnergyByRangeModeAndCount) {
    const auto reply = Reply("0031", 1ull << 30, 1ull << 30, 1ull << 30, 0x10005);
    const double onePhase = 45000 / kT;
    EXPECT_FLOAT_EQ(Calc(reply).energy, static_cast<float>(3 * onePhase));
    EXPECT_EQ(Calc(reply).count, 65541);
    // Range mode 2 doubles the energy (one common current range, here the same).
    EXPECT_FLOAT_EQ(Calc(reply, 2).energy, static_cast<float>(2 * 3 * onePhase));
    // Scaled by reference count / count; a count of 0 leaves it as it is.
    EXPECT_FLOAT_EQ(Calc(reply, 1, 1, 1, 1, 2 * 65541.0).energy,
                    static_cast<float>(2 * 3 * onePhase));
    EXPECT_FLOAT_EQ(
        Calc(Reply("0031", 1ull << 30, 1ull << 30, 1ull << 30, 0), 1, 1, 1, 1, 500).energy,
        static_cast<float>(3 * onePhase));
    // Both counts 0: still unscaled, not 0.
    EXPECT_FLOAT_EQ(
        Calc(Reply("0031", 1ull << 30, 1ull << 30, 1ull << 30, 0), 1, 1, 1, 1, 0).energy,
        static_cast<float>(3 * onePhase));
}

TEST_F(CalcEnergyTest, PhaseFlagsByRangeMode) {
    // Phase B has current but no voltage: it counts only when either is enough.
    const auto reply = Reply("0031", 1ull << 30, 1ull << 30, 0);
    const auto withoutB = CalcEnergy(reply.c_str(), 0, 0, 120, 30, 0, 0, 30, 0, 120, 30, 1, 0, 1, 1,
                                     0, 0, 86400, 64, 1);
    EXPECT_FLOAT_EQ(withoutB.energy, static_cast<float>(45000 / kT));
    // Range mode 3: B counts, at 0 V with the lowest voltage range (75 V).
    const auto withB = CalcEnergy(reply.c_str(), 0, 0, 120, 30, 0, 0, 30, 0, 120, 30, 3, 0, 1, 1, 0,
                                  0, 86400, 64, 1);
    EXPECT_FLOAT_EQ(withB.energy, static_cast<float>(3 * (45000 + 6 * 75 * 50) / kT));
}

TEST_F(CalcEnergyTest, RmsRepliesGiveThePhaseValues) {
    // V = sqrt(acc / 1440) x 1e-6 x 150 is 120 V for acc = 1440 x (0.8e6)^2.
    const auto volts = static_cast<std::uint64_t>(1440 * 0.8e6 * 0.8e6);
    const auto halfVolts = static_cast<std::uint64_t>(1440 * 0.4e6 * 0.4e6);
    const auto rms = Calc(Reply("0034", volts, halfVolts, 0));
    EXPECT_NEAR(rms.phaseA, 120, 1e-4);
    EXPECT_NEAR(rms.phaseB, 60, 1e-4);
    EXPECT_EQ(rms.phaseC, 0);
    EXPECT_EQ(rms.energy, 0);
    EXPECT_EQ(rms.count, 0);
    EXPECT_EQ(rms.code, 34);

    // Current: 30 A in the 50 A range is 0.6e6 before scaling.
    const auto amps = static_cast<std::uint64_t>(1440 * 0.6e6 * 0.6e6);
    const auto current = Calc(Reply("0035", amps, amps, amps));
    EXPECT_NEAR(current.phaseA, 30, 1e-4);
    EXPECT_NEAR(current.phaseC, 30, 1e-4);
    // Range mode 2: the common range of the largest current, and doubled.
    const auto common = CalcEnergy(Reply("0035", amps, amps, amps).c_str(), 0, 0, 120, 30, 0, 120,
                                   5, 0, 120, 1, 2, 0, 1, 1, 0, 0, 86400, 64, 1);
    EXPECT_NEAR(common.phaseB, 60, 1e-4);
    // A garbled negative accumulator of squares reads 0, never NaN.
    EXPECT_EQ(Calc(Reply("0034", ~0ull, 0, 0)).phaseA, 0);
}

TEST_F(CalcEnergyTest, CalibrationCorrectionInterpolatesInCurrent) {
    // Phase A watt-hour factors at 120 V, 0 degrees: 1.01 at 15 A, 1.02 at 30 A.
    Change(
        "UPDATE cald SET percentcorrect = 1.01 WHERE energy = \"WH\" AND phase = \"CALA\" AND "
        "phaseangle = 0 AND voltage = 120 AND current = 15");
    Change(
        "UPDATE cald SET percentcorrect = 1.02 WHERE energy = \"WH\" AND phase = \"CALA\" AND "
        "phaseangle = 0 AND voltage = 120 AND current = 30");
    const auto reply = Reply("0031", 1ull << 30, 0, 0);
    const double plain = 45000 / kT;
    // At 30 A the stored factor; at 20 A a third of the way from 15 A to 30 A.
    EXPECT_FLOAT_EQ(Calc(reply, 1, 0).energy, static_cast<float>(plain * 1.02f));
    const auto at20 = CalcEnergy(reply.c_str(), 0, 0, 120, 20, 240, 120, 20, 120, 120, 20, 1, 0, 0,
                                 1, 0, 0, 86400, 64, 1);
    const double factor20 = 1.01f + (1.02f - 1.01f) * (20.0 - 15) / (30 - 15);
    EXPECT_FLOAT_EQ(at20.energy, static_cast<float>(factor20 * 45000 / kT));
    // The reactive factors are still neutral.
    EXPECT_FLOAT_EQ(Calc(reply, 1, 0, 0).energy, static_cast<float>(plain));
}

TEST_F(CalcEnergyTest, MinusThirtyDegreesUsesTheSixtyDegreeWattRowsAndThirtyDegreeVarRows) {
    Change(
        "UPDATE cald SET percentcorrect = 0.98 WHERE energy = \"WH\" AND phase = \"CALA\" AND "
        "phaseangle = 60 AND voltage = 120 AND current = 30");
    Change(
        "UPDATE cald SET percentcorrect = 1.03 WHERE energy = \"VAR\" AND phase = \"CALA\" AND "
        "phaseangle = 30 AND voltage = 120 AND current = 30");
    const auto reply = Reply("0031", 1ull << 30, 0, 0);
    const double plain = 45000 / kT;
    EXPECT_FLOAT_EQ(Calc(reply, 1, 0, 1, 0, 0, 30, 86400, -30).energy,
                    static_cast<float>(plain * 0.98f));
    EXPECT_FLOAT_EQ(Calc(reply, 1, 0, 0, 0, 0, 30, 86400, -30).energy,
                    static_cast<float>(plain * 1.03f));
    // At 0 degrees the 0-degree watt rows (neutral) hold.
    EXPECT_FLOAT_EQ(Calc(reply, 1, 0, 1).energy, static_cast<float>(plain));
}

TEST_F(CalcEnergyTest, ATenAmpTestOnAOneAndTenAmpSetUsesTheTenAmpFactor) {
    for (const char* row : {"(2, \"WH\", \"CALA\", 0, 120, 1, 1.05, 1)",
                            "(2, \"WH\", \"CALA\", 0, 120, 10, 0.97, 1)"}) {
        Change(std::string("INSERT INTO cald (calid, energy, phase, phaseangle, voltage, current, "
                           "percentcorrect, temp) VALUES ") +
               row);
    }
    const auto reply = Reply("0031", 1ull << 30, 0, 0);
    const auto result = CalcEnergy(reply.c_str(), 0, 0, 120, 10, 240, 0, 0, 120, 0, 0, 1, 0, 0, 1,
                                   0, 0, 86400, 64, 2);
    EXPECT_FLOAT_EQ(result.energy, static_cast<float>(0.97f * 6 * 150 * 10 / kT));
}

TEST_F(CalcEnergyTest, NoTimeBaseOrMissingRangeGivesZeroNeverInfinity) {
    const auto reply = Reply("0031", 1ull << 30, 1ull << 30, 1ull << 30, 10);
    const auto noSpeed = Calc(reply, 1, 1, 1, 0, 0, 30, 0);
    EXPECT_EQ(noSpeed.energy, 0);
    EXPECT_EQ(noSpeed.count, 10);
    EXPECT_TRUE(messages.empty());

    const auto tooMuch = Calc(reply, 1, 1, 1, 0, 0, 500);
    EXPECT_EQ(tooMuch.energy, 0);
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.front().first, "No current range for 500 on phase A.");
}

TEST_F(CalcEnergyTest, ADatabaseThatWillNotOpenIsToldOnceUntilItOpensAgain) {
    const auto broken = home / "broken.mdb";
    std::ofstream(broken).close();  // 0 bytes
    profile.WriteProfileString("Settings", "DBPath", broken.string());
    const auto reply = Reply("0031", 1ull << 30, 1ull << 30, 1ull << 30, 10);
    Calc(reply, 1, 0);  // with correction: dozens of lookups
    Calc(reply, 1, 0);
    EXPECT_EQ(messages.size(), 1u) << (messages.empty() ? "" : messages.back().first);
    // Mended, it works; broken again, it is told again.
    profile.WriteProfileString("Settings", "DBPath", dbPath.string());
    EXPECT_GT(Calc(reply, 1, 0).energy, 0);
    profile.WriteProfileString("Settings", "DBPath", broken.string());
    Calc(reply, 1, 0);
    EXPECT_EQ(messages.size(), 2u);
}

}  // namespace
}  // namespace norvik
