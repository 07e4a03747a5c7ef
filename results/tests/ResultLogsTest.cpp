// The fixed pieces of the customers' logs: result slots, padding and tenths.
#include "results/ResultLogs.h"

#include <gtest/gtest.h>

#include "results/ResultRow.h"

namespace tarvex {
namespace {

std::string Row(const char* type, const char* element, const char* load, const char* asFound,
                const char* asLeft) {
    ResultColumns c;
    c.text = {"1", type, "WH", element, load, "5", asFound, "NA", asLeft, "PASS"};
    return FormatRow(c);
}

TEST(ResultLogs, SlotsHoldPercentRegistrationOfTheLastRowOfEachKind) {
    const std::pair<double, const char*> texts[] = {
        {5.2, "005.20"},    {9.994, "009.99"},  {9.996, "10.00"}, {10, "10.00"},
        {100.12, "100.12"}, {999.99, "999.99"}, {0, "000.00"}};
    for (const auto& [value, text] : texts) {
        EXPECT_EQ(SlotText(value), text) << value;
    }
    const std::vector<std::string> rows = {
        Row("Disk", "All Element", "FL", "100.100", "100.200"),
        Row("Disk", "All Element", "FL", "99.000", "99.500"),  // overwrites the first
        Row("Disk", "Center Element", "PF", "7.500", "7.500"),
        Row("Dmnd", "All Element", "FL", "101.000", "101.500"),
        Row("Disk", "Left Element", "LL", "98.000", "98.000"),  // no kind of its own
        "2\tDisk\tWH\tRight Element\tFL\t5",                    // never run
    };
    const auto slots = ResultSlots(rows, false);
    EXPECT_EQ(slots[0], "99.00");
    EXPECT_EQ(slots[1], "99.50");
    EXPECT_EQ(slots[12], "007.50");  // Center PF As Found
    EXPECT_EQ(slots[18], "101.00");  // Demand
    EXPECT_EQ(slots[19], "101.50");
    EXPECT_EQ(slots[6], "000.00");   // Left FL: none
    EXPECT_EQ(slots[14], "000.00");  // Right FL: never run
    // Shown as percent error, the slots still hold registration.
    const auto error = ResultSlots({Row("Disk", "All Element", "FL", "-0.500", "0.250")}, true);
    EXPECT_EQ(error[0], "99.50");
    EXPECT_EQ(error[1], "100.25");
}

TEST(ResultLogs, PaddingShorteningAndTenths) {
    EXPECT_EQ(SpacePad("abc", 5), "abc  ");
    EXPECT_EQ(SpacePad("abcdef", 3), "abc");  // texts keep their leftmost characters
    EXPECT_EQ(ZeroPad(" 12 ", 5), "00012");
    EXPECT_EQ(ZeroPad("123456", 4), "3456");  // numbers their rightmost
    const std::pair<const char*, const char*> tenths[] = {
        {"120.5", "1205"}, {"7.2", "72"}, {"0.6", "6"}, {"  120.30", "1203"},
        {"-1.25", "-12"},  {"30", "300"}, {"", "0"},    {"abc", "0"}};
    for (const auto& [text, expected] : tenths) {
        EXPECT_EQ(Tenths(text), expected) << text;
    }
    // The tables keep their counts.
    EXPECT_EQ(MeterLogFields().size(), 94u);
    EXPECT_EQ(RazarizFields().size(), 32u);
    EXPECT_EQ(VevudozuFields().size(), 54u);
}

}  // namespace
}  // namespace tarvex
