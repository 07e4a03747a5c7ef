/*
 * Splits a set-up command at its commas and converts the first 17 fields: a decimal code and mode,
 * a hexadecimal form, two code strings kept as text, and twelve hexadecimal numbers that become
 * per-phase angles, current counts and voltages. Anything after the 17th field is kept as text in
 * tail.
 */
#include "sim/SetupCommand.h"

#include <charconv>

namespace tarvex::sim {
namespace {

// Empty fields are kept, so "a,,b" gives three fields and a trailing comma gives a last empty one;
// the result always has at least one field.
std::vector<std::string_view> Fields(std::string_view text) {
    std::vector<std::string_view> fields;
    while (true) {
        const auto comma = text.find(',');
        fields.push_back(text.substr(0, comma));
        if (comma == std::string_view::npos) {
            return fields;
        }
        text.remove_prefix(comma + 1);
    }
}

// The whole field must be a decimal number; "21x" or an empty field gives nothing.
std::optional<int> Decimal(std::string_view field) {
    int value = 0;
    const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (ec != std::errc() || end != field.data() + field.size()) {
        return std::nullopt;
    }
    return value;
}

// Reads the 32 bits as two's complement, so FFFFFF9C is -100 and gives -1.00.
double Hundredths(std::uint32_t field) {
    return static_cast<std::int32_t>(field) / 100.0;
}

}  // namespace

std::optional<std::uint32_t> HexField(std::string_view field) {
    // At most 8 hex digits, so the value fits in 32 bits; a sign or prefix is not taken.
    if (field.empty() || field.size() > 8) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value, 16);
    if (ec != std::errc() || end != field.data() + field.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<SetupCommand> ParseSetupCommand(std::string_view command) {
    const auto fields = Fields(command);
    if (fields.size() < 17) {
        return std::nullopt;
    }
    SetupCommand setup;
    const auto code = Decimal(fields[0]);
    const auto form = HexField(fields[1]);
    const auto mode = Decimal(fields[2]);
    if (!code || !form || !mode) {
        return std::nullopt;
    }
    setup.code = *code;
    setup.form = static_cast<int>(*form);
    setup.mode = *mode;
    setup.currentCodes = std::string(fields[3]);
    setup.voltageCodes = std::string(fields[4]);
    std::uint32_t numbers[12];
    for (int i = 0; i < 12; ++i) {
        const auto value = HexField(fields[5 + i]);
        if (!value) {
            return std::nullopt;
        }
        numbers[i] = *value;
    }
    // The twelve numbers come in groups of three, one per phase: amps angles, volts angles,
    // current counts, volts.
    for (int p = 0; p < 3; ++p) {
        setup.ampsAngle[p] = Hundredths(numbers[p]);
        setup.voltsAngle[p] = Hundredths(numbers[3 + p]);
        // Current counts are kept as signed whole numbers, not divided by the factor.
        setup.currentCounts[p] = static_cast<std::int32_t>(numbers[6 + p]);
        setup.volts[p] = Hundredths(numbers[9 + p]);
    }
    for (size_t i = 17; i < fields.size(); ++i) {
        if (!fields[i].empty()) {  // an empty one is the comma that ends the set-up
            setup.tail.emplace_back(fields[i]);
        }
    }
    return setup;
}

}  // namespace tarvex::sim
