/*
 * Checks ParseSetupCommand on set-up texts. The first seventeen comma-separated fields fill the
 * set-up's members, and anything after them is kept as text in tail. Texts that are too short or
 * that have a field that is not hex give nothing.
 */
#include "sim/SetupCommand.h"

#include <gtest/gtest.h>

namespace tarvex::sim {
namespace {

TEST(SetupCommand, ReadsTheSeventeenFieldsAndTheTail) {
    const auto setup = ParseSetupCommand(
        "21,10,1,333,222,FFFFF448,5DC0,2EE0,0,5DC0,2EE0,3E8,1388,FA,2F26,2EF4,2EE0,1,6,A,0");
    ASSERT_TRUE(setup);
    EXPECT_EQ(setup->code, 21);
    EXPECT_EQ(setup->form, 16);
    EXPECT_EQ(setup->mode, 1);
    EXPECT_EQ(setup->currentCodes, "333");
    EXPECT_EQ(setup->voltageCodes, "222");
    // Angles and volts are hex hundredths, and the form field is hex while the code is not (10
    // gives 16). For example, FFFFF448 is -3000 as a signed 32-bit value, so -30 degrees; 5DC0 =
    // 24000 gives 240; 2F26 = 12070 gives 120.70 V.
    EXPECT_DOUBLE_EQ(setup->ampsAngle[0], -30);
    EXPECT_DOUBLE_EQ(setup->ampsAngle[1], 240);
    EXPECT_DOUBLE_EQ(setup->voltsAngle[2], 120);
    EXPECT_EQ(setup->currentCounts[0], 1000);
    EXPECT_EQ(setup->currentCounts[2], 250);
    EXPECT_DOUBLE_EQ(setup->volts[0], 120.70);
    EXPECT_EQ(setup->tail, (std::vector<std::string>{"1", "6", "A", "0"}));

    const auto jog = ParseSetupCommand("22,2,0,464,212,0,0,4650,0,0,4650,7530,0,7530,2EE0,0,2EE0");
    ASSERT_TRUE(jog);
    EXPECT_TRUE(jog->tail.empty());
}

TEST(SetupCommand, RefusesTextsThatAreNotSetups) {
    for (const char* text :
         {"", "21", "21,10,0,444,222,0,0,0", "21,10,0,444,222,X,0,0,0,0,0,0,0,0,0,0,0",
          "2x,10,0,444,222,0,0,0,0,0,0,0,0,0,0,0,0"}) {
        EXPECT_FALSE(ParseSetupCommand(text)) << text;
    }
}

}  // namespace
}  // namespace tarvex::sim
