// Set-up commands against cases worked by hand from the delivered tables:
// voltage ranges 75 "1", 150 "2", 300 "3", 600 "4"; model 64 current ranges
// 0 "0", 0.5 "1", 2.5 "2", 10 "3", 50 "4", 200 "5"; model 64 current factor 1000.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "ProtocolTestFixture.h"
#include "protocol/NorvikDLL.h"

namespace norvik {
namespace {

class SetupCommands : public test::ProtocolTest {
  protected:
    void SetUp() override { UseStationDatabase(); }
};

// Form 76 (form number 16) at full load, 120 V and 30 A on each phase.
#define FULL_LOAD "16", "0", "240", "120", "120", "120", "120", "0", "240", "120", "30", "30", "30"
constexpr const char* kFullLoadSetup =
    "21,10,0,444,222,0,5dc0,2ee0,0,5dc0,2ee0,7530,7530,7530,2ee0,2ee0,2ee0,";

TEST_F(SetupCommands, VoltsOnAndWarmupFollowTheSetupWithTheirTails) {
    EXPECT_STREQ(VoltsOn(FULL_LOAD, 64), (std::string(kFullLoadSetup) + "3,0,1,0;").c_str());
    // 30 s at 60 Hz: 30 x 86400 = 0x278D00, low word first, upper case.
    EXPECT_STREQ(DoWarmup(FULL_LOAD, 30, 86400, 64, 0),
                 (std::string(kFullLoadSetup) + "3,0,8D00,27;").c_str());
    EXPECT_STREQ(DoWarmup(FULL_LOAD, 30, 86400, 64, 1),
                 (std::string(kFullLoadSetup) + "3,6,8D00,27;").c_str());
    // No units count as one: 86400 = 0x15180.
    EXPECT_STREQ(DoWarmup(FULL_LOAD, 0, 86400, 64, 0),
                 (std::string(kFullLoadSetup) + "3,0,5180,1;").c_str());
    EXPECT_TRUE(messages.empty());
}

TEST_F(SetupCommands, MeasureRangesAnglesAndVoltages) {
    // Phase A 1 A (code 2) at -30 degrees, B 5 A (code 3), C 0.25 A (code 1);
    // 120.7 V and 120.2 V both ask for the range with 120.
    const char* text = Measure("16", "0", "240", "120", "120.7", "120.2", "120", "-30", "240",
                               "120", "1", "5", "0.25", 0, 1, 10, 0, 0, 0, 1, 0, 0, 0, 86400, 64);
    EXPECT_STREQ(
        text, "21,10,1,333,222,fffff448,5dc0,2ee0,0,5dc0,2ee0,3e8,1388,fa,2f26,2ef4,2ee0,1,6,a,0;");
    EXPECT_STREQ(
        Measure("16", "0", "240", "120", "120.7", "120.2", "120", "-30", "240", "120", "1", "5",
                "0.25", 1, 1, 10, 0, 0, 0, 1, 0, 0, 0, 86400, 64),
        "21,10,1,132,222,fffff448,5dc0,2ee0,0,5dc0,2ee0,3e8,1388,fa,2f26,2ef4,2ee0,1,6,a,0;");
}

TEST_F(SetupCommands, MeasureTailsByTestKind) {
    struct Case {
        int testKind, bySpeed, energyMode, subOffset, count;
        const char* tail;
    };
    const Case cases[] = {
        {3, 0, 1, 0, 10, "4,6,a,0;"},
        {2, 1, 1, 0, 10, "3,6,2f00,d;"},  // speed x 10 = 864000
        {2, 0, 2, 0, 10, "1,6,a,0;"},
        // P = 3 x 120 x 30 = 10800 W; t = 86400 x 3600 / 10800 = 28800; 10 x t = 0x46500.
        {2, 0, 3, 0, 10, "3,6,6500,4;"},
        {2, 0, 1, 0, 70000, "3,6,1170,1;"},
        {1, 0, 1, 2, 10, "2,8,a,0;"},
        {0, 0, 1, 0, 10, "1,6,a,0;"},
        {5, 0, 1, 0, 10, "6,6,a,0;"},
    };
    for (const auto& c : cases) {
        const std::string text = Measure(FULL_LOAD, 1, 0, c.count, c.testKind, c.bySpeed, 0,
                                         c.energyMode, 0, 0, c.subOffset, 86400, 64);
        EXPECT_EQ(text, "21,10,0,444,222,0,5dc0,2ee0,0,5dc0,2ee0,7530,7530,7530,2ee0,2ee0,2ee0," +
                            std::string(c.tail))
            << c.testKind << " " << c.energyMode;
    }
}

TEST_F(SetupCommands, JogAndSlewEndWithoutAComma) {
    // Form 2 (2S): phase B has no current and its source is not used by the form: "6".
    EXPECT_STREQ(Jog("2", "0", "0", "180", "120", "0", "120", "0", "0", "180", "30", "0", "30", 64),
                 "22,2,0,464,212,0,0,4650,0,0,4650,7530,0,7530,2ee0,0,2ee0;");
    // Form 16 uses phase B: a zero current there keeps its code "0".
    EXPECT_STREQ(
        Jog("16", "0", "240", "120", "120", "120", "120", "0", "240", "120", "30", "0", "30", 64),
        "22,10,0,404,222,0,5dc0,2ee0,0,5dc0,2ee0,7530,0,7530,2ee0,2ee0,2ee0;");
    EXPECT_STREQ(Slew(FULL_LOAD, 50, 64),
                 "23,10,1,444,222,0,5dc0,2ee0,0,5dc0,2ee0,7530,7530,7530,2ee0,2ee0,2ee0,1,0,7fff;");
    EXPECT_STREQ(Slew(FULL_LOAD, 100, 64),
                 "23,10,1,444,222,0,5dc0,2ee0,0,5dc0,2ee0,7530,7530,7530,2ee0,2ee0,2ee0,1,0,ffff;");
}

TEST_F(SetupCommands, NothingIsBuiltOnAMissingRangeOrFactor) {
    struct Case {
        const char* ampsC;
        const char* voltsC;
        int model;
        const char* message;
    };
    const Case cases[] = {
        {"500", "120", 64,
         "No current range for 500 A on phase C (test set model 64): nothing was sent."},
        {"30", "700", 64, "No voltage range for 700 V on phase C: nothing was sent."},
        {"30", "120", 99, "No current factor for test set model 99: nothing was sent."},
        {"abc", "120", 64, "The phase C current \"abc\" is not a number: nothing was sent."},
        // Typed text never reaches the range query.
        {"1 OR 1=1", "120", 64,
         "The phase C current \"1 OR 1=1\" is not a number: nothing was sent."},
        {"", "120", 64, "The phase C current \"\" is not a number: nothing was sent."},
    };
    for (const auto& c : cases) {
        messages.clear();
        EXPECT_STREQ(VoltsOn("16", "0", "240", "120", "120", "120", c.voltsC, "0", "240", "120",
                             "30", "30", c.ampsC, c.model),
                     "");
        ASSERT_FALSE(messages.empty());
        if (c.message) {
            EXPECT_EQ(messages.back().first, c.message);
        }
    }
    messages.clear();
    // Timed by energy with no power applied: there is no time to count.
    EXPECT_STREQ(Measure("16", "0", "240", "120", "120", "120", "120", "0", "240", "120", "0", "0",
                         "0", 1, 0, 10, 2, 0, 0, 3, 0, 0, 0, 86400, 64),
                 "");
    EXPECT_EQ(MessageTexts(), (std::vector<std::string>{
                                  "No power is applied, so the test cannot be timed: nothing was "
                                  "sent."}));
    // So much power that a watt-hour takes less than one time-base count at this speed.
    messages.clear();
    EXPECT_STREQ(Measure("16", "0", "240", "120", "120", "120", "120", "0", "240", "120", "30",
                         "30", "30", 1, 0, 10, 2, 0, 0, 3, 0, 0, 0, 1, 64),
                 "");
    EXPECT_EQ(MessageTexts(), (std::vector<std::string>{
                                  "The applied power of 10800 W is too large to time the test at "
                                  "speed 1: nothing was sent."}));
}

TEST_F(SetupCommands, ATableChangedByAnotherProgramCountsAtTheNextCall) {
    EXPECT_STREQ(VoltsOn(FULL_LOAD, 64), (std::string(kFullLoadSetup) + "3,0,1,0;").c_str());
    Change("UPDATE voltrange SET rangedetail = \"7\" WHERE range = 150");
    EXPECT_STREQ(VoltsOn(FULL_LOAD, 64),
                 "21,10,0,444,777,0,5dc0,2ee0,0,5dc0,2ee0,7530,7530,7530,2ee0,2ee0,2ee0,3,0,1,0;");
    // A database file put in place of the old one is read too, within a second:
    // the file's identity is looked at once a second, its changes at every lookup.
    std::filesystem::remove(dbPath);
    std::filesystem::copy_file(tarvex::test::DeliveredStationTemplate(), dbPath);
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    EXPECT_STREQ(VoltsOn(FULL_LOAD, 64), (std::string(kFullLoadSetup) + "3,0,1,0;").c_str());
    // A change made by another process is seen at the very next call.
    const pid_t child = ::fork();
    if (child == 0) {
        tarvex::CDbConnection db;
        tarvex::DbError error;
        ::_exit(db.Open(dbPath.string(), true) == 1 &&
                        db.RunStatement("UPDATE voltrange SET rangedetail = \"6\" WHERE range = "
                                        "150",
                                        error) == 0
                    ? 0
                    : 1);
    }
    int status = 1;
    ::waitpid(child, &status, 0);
    ASSERT_EQ(status, 0);
    EXPECT_STREQ(VoltsOn(FULL_LOAD, 64),
                 "21,10,0,444,666,0,5dc0,2ee0,0,5dc0,2ee0,7530,7530,7530,2ee0,2ee0,2ee0,3,0,1,0;");
}

TEST_F(SetupCommands, AMissingDatabaseIsSaidAndNothingIsBuilt) {
    profile.WriteProfileString("Settings", "DBPath", (home / "gone.mdb").string());
    EXPECT_STREQ(VoltsOn(FULL_LOAD, 64), "");
    const auto texts = MessageTexts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].rfind("Couldn't open database--Exception: ", 0), 0u);
    EXPECT_EQ(texts[1], "No current factor for test set model 64: nothing was sent.");
}

}  // namespace
}  // namespace norvik
