/*
 * Tests the text form of serial line settings: formatting it, parsing it into baud, parity, data
 * and stop bits, and applying the result to a termios structure for a raw line.
 */
#include "serial/LineSettings.h"

#include <gtest/gtest.h>

namespace tarvex {
namespace {

TEST(LineSettings, TheStationsSettingsText) {
    EXPECT_EQ(LineSettingsText(9600, 'N', 8, 1), "baud=9600 parity=N data=8 stop=1");
}

TEST(LineSettings, ParsesWhatALineCanTakeAndRefusesTheRest) {
    struct Case {
        const char* text;
        bool valid;
        unsigned baud;
        char parity;
        unsigned data;
        unsigned stop;
    };
    // Keys may come in any order and with extra spaces, and missing ones default to 9600, N, 8 and
    // 1, as the third row shows; parity is upper-cased and stop=1.5 reads as 2. A rate such as
    // 9601, an unknown parity, 4 or 9 data bits, stop=3, an unknown key, a key without a value and
    // a number with stray letters are all refused.
    const Case cases[] = {
        {"baud=9600 parity=N data=8 stop=1", true, 9600, 'N', 8, 1},
        {"baud=1200 parity=e data=7 stop=2", true, 1200, 'E', 7, 2},
        {"  baud=19200   parity=O ", true, 19200, 'O', 8, 1},
        {"stop=1.5", true, 9600, 'N', 8, 2},
        {"baud=9601 parity=N data=8 stop=1", false, 0, 0, 0, 0},
        {"baud=9600 parity=X", false, 0, 0, 0, 0},
        {"data=9", false, 0, 0, 0, 0},
        {"data=4", false, 0, 0, 0, 0},
        {"stop=3", false, 0, 0, 0, 0},
        {"speed=9600", false, 0, 0, 0, 0},
        {"baud", false, 0, 0, 0, 0},
        {"baud=96x0", false, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const auto parsed = ParseLineSettings(c.text);
        ASSERT_EQ(parsed.has_value(), c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(parsed->baud, c.baud) << c.text;
            EXPECT_EQ(parsed->parity, c.parity) << c.text;
            EXPECT_EQ(parsed->dataBits, c.data) << c.text;
            EXPECT_EQ(parsed->stopBits, c.stop) << c.text;
        }
    }
}

TEST(LineSettings, AppliesARaw8N1Line) {
    // Starting from echo, canonical input, RTS/CTS flow control, parity and two stop bits shows
    // that applying 8N1 clears each of them and sets CLOCAL.
    termios tio{};
    tio.c_lflag = ECHO | ICANON;
    tio.c_cflag = CRTSCTS | PARENB | CSTOPB;
    ASSERT_TRUE(ApplyLineSettings({9600, 'N', 8, 1}, tio));
    EXPECT_EQ(cfgetospeed(&tio), B9600);
    EXPECT_EQ(cfgetispeed(&tio), B9600);
    EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_NE(tio.c_cflag & CLOCAL, 0u);
    EXPECT_EQ(tio.c_lflag & (ECHO | ICANON), 0u);

    // Applying again to the same structure replaces the earlier size, parity and stop bits with 7
    // data bits, odd parity and two stop bits.
    ASSERT_TRUE(ApplyLineSettings({1200, 'O', 7, 2}, tio));
    EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS7));
    EXPECT_EQ(tio.c_cflag & (PARENB | PARODD | CSTOPB),
              static_cast<tcflag_t>(PARENB | PARODD | CSTOPB));
}

}  // namespace
}  // namespace tarvex
