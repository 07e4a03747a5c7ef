// The device in its own time, its replies read back with the station's library.
#include "sim/TestSetDevice.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "platform/Profile.h"
#include "protocol/NorvikDLL.h"
#include "testsupport/StationDb.h"

namespace tarvex::sim {
namespace {

class TestSetDeviceTest : public test::StationDbTest {
  protected:
    // The station's library reads the same database to decode the replies.
    void SetUp() override { Profile().WriteProfileString("Settings", "DBPath", dbPath.string()); }

    TestSetDevice MakeDevice(DeviceConfig config = {}) {
        std::string error;
        auto tables = DeviceTables::Load(test::DeliveredStationTemplate().string(), error);
        EXPECT_TRUE(tables) << error;
        return TestSetDevice(std::move(*tables), config);
    }

    // Runs a set-up until its END and gives the registration the station computes
    // from the flags and energy replies: 100 x Kh x revs / measured energy.
    static double Registration(TestSetDevice& device, const std::string& setup, double kh, int revs,
                               float amps = 30) {
        EXPECT_EQ(device.Command(setup, 0).front().substr(0, 4), "0021");
        const auto end = device.NextEventTime();
        EXPECT_TRUE(end);
        EXPECT_TRUE(device.Advance(*end - 1e-3).empty());
        EXPECT_EQ(device.Advance(*end), (std::vector<std::string>{"0028"}));
        const auto flags = norvik::Flags(device.Command("0033", *end + 5).front().c_str(), 1);
        EXPECT_EQ(flags->values[3], static_cast<unsigned>(revs));
        const auto energy = norvik::CalcEnergy(device.Command("0031", *end + 6).front().c_str(), 0,
                                               0, 120, amps, 0, 120, amps, 0, 120, amps, 1,
                                               flags->values[0], 1, 1, 1, 0, 86400, 64, 1);
        return 100 * kh * revs / energy.energy;
    }
};

// Form 76 (form number 16 = 0x10), 120 V, 30 A a phase, unity power factor.
constexpr const char* kFullLoad =
    "21,10,0,444,222,0,5DC0,2EE0,0,5DC0,2EE0,7530,7530,7530,2EE0,2EE0,2EE0,1,6,A,0";

TEST_F(TestSetDeviceTest, AFastMeterRegistersFastAtFullLightAndPowerFactorLoad) {
    DeviceConfig config;
    config.meter.registration[0] = config.meter.registration[1] = config.meter.registration[2] =
        100.25;
    auto device = MakeDevice(config);
    EXPECT_NEAR(Registration(device, kFullLoad, 7.2, 10), 100.25, 0.0001);
    // Light load: 3 A (0xBB8), 2 revolutions.
    EXPECT_NEAR(
        Registration(device,
                     "21,10,0,333,222,0,5DC0,2EE0,0,5DC0,2EE0,BB8,BB8,BB8,2EE0,2EE0,2EE0,1,6,2,0",
                     7.2, 2, 3),
        100.25, 0.0001);
    // Power factor: currents 60 degrees behind, 5 revolutions.
    EXPECT_NEAR(
        Registration(
            device,
            "21,10,0,444,222,1770,7530,4650,0,5DC0,2EE0,7530,7530,7530,2EE0,2EE0,2EE0,1,6,5,0", 7.2,
            5),
        100.25, 0.0001);
}

TEST_F(TestSetDeviceTest, EachElementRegistersItsOwnWay) {
    DeviceConfig config;
    config.meter.registration[0] = 100.25;
    config.meter.registration[1] = 99.80;
    config.meter.registration[2] = 100.10;
    auto device = MakeDevice(config);
    // All elements at equal power: the mean of the three.
    EXPECT_NEAR(Registration(device, kFullLoad, 7.2, 10), (100.25 + 99.80 + 100.10) / 3, 0.0001);
    // Left element: current on phase A only.
    EXPECT_NEAR(
        Registration(device,
                     "21,10,0,004,222,0,5DC0,2EE0,0,5DC0,2EE0,7530,0,0,2EE0,2EE0,2EE0,1,6,5,0", 7.2,
                     5),
        100.25, 0.0001);
    EXPECT_NEAR(
        Registration(device,
                     "21,10,0,400,222,0,5DC0,2EE0,0,5DC0,2EE0,0,0,7530,2EE0,2EE0,2EE0,1,6,5,0", 7.2,
                     5),
        100.10, 0.0001);
}

TEST_F(TestSetDeviceTest, RmsRepliesGiveTheAppliedVoltsAndAmps) {
    auto device = MakeDevice();
    device.Command(kFullLoad, 0);
    const auto volts = norvik::CalcEnergy(device.Command("34", 1).front().c_str(), 0, 0, 120, 30, 0,
                                          120, 30, 0, 120, 30, 1, 0, 1, 1, 0, 0, 86400, 64, 1);
    EXPECT_NEAR(volts.phaseA, 120, 1e-3);
    EXPECT_NEAR(volts.phaseC, 120, 1e-3);
    const auto amps = norvik::CalcEnergy(device.Command("35", 1).front().c_str(), 0, 0, 120, 30, 0,
                                         120, 30, 0, 120, 30, 1, 0, 1, 1, 0, 0, 86400, 64, 1);
    EXPECT_NEAR(amps.phaseB, 30, 1e-3);
}

TEST_F(TestSetDeviceTest, EndCommandsAreAcknowledgedAndSwitchTheOutputsOff) {
    auto device = MakeDevice();
    for (const char* end : {"0028,0000", "0028,0001", "0028,0002", "0028", "28,0000"}) {
        device.Command(kFullLoad, 0);
        EXPECT_EQ(device.Command(end, 1), (std::vector<std::string>{"0028"})) << end;
        EXPECT_FALSE(device.NextEventTime());
        EXPECT_NE(device.Status(2).find("outputs off"), std::string::npos);
    }
}

TEST_F(TestSetDeviceTest, ANewSetupReplacesTheRunningOne) {
    auto device = MakeDevice();
    device.Command(kFullLoad, 0);
    const double firstEnd = *device.NextEventTime();
    device.Command(kFullLoad, 10);
    EXPECT_NEAR(*device.NextEventTime(), 10 + firstEnd, 1e-9);
    EXPECT_TRUE(device.Advance(firstEnd + 1).empty());
    const auto flags = norvik::Flags(device.Command("0033", 12).front().c_str(), 1);
    EXPECT_EQ(flags->values[0], 2u * 86400);  // counted from the second set-up
}

TEST_F(TestSetDeviceTest, TimedRunsAndAMeterThatIsNotInstalled) {
    DeviceConfig config;
    config.meter.notInstalled = true;
    auto device = MakeDevice(config);
    // A warm-up of 30 s: 30 x 86400 counts = 0x278D00.
    device.Command(
        "21,10,0,444,222,0,5DC0,2EE0,0,5DC0,2EE0,7530,7530,7530,2EE0,2EE0,2EE0,3,0,8D00,27", 0);
    EXPECT_NEAR(*device.NextEventTime(), 30, 1e-9);
    EXPECT_EQ(device.Advance(30), (std::vector<std::string>{"0028"}));
    // A test that counts the meter's disk: it is not in its socket.
    EXPECT_EQ(device.Command(kFullLoad, 31), (std::vector<std::string>{"0021", "0028,0002"}));
    // Jog runs until it is ended.
    EXPECT_EQ(
        device.Command("22,10,0,444,222,0,5DC0,2EE0,0,5DC0,2EE0,7530,7530,7530,2EE0,2EE0,2EE0", 40),
        (std::vector<std::string>{"0022"}));
    EXPECT_FALSE(device.NextEventTime());
}

// A calibration point: the standard is gated for the calibration time whatever
// the count sent, and reads the outputs' energy with its own error, per phase.
TEST_F(TestSetDeviceTest, ACalibrationPointIsAGatedReadingOfTheStandard) {
    DeviceConfig config;
    config.calSeconds = 40;
    config.standardErrorPercent[1] = -0.5;  // phase B reads low
    auto device = MakeDevice(config);
    // Phase B alone, 240 V, 2.5 A at 0 degrees, count 29, test kind 3.
    const std::string setup =
        norvik::Measure("62", "0", "0", "0", "0", "240", "0", "0", "0", "0", "0", "2.5", "0", -1, 0,
                        29, 3, 0, 0, 0, 0, 0, 0, 86400, 64);
    ASSERT_FALSE(setup.empty());
    EXPECT_EQ(device.Command(setup.substr(0, setup.size() - 1), 0),
              std::vector<std::string>{"0021"});
    EXPECT_NEAR(*device.NextEventTime(), 40, 1e-9);
    const auto half = norvik::Flags(device.Command("33", 20).front().c_str(), 1);
    EXPECT_EQ(half->values[3], 14u);  // progress rises to the count sent
    EXPECT_EQ(half->values[0], 20u * 86400);
    EXPECT_EQ(device.Advance(40), (std::vector<std::string>{"0028"}));
    // After the END the readings stand still.
    const auto flags = norvik::Flags(device.Command("0033", 45).front().c_str(), 1);
    EXPECT_EQ(flags->values[3], 29u);
    EXPECT_EQ(flags->values[0], 40u * 86400);
    const auto real =
        norvik::CalcEnergy(device.Command("0031", 50).front().c_str(), 0, 0, 0, 0, 0, 240, 2.5, 0,
                           0, 0, 1, flags->values[0], 1, 1, 1, 0, 86400, 64, 1);
    EXPECT_NEAR(real.energy, 240 * 2.5 * 40 / 3600.0 * 0.995, 1e-5);
    const auto reactive =
        norvik::CalcEnergy(device.Command("0032", 60).front().c_str(), 0, 0, 0, 0, 0, 240, 2.5, 0,
                           0, 0, 1, flags->values[0], 1, 0, 1, 0, 86400, 64, 1);
    EXPECT_NEAR(reactive.energy, 0, 1e-6);
}

TEST_F(TestSetDeviceTest, PanelRepliesDecodeAsTheStationReadsThem) {
    auto device = MakeDevice();
    EXPECT_EQ(norvik::Barcode(TestSetDevice::Barcode("Y7-12345678").c_str()), "Y712345678");
    EXPECT_STREQ(norvik::ParseTestSet(device.PressStartStop().c_str()), "SWITCHES");
    EXPECT_STREQ(norvik::ParseTestSet(device.StartUpError().c_str()), "STARTUPERR");
    EXPECT_STREQ(norvik::ParseTestSet(device.TestError().c_str()), "TESTERR");
    EXPECT_STREQ(norvik::ParseTestSet(device.DistortionReport().c_str()), "DISTORTION");
    const auto revision = norvik::HandleRevision(device.Command("0014", 0).front().c_str());
    EXPECT_STREQ(revision->modelCode, "64");
    EXPECT_EQ(device.Command("17", 0), (std::vector<std::string>{"0017", "0011,0011,0011,0011"}));
}

}  // namespace
}  // namespace tarvex::sim

namespace tarvex::sim {
namespace {

// Form 76's full-load set-up without its tail.
constexpr const char* kSetup =
    "21,10,0,444,222,0,5DC0,2EE0,0,5DC0,2EE0,7530,7530,7530,2EE0,2EE0,2EE0,";

class OutputFlows : public TestSetDeviceTest {};

TEST_F(OutputFlows, VoltsOnStaysOnUntilAnEndCommand) {
    auto device = MakeDevice();
    EXPECT_EQ(device.Command(std::string(kSetup) + "3,0,1,0", 0), std::vector<std::string>{"0021"});
    EXPECT_FALSE(device.NextEventTime());
    EXPECT_TRUE(device.Advance(1000).empty());
    EXPECT_NE(device.Command("0034", 1001).front(),
              "0034,0000,0000,0000,0000,0000,0000,0000,0000,"
              "0000,0000,0000,0000,0000,0000");
    EXPECT_EQ(device.Command("0028,0001", 1002), std::vector<std::string>{"0028"});
    EXPECT_EQ(device.Command("0034", 1003).front(),
              "0034,0000,0000,0000,0000,0000,0000,0000,0000,"
              "0000,0000,0000,0000,0000,0000");
}

TEST_F(OutputFlows, ASamplingRunEndsWithTheOutputsOff) {
    auto device = MakeDevice();
    EXPECT_EQ(device.Command(std::string(kSetup) + "3,6,9780,6", 0),
              std::vector<std::string>{"0021"});
    const auto end = device.NextEventTime();
    ASSERT_TRUE(end);
    EXPECT_NEAR(*end, 5, 1e-9);  // 0x69780 counts at 86400 a second
    EXPECT_EQ(device.Advance(*end), std::vector<std::string>{"0028"});
    EXPECT_EQ(device.Command("0034", *end + 1).front(),
              "0034,0000,0000,0000,0000,0000,0000,0000,0000,0000,0000,0000,0000,0000,0000");
}

TEST_F(OutputFlows, ASamplingTestSetEchoesAWarmUpBegunWithTheOutputsOff) {
    DeviceConfig config;
    config.model = 31;
    auto device = MakeDevice(config);
    const std::string warmup = std::string(kSetup) + "3,0,5180,7";  // 0x75180: 480000 counts
    EXPECT_EQ(device.Command(warmup, 0), (std::vector<std::string>{"0021", "0028"}));
    ASSERT_TRUE(device.NextEventTime());
    EXPECT_EQ(device.Advance(*device.NextEventTime()), std::vector<std::string>{"0028"});
    // With the outputs on, no echo; and model 64 never echoes.
    EXPECT_EQ(device.Command(std::string(kSetup) + "3,0,1,0", 100),
              std::vector<std::string>{"0021"});
    EXPECT_EQ(device.Command(warmup, 101), std::vector<std::string>{"0021"});
    auto model64 = MakeDevice();
    EXPECT_EQ(model64.Command(warmup, 0), std::vector<std::string>{"0021"});
}

}  // namespace
}  // namespace tarvex::sim

namespace tarvex::sim {
namespace {

TEST_F(OutputFlows, TheDemandRegisterFollowsTheAppliedPower) {
    DeviceConfig config;
    config.meter.registration[0] = config.meter.registration[1] = config.meter.registration[2] =
        100.25;
    auto device = MakeDevice(config);
    EXPECT_EQ(device.MeterDemandKw(), 0);
    device.Command(kFullLoad, 0);  // 3 x 120 V x 30 A
    EXPECT_NEAR(device.MeterDemandKw(), 10.827, 1e-9);
    EXPECT_NE(device.Status(1).find("demand register 10.8270 kW"), std::string::npos);
    config.meter.demandReading = 4.5;  // a reading given on the command line stands
    auto fixed = MakeDevice(config);
    EXPECT_EQ(fixed.MeterDemandKw(), 4.5);
}

}  // namespace
}  // namespace tarvex::sim
