/*
 * Pins down how each reply decoder reads comma-separated hex fields. ParseTestSet names a reply by
 * its code. HandleRevision, Flags, Switches and Barcode turn the following fields into a record or
 * a string, read absent fields as zero and cut wide fields to 16 bits. Flags and Switches run
 * under the fixture because they read and may rewrite the profile's MachineState and can carry a
 * message. The other decoders are plain tests.
 */
#include <gtest/gtest.h>

#include "ProtocolTestFixture.h"
#include "protocol/NorvikDLL.h"

namespace norvik {
namespace {

TEST(ParseTestSet, TheThirdAndFourthCharactersNameTheReply) {
    const std::pair<const char*, const char*> cases[] = {
        {"0011,0011,0011,0011", "HELLO"},
        {"0014,0001", "REVISION"},
        {"0017", "RESET"},
        {"001F,0003", "STARTUPERR"},
        {"0021", "MEASURE"},
        {"0022", "JOG"},
        {"0023", "SLEW"},
        {"0028,0002", "END"},
        {"002F", "TESTERR"},
        {"0031,1,2", "QUERYRE"},
        {"0032", "QUERYIE"},
        {"0033", "FLAGS"},
        {"0034", "VOLTAGERMS"},
        {"0035", "CURRENTRMS"},
        {"0038,0404", "SWITCHES"},
        {"0039", "DISTORTION"},
        {"003A,0041", "BARCODE"},
        {"003F", "QUERYERR"},
        // Only the last two of the first four characters count, however many there are.
        {"FF14", "REVISION"},
        {"0014", "REVISION"},
        {"011", "HELLO"},
        {"14", "REVISION"},
        {"1", "INVALID"},
        {"", "INVALID"},
        // Exact text: lower case is another code.
        {"003a", "INVALID"},
        {"001f", "INVALID"},
        {"0012", "INVALID"},
        {"0040", "INVALID"},
        {",,14", "REVISION"},
        {"00", "INVALID"},
    };
    // The reply is printed in quotes, so an empty one is still visible in a failure.
    for (const auto& [reply, word] : cases) {
        EXPECT_STREQ(ParseTestSet(reply), word) << '"' << reply << '"';
    }
    // A null reply is named like any unmatched one instead of being read.
    EXPECT_STREQ(ParseTestSet(nullptr), "INVALID");
}

// Fields one to three fill version from the back. Field four is read both as hex ("40" gives 64)
// and as text. Field five is the trailer.
TEST(HandleRevision, ReadsVersionInReverseOrderAndTheModelAsTextAndNumber) {
    const auto revision = HandleRevision("0014,0001,0002,0003,40,0005");
    EXPECT_EQ(revision->version[0], 3);
    EXPECT_EQ(revision->version[1], 2);
    EXPECT_EQ(revision->version[2], 1);
    EXPECT_EQ(revision->modelValue, 0x40);
    EXPECT_STREQ(revision->modelCode, "40");
    EXPECT_EQ(revision->trailer, 5);

    // Model "64" of a four-digit field: the text is the first two characters.
    const auto wide = HandleRevision("0014,0102,0003,0000,6400,1234");
    EXPECT_STREQ(wide->modelCode, "64");
    EXPECT_EQ(wide->modelValue, 0x6400);
    EXPECT_EQ(wide->version[2], 0x0102);
    EXPECT_EQ(wide->trailer, 0x1234);
}

TEST(HandleRevision, ShortAndOddRepliesReadMissingFieldsAsZero) {
    // Only two version fields are present: they fill version[2] and version[1], and everything
    // after reads as zero or empty.
    const auto shortReply = HandleRevision("0014,0001,0002");
    EXPECT_EQ(shortReply->version[2], 1);
    EXPECT_EQ(shortReply->version[1], 2);
    EXPECT_EQ(shortReply->version[0], 0);
    EXPECT_STREQ(shortReply->modelCode, "");
    EXPECT_EQ(shortReply->trailer, 0);

    const auto oneCharModel = HandleRevision("0014,1,2,3,7");
    EXPECT_STREQ(oneCharModel->modelCode, "7");
    EXPECT_EQ(oneCharModel->modelValue, 7);

    // A field wider than 16 bits is cut to its low word.
    const auto huge = HandleRevision("0014,123456789ABCDEF0123,2,3,FFFFF,-1");
    EXPECT_EQ(huge->version[2], 0xFFFF);  // strtoul saturates, then the word is kept
    EXPECT_EQ(huge->modelValue, 0xFFFF);
    EXPECT_STREQ(huge->modelCode, "FF");
    // strtoul turns "-1" into the largest unsigned long, so the kept low word is 0xFFFF too.
    EXPECT_EQ(huge->trailer, 0xFFFF);
}

using FlagsTest = test::ProtocolTest;

TEST_F(FlagsTest, CombinesFieldPairsLowWordFirst) {
    const auto flags = Flags("0033,0001,0002,0003,0004,0005,0006,0007,0008", 1);
    // Fields three and four form values[0] with field four as the high word. The first pair,
    // fields one and two, lands in values[3].
    EXPECT_EQ(flags->values[0], 0x00040003u);
    EXPECT_EQ(flags->values[1], 0x00060005u);
    EXPECT_EQ(flags->values[2], 0x00080007u);
    EXPECT_EQ(flags->values[3], 0x00020001u);
    EXPECT_EQ(flags->state, 0);
    EXPECT_TRUE(flags->message.empty());
    EXPECT_TRUE(messages.empty());
}

TEST_F(FlagsTest, WhileWaitingForTheTestSetTheReplyIsNotRead) {
    // In state 20 the fields are ignored (all FFFF here), the record gets state 28 and a message,
    // and the profile is left as it was.
    SetMachineState(20);
    const auto flags = Flags("0033,FFFF,FFFF,FFFF,FFFF,FFFF,FFFF,FFFF,FFFF", 1);
    EXPECT_EQ(flags->state, 28);
    EXPECT_EQ(flags->message, "Wait For Test Set");
    for (const auto value : flags->values) {
        EXPECT_EQ(value, 0u);
    }
    EXPECT_EQ(MachineState(), 20);
}

TEST_F(FlagsTest, MachineStates15And16BecomeThirteen) {
    // Both states are rewritten to 13 in the profile and give record state 31, while the fields
    // are still paired as usual.
    for (const int state : {15, 16}) {
        SetMachineState(state);
        const auto flags = Flags("0033,0001,0000", 1);
        EXPECT_EQ(flags->state, 31);
        EXPECT_EQ(flags->values[3], 1u);
        EXPECT_EQ(MachineState(), 13);
    }
    SetMachineState(27);
    // Other states, like 27, give record state 0 and stay unchanged.
    EXPECT_EQ(Flags("0033", 1)->state, 0);
    EXPECT_EQ(MachineState(), 27);
}

TEST_F(FlagsTest, FieldsAreCutToSixteenBitsBeforePairing) {
    // "12345" keeps 0x2345 and "1ABCD" keeps 0xABCD. They pair into values[3], and with no further
    // fields values[0] stays 0.
    const auto flags = Flags("0033,12345,1ABCD", 1);
    EXPECT_EQ(flags->values[3], 0xABCD2345u);
    EXPECT_EQ(flags->values[0], 0u);
}

using SwitchesTest = test::ProtocolTest;

TEST_F(SwitchesTest, BitsEightToElevenDecide) {
    struct Case {
        const char* reply;
        int stateBefore;
        int expectedState;  // of the record
        const char* message;
        int machineStateAfter;
    };
    // From the rows: 0x0404 and 0x0500 leave machine state 20, while 0x0100 and 0x0101 leave 27.
    // Only 0x0500 gets the jog-and-start text. 0x0800 and a missing field change nothing.
    const Case cases[] = {
        {"0038,0202", 20, 0, "", 0},
        {"0038,0200", 20, 0, "", 20},
        {"0038,0404", 0, 28, "Waiting for Test Set", 20},
        {"0038,0100", 0, 28, "Waiting for Test Set", 27},
        {"0038,0500", 0, 28, "You Can Not Jog and Start at the same time.", 20},
        {"0038,0101", 5, 28, "Waiting for Test Set", 27},
        {"0038,0800", 5, 0, "", 5},
        {"0038,F202", 5, 0, "", 0},  // only bits 8-11 decide: 0xF202 is 0x200 with bit 1
        {"0038", 5, 0, "", 5},
    };
    for (const auto& c : cases) {
        // Set before every case because Switches may rewrite it.
        SetMachineState(c.stateBefore);
        const auto result = Switches(c.reply);
        EXPECT_EQ(result->state, c.expectedState) << c.reply;
        EXPECT_EQ(result->message, c.message) << c.reply;
        EXPECT_EQ(MachineState(), c.machineStateAfter) << c.reply;
    }
}

TEST(Barcode, KeepsLettersAndDigitsOfTheFirstTwentyNumbers) {
    // Each field is read as hex and its low byte is kept as a character only if it is a letter or
    // digit. So 0x41 gives A, 0x2D is dropped and 0x20 or 0x40 vanish, and an empty field adds
    // nothing.
    const std::pair<const char*, const char*> cases[] = {
        {"003A,0041,0062,002D,0033", "Ab3"},
        {"003A", ""},
        {"", ""},
        {"003A,0031,0032,,0033", "123"},
        {"003A,0020,007A,005A,0030,0039,0040,005B,0060,007B", "zZ09"},
        // Only the low 8 bits count.
        {"003A,1141,FF62", "Ab"},
        // Twenty numbers at the most, the code field among them: 19 characters.
        {"003A,41,41,41,41,41,41,41,41,41,41,41,41,41,41,41,41,41,41,41,42,43",
         "AAAAAAAAAAAAAAAAAAA"},
    };
    for (const auto& [reply, text] : cases) {
        EXPECT_EQ(Barcode(reply), text) << reply;
    }
    // A code field that is itself a letter passes: the first number is read from the start.
    EXPECT_EQ(Barcode("0041,0042"), "AB");
}

}  // namespace
}  // namespace norvik
