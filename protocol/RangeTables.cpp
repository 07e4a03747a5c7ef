/*
 * Answers the station's range and current-factor lookups: each function formats one SQL statement,
 * takes its FirstField and returns it as text or as a number. An empty result passes up as
 * nothing. The voltage range code is asked with the voltage's truncated whole part, while the
 * current lookups put the trimmed current text into the statement unquoted, so callers must pass a
 * plain number, as BuildSetup checks. The full-scale and range-top lookups order by range, so the
 * row taken is the smallest range the value fits.
 */
#include "protocol/RangeTables.h"

#include <cstdint>
#include <cstdlib>

#include "protocol/LibraryDatabase.h"

namespace norvik {
namespace {

std::optional<double> Number(const std::string& sql) {
    const auto field = FirstField(sql);
    if (!field) {
        return std::nullopt;
    }
    return field->AsDouble();
}

// Strips spaces and tabs at both ends; all-blank text gives "". Example: "  30 " has first 2 and
// last 3, so substr(2, 2) gives "30".
std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

std::optional<std::string> VoltageRangeCode(const std::string& volts) {
    // Truncated toward zero, so "120.7" asks range > 120, and a text with no number asks range >
    // 0.
    const int whole = static_cast<int>(std::strtod(volts.c_str(), nullptr));
    const auto field =
        FirstField(Format("SELECT rangedetail FROM voltrange WHERE range > %d", whole));
    if (!field) {
        return std::nullopt;
    }
    return LibraryFieldText(*field);
}

std::optional<std::string> CurrentRangeCode(const std::string& amps, char phase, int formNumber,
                                            int testSetModel) {
    const auto field =
        FirstField(Format("SELECT rangedetail FROM amprange WHERE %s <= range AND TestType = %d",
                          Trimmed(amps).c_str(), testSetModel));
    if (!field) {
        return std::nullopt;
    }
    const auto code = LibraryFieldText(*field);
    // A "6" is returned only when the code is "0" and CurrentNotUsed has a row for this phase and
    // form.
    if (code == "0" &&
        FirstField(Format("SELECT * FROM CurrentNotUsed WHERE phase = \"%c\" AND formNumber = %d",
                          phase, formNumber))) {
        return std::string(1, '6');  // the form leaves this current source unused
    }
    return code;
}

std::optional<int> CurrentFactor(int testSetModel) {
    const auto value =
        Number(Format("SELECT value FROM currentfactor WHERE currentfactor = %d", testSetModel));
    if (!value) {
        return std::nullopt;
    }
    // Truncated, then narrowed to 16 bits, so the result lies between -32768 and 32767.
    return static_cast<std::int16_t>(static_cast<long long>(*value));
}

std::optional<double> VoltageFullScale(double volts) {
    // Strictly below range, whereas the current lookups use <=: 120 V with a range of 120 goes to
    // the next range up, but 30 A with a range of 30 stays in it.
    return Number(
        Format("SELECT voltrange FROM voltrange WHERE %lf < range ORDER BY range", volts));
}

std::optional<double> CurrentFullScale(double amps, int testSetModel) {
    return Number(
        Format("SELECT amprange FROM amprange WHERE %lf <= range AND TestType = %d ORDER BY range",
               amps, testSetModel));
}

std::optional<double> VoltageRangeTop(double volts) {
    return Number(Format("SELECT range FROM voltrange WHERE %lf < range ORDER BY range", volts));
}

std::optional<double> CurrentRangeTop(double amps, int testSetModel) {
    return Number(
        Format("SELECT range FROM amprange WHERE %lf <= range AND TestType = %d ORDER BY range",
               amps, testSetModel));
}

}  // namespace norvik
