#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "results/MeterRecord.h"

namespace tarvex {

// meter.log, razariz.log and vevudozu.log: one line per stored meter each, read
// by the customers' systems. Their field tables are published in the operator's
// guide; the writers and the tests read the tables below.

// The result slots: As Found then As Left of All FL, All LL, All PF, Left FL,
// Left PF, Center FL, Center PF, Right FL, Right PF, Demand. Each starts "000.00";
// a row that holds a result fills its kind, a later row of a kind overwriting an
// earlier one. Slots hold percent registration.
std::array<std::string, 20> ResultSlots(const std::vector<std::string>& rows, bool percentError);
std::string SlotText(double registration);

// Fixed-width fields: a space-padded text keeps its leftmost characters, a
// zero-padded number its rightmost; widths count Windows-1252 bytes.
std::string SpacePad(const std::string& text, size_t width);
std::string ZeroPad(const std::string& text, size_t width);
// A number's tenths from its decimal text, truncated toward zero: "120.5" is 1205.
std::string Tenths(const std::string& text);

enum class Pad { AsIs, Space, Zero, ZeroTenths, Fixed };
struct LogField {
    int width;  // 0: as is
    Pad pad;
    const char* content;  // what the field holds, as the guide names it
};

// The values of a meter's fields, in the tables' order.
std::vector<std::string> MeterLogValues(const MeterRecord& record);
std::vector<std::string> RazarizValues(const MeterRecord& record);
std::vector<std::string> VevudozuValues(const MeterRecord& record);
const std::vector<LogField>& RazarizFields();
const std::vector<LogField>& VevudozuFields();
const std::vector<const char*>& MeterLogFields();

// The lines, CR LF included, in Windows-1252.
std::string MeterLogLine(const MeterRecord& record);
std::string RazarizLine(const MeterRecord& record);
std::string VevudozuLine(const MeterRecord& record);

// Appends the line to its log in `folder`: "" or what went wrong.
std::string WriteLogLine(const std::filesystem::path& folder, const char* file,
                         const std::string& line);

}  // namespace tarvex
