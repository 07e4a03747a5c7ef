#include "sim/SimOptions.h"

#include <gtest/gtest.h>

namespace tarvex::sim {
namespace {

TEST(SimOptions, ReadsTheMeterAndTheLine) {
    std::string error;
    const auto options = ParseSimOptions({"--link",
                                          "/tmp/ts",
                                          "--speedup",
                                          "50",
                                          "--registration",
                                          "100.25,99.8,100.1",
                                          "--model",
                                          "14",
                                          "--registers",
                                          "varh",
                                          "--creep",
                                          "2",
                                          "--not-installed",
                                          "--noise",
                                          "0.1",
                                          "--deterministic",
                                          "--standard-error",
                                          "0.5,-0.25,0",
                                          "--cal-seconds",
                                          "30"},
                                         error);
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(options->linkPath, "/tmp/ts");
    EXPECT_EQ(options->speedup, 50);
    EXPECT_EQ(options->device.model, 14);
    EXPECT_EQ(options->device.meter.registration[1], 99.8);
    EXPECT_EQ(options->device.meter.registers, Registers::VarHours);
    EXPECT_EQ(options->device.meter.creepRevsPerMinute, 2);
    EXPECT_TRUE(options->device.meter.notInstalled);
    EXPECT_EQ(options->noise, 0);  // deterministic: no line noise
    EXPECT_EQ(options->device.standardErrorPercent[1], -0.25);
    EXPECT_EQ(options->device.calSeconds, 30);
}

TEST(SimOptions, WrongOptionsSayWhatIsWrong) {
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{"--speedup"}, "--speedup needs a value"},
        {{"--registration", "100,99"},
         "--registration takes one percentage or three (A,B,C), above 0"},
        {{"--hz", "55"}, "--hz takes 50 or 60"},
        {{"--standard-error", "60"},
         "--standard-error takes one percentage or three (A,B,C), -50 to 50"},
        {{"--bogus"}, "unknown option --bogus (see --help)"},
        {{"--tty", "/dev/ttyS0", "--link", "/tmp/x"}, "--tty and --link do not go together"},
    };
    for (const auto& [args, message] : cases) {
        std::string error;
        EXPECT_FALSE(ParseSimOptions(args, error));
        EXPECT_EQ(error, message);
    }
    std::string error = "x";
    EXPECT_FALSE(ParseSimOptions({"--help"}, error));
    EXPECT_TRUE(error.empty());
}

}  // namespace
}  // namespace tarvex::sim
