#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvex::sim {

// An output set-up command (codes 21 measure/warm-up/volts on, 22 jog, 23 slew)
// read field by field: 17 set-up fields, then the command's tail.
struct SetupCommand {
    int code = 0;
    int form = 0;
    int mode = 0;
    std::string currentCodes;  // phases C, B, A
    std::string voltageCodes;  // phases C, B, A
    double ampsAngle[3] = {};  // phases A, B, C, degrees
    double voltsAngle[3] = {};
    std::int32_t currentCounts[3] = {};  // amperes times the model's current factor
    double volts[3] = {};
    std::vector<std::string> tail;  // the fields after the set-up, as written
};

// Nothing when the text is not a set-up command with its 17 fields.
std::optional<SetupCommand> ParseSetupCommand(std::string_view command);

// A number written in hexadecimal, as the set-up writes it (32-bit two's
// complement for negative values); nothing when it is not one.
std::optional<std::uint32_t> HexField(std::string_view field);

}  // namespace tarvex::sim
