/*
 * Checks ParseSimOptions on argument lists. A full set lands in the options and in their device
 * config, and each malformed option gives nothing with its message in error. --help also gives
 * nothing, but leaves error empty.
 */
#include "sim/SimOptions.h"

#include <gtest/gtest.h>

namespace tarvex::sim {
namespace {

TEST(SimOptions, ReadsTheMeterAndTheLine) {
    std::string error;
    // --not-installed and --deterministic take no value; each of the others takes the next
    // argument.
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
                                          "30",
                                          "--latency",
                                          "40,20",
                                          "--corrupt",
                                          "31,3,7,4"},
                                         error);
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(options->linkPath, "/tmp/ts");
    EXPECT_EQ(options->speedup, 50);
    EXPECT_EQ(options->device.model, 14);
    // A three-value --registration fills phases A, B and C in order, so the second value lands in
    // index 1.
    EXPECT_EQ(options->device.meter.registration[1], 99.8);
    EXPECT_EQ(options->device.meter.registers, Registers::VarHours);
    EXPECT_EQ(options->device.meter.creepRevsPerMinute, 2);
    EXPECT_TRUE(options->device.meter.notInstalled);
    EXPECT_EQ(options->noise, 0.1);  // seeded: the same noise every run
    // "40,20" splits into the latency and its jitter, both in milliseconds.
    EXPECT_EQ(options->latencyMs, 40);
    EXPECT_EQ(options->jitterMs, 20);
    ASSERT_EQ(options->corruptions.size(), 1u);
    // The four --corrupt parts are kept as they are given: the reply code as text, the count, the
    // position and the character.
    EXPECT_EQ(options->corruptions[0].code, "31");
    EXPECT_EQ(options->corruptions[0].nth, 3);
    EXPECT_EQ(options->corruptions[0].position, 7u);
    EXPECT_EQ(options->corruptions[0].character, '4');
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
        {{"--latency", "40,x"}, "--latency takes MS or MS,JITTER, 0 to 60000"},
        {{"--corrupt", "31,0,7,4"}, "--corrupt takes CODE,N,POS,CHAR, e.g. 31,3,7,4"},
    };
    // Each case starts from an empty error, so the message compared is the one that case produced.
    for (const auto& [args, message] : cases) {
        std::string error;
        EXPECT_FALSE(ParseSimOptions(args, error));
        EXPECT_EQ(error, message);
    }
    // Error starts non-empty, so the check below shows that --help clears it rather than leaving
    // it as it was.
    std::string error = "x";
    EXPECT_FALSE(ParseSimOptions({"--help"}, error));
    EXPECT_TRUE(error.empty());
}

}  // namespace
}  // namespace tarvex::sim
