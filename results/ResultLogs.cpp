/*
 * Builds one meter's line for three logs from its MeterRecord. One line is comma-separated, with
 * MeterLogFields naming its columns and MeterLogValues filling them. The other two are fixed-width
 * lines whose field tables pair index for index with their value builders. All three share
 * ResultSlots, which turns the results list into twenty registration slots. FixedLine pads each
 * value by its field's kind, and WriteLogLine appends a finished line to a file in a folder.
 */
#include "results/ResultLogs.h"

#include <cmath>
#include <cstdlib>

#include "platform/Clock.h"
#include "platform/LogFile.h"
#include "platform/TextUtil.h"
#include "results/ResultRow.h"

namespace tarvex {
namespace {

// A typed value as a log holds it: cleaned, in Windows-1252.
std::string Value(const std::string& text) {
    // Every value goes through here before it is padded, so fixed widths count the single-byte
    // Windows-1252 characters actually written.
    return ToWindows1252(CleanLogValue(text));
}

// Maps a row to its slot pair. "Dmnd" maps to 9, and All Element with FL, LL or PF maps to 0, 1 or
// 2. Left, Center or Right Element with FL maps to 3, 5 or 7, and with PF to one more. Anything
// else, such as Left Element with LL, gives -1 and fills no slot.
int SlotKind(const ResultColumns& row) {
    using C = ResultColumns;
    // Type is checked first, so a demand row goes to 9 whatever its element and load.
    if (row[C::kType] == "Dmnd") {
        return 9;
    }
    const auto& e = row[C::kElement];
    const auto& l = row[C::kLoad];
    if (e == "All Element") {
        return l == "FL" ? 0 : l == "LL" ? 1 : l == "PF" ? 2 : -1;
    }
    const int base = e == "Left Element"     ? 3
                     : e == "Center Element" ? 5
                     : e == "Right Element"  ? 7
                                             : -1;
    if (base < 0) {
        return -1;
    }
    return l == "FL" ? base : l == "PF" ? base + 1 : -1;
}

// The eighteen slots of the fixed-width logs, the demand slots left out.
constexpr const char* kSlotNames[18] = {
    "All FL As Found",    "All FL As Left",    "All LL As Found",    "All LL As Left",
    "All PF As Found",    "All PF As Left",    "Left FL As Found",   "Left FL As Left",
    "Left PF As Found",   "Left PF As Left",   "Center FL As Found", "Center FL As Left",
    "Center PF As Found", "Center PF As Left", "Right FL As Found",  "Right FL As Left",
    "Right PF As Found",  "Right PF As Left"};

// Column of the site's ZivediZizu entry: the code alone, before " - ".
std::string Code(const std::string& entry) {
    // The entry "03 - Registers slow" gives "03"; an entry without " - " is trimmed whole.
    const auto dash = entry.find(" - ");
    return Trim(dash == std::string::npos ? entry : entry.substr(0, dash));
}

}  // namespace

std::string SlotText(double registration) {
    // The branch is taken on the value as it will be written.
    const double rounded = std::round(registration * 100) / 100;
    // At 9.996 the rounded value is 10.00, so it takes the second format and gives "10.00" rather
    // than "0010.00"; 9.5 gives "009.50".
    if (rounded < 10 && rounded >= 0) {
        return "00" + FormatNumber("%3.2lf", registration);
    }
    // Values of 10 and over get no added zeros here: 99.5 gives "99.50" and 100.25 gives "100.25".
    // Negatives also come here, so -1.5 gives "-1.50".
    return FormatNumber("%5.2lf", registration);
}

std::array<std::string, 20> ResultSlots(const std::vector<std::string>& rows, bool percentError) {
    std::array<std::string, 20> slots;
    // Indexes 0 to 17 are the As Found and As Left pairs of kinds 0 to 8, and 18 and 19 are the
    // demand pair; a slot no run row fills keeps "000.00".
    slots.fill("000.00");
    for (const auto& text : rows) {
        const auto row = ParseRow(text);
        const int kind = SlotKind(row);
        // A row never run fills no slot.
        if (kind < 0 || row[ResultColumns::kAsLeft].empty()) {
            continue;
        }
        // A percent-error list holds registration minus 100, so 100 is added back: an As Left of
        // -0.25 becomes "99.75".
        const double offset = percentError ? 100 : 0;
        const auto value = [&](const std::string& t) {
            // Text that strtod cannot read counts as 0 before the offset is added.
            return SlotText(std::strtod(t.c_str(), nullptr) + offset);
        };
        // A later row of the same kind overwrites the slots an earlier row filled.
        slots[static_cast<size_t>(2 * kind)] = value(row[ResultColumns::kAsFound]);
        slots[static_cast<size_t>(2 * kind + 1)] = value(row[ResultColumns::kAsLeft]);
    }
    return slots;
}

std::string SpacePad(const std::string& text, size_t width) {
    // Cuts the text to the width or pads it on the right with spaces: "AB" at width 4 gives "AB
    // ".
    return text.size() >= width ? text.substr(0, width)
                                : text + std::string(width - text.size(), ' ');
}

std::string ZeroPad(const std::string& text, size_t width) {
    const auto t = Trim(text);
    // Trims, then keeps the rightmost width characters or pads on the left with zeros: "12345" at
    // width 3 gives "345", and "7" gives "007".
    return t.size() >= width ? t.substr(t.size() - width) : std::string(width - t.size(), '0') + t;
}

// Writes a decimal as a whole count of tenths and drops further digits rather than rounding.
// "120.47" gives "1204", "-3.5" gives "-35", and "" gives "0".
std::string Tenths(const std::string& text) {
    const auto t = Trim(text);
    size_t i = 0;
    const bool negative = !t.empty() && t[0] == '-';
    if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
        ++i;
    }
    std::string whole;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) {
        whole += t[i++];
    }
    char tenth = '0';
    if (i < t.size() && t[i] == '.') {
        ++i;
        if (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) {
            tenth = t[i];
        }
    }
    // atoll of an empty whole part is 0, so ".7" gives "7".
    const long long value = std::atoll(whole.c_str()) * 10 + (tenth - '0');
    return std::to_string(negative ? -value : value);
}

// Column names of the comma-separated log; their count sets how many values every line holds.
const std::vector<const char*>& MeterLogFields() {
    static const std::vector<const char*> fields = {"Meter ID",
                                                    "Test date",
                                                    "Date of writing",
                                                    "All FL As Found",
                                                    "All FL As Left",
                                                    "All LL As Found",
                                                    "All LL As Left",
                                                    "All PF As Found",
                                                    "All PF As Left",
                                                    "Left FL As Found",
                                                    "Left FL As Left",
                                                    "Left PF As Found",
                                                    "Left PF As Left",
                                                    "Center FL As Found",
                                                    "Center FL As Left",
                                                    "Center PF As Found",
                                                    "Center PF As Left",
                                                    "Right FL As Found",
                                                    "Right FL As Left",
                                                    "Right PF As Found",
                                                    "Right PF As Left",
                                                    "Demand As Found",
                                                    "Demand As Left",
                                                    "Weighted average",
                                                    "Register As Found",
                                                    "Register As Left",
                                                    "Form # or RUD code",
                                                    "Batch",
                                                    "Meter class",
                                                    "Demand class",
                                                    "Kh",
                                                    "Volts",
                                                    "Test amps",
                                                    "Secondary ID",
                                                    "Demand dial reading",
                                                    "Demand interval",
                                                    "Demand serial",
                                                    "Demand type or model",
                                                    "Demand register manufacturer",
                                                    "Demand full scale",
                                                    "Demand comment",
                                                    "Phases",
                                                    "Wires",
                                                    "Stators",
                                                    "Demand regular constant",
                                                    "Manufacturer",
                                                    "Type or model",
                                                    "Dials",
                                                    "Rr",
                                                    "Kr",
                                                    "PKh",
                                                    "Hertz",
                                                    "Operator",
                                                    "Location code",
                                                    "Seal code",
                                                    "Test type code",
                                                    "Trouble code",
                                                    "Meter comment",
                                                    "KYZ pulse constant",
                                                    "KYZ constant kind",
                                                    "KYZ manufacturer",
                                                    "KYZ type or model",
                                                    "KYZ serial",
                                                    "KYZ comment",
                                                    "",
                                                    "Test plan name",
                                                    "Start time",
                                                    "Stop time",
                                                    "Failure code",
                                                    "User 1",
                                                    "User 2",
                                                    "User 3",
                                                    "User 4",
                                                    "User 5",
                                                    "User 6",
                                                    "User 7",
                                                    "User 8",
                                                    "User 9",
                                                    "User 10",
                                                    "",
                                                    "",
                                                    "",
                                                    "",
                                                    "",
                                                    "",
                                                    "",
                                                    "",
                                                    "",
                                                    "",
                                                    "",
                                                    "",
                                                    "",
                                                    "",
                                                    ""};
    return fields;
}

std::vector<std::string> MeterLogValues(const MeterRecord& r) {
    const auto& s = r.screen;
    const auto slots = ResultSlots(s.rows, s.percentError);
    const auto& n = r.nameplateLog;
    const auto& d = r.demandLog;  // dial, serial, comment, type, full scale, class, register,
                                  // type, interval, constant
    std::vector<std::string> v = {s.meterId, r.testDate, s.nowDate};
    v.insert(v.end(), slots.begin(), slots.end());
    // Nameplate entries are placed by index, following MeterLogFields: n[0] goes under "Form # or
    // RUD code", n[9] under "Meter class" and n[13] under "PKh".
    const std::vector<std::string> rest = {
        s.weightedAverage,
        s.registerAsFound,
        s.registerAsLeft,
        n[0],
        Trim(r.batch),
        n[9],
        d[5],
        n[1],
        n[2],
        n[3],
        s.secondaryId,
        d[0],
        d[8],
        d[1],
        d[3],
        d[6],
        d[4],
        d[2],
        n[4],
        n[5],
        n[6],
        d[9],
        n[7],
        n[8],
        n[10],
        n[11],
        n[12],
        n[13],
        std::to_string(r.hertz),
        s.operatorId,
        Trim(r.locationCode),
        Trim(r.sealCode),
        Trim(r.testTypeCode),
        Trim(r.troubleCode),
        Trim(r.meterComment),
        Trim(r.pulseConstant),
        r.hasKyz ? std::to_string(r.pulseConstantCode) : std::string(),
        Trim(r.kyzManufacturer),
        Trim(r.kyzTypeModel),
        Trim(r.kyzSerial),
        Trim(r.kyzComment),
        "",
        s.planName,
        r.startTime,
        r.stopTime,
        s.failureCode};
    v.insert(v.end(), rest.begin(), rest.end());
    // User values follow "Failure code", in the record's order.
    for (const auto& value : r.userValues) {
        v.push_back(value);
    }
    // Padded with empty strings or cut to the field count, so every line has the same number of
    // columns.
    v.resize(MeterLogFields().size());
    return v;
}

std::string MeterLogLine(const MeterRecord& record) {
    std::string line;
    for (const auto& value : MeterLogValues(record)) {
        // Each value is preceded by a comma, so a line starts with "," and holds one comma per
        // field before its CR LF.
        line += "," + Value(value);
    }
    return line + "\r\n";
}

const std::vector<LogField>& RazarizFields() {
    // Built once on first use; the lambda puts the eighteen slot fields from kSlotNames between
    // the head and tail fields.
    static const std::vector<LogField> fields = [] {
        std::vector<LogField> f = {
            {10, Pad::Space, "Meter ID"},        {17, Pad::Space, "Secondary ID"},
            {0, Pad::AsIs, "Test date"},         {0, Pad::AsIs, "Start time"},
            {0, Pad::AsIs, "Time of writing"},   {2, Pad::Space, "Test Code"},
            {5, Pad::Space, "Employee Number"},  {2, Pad::Space, "Test Message Code"},
            {7, Pad::Zero, "Register As Found"},
        };
        // Widths count bytes of the written line; AsIs fields carry width 0 and are written at
        // their own length.
        for (const char* slot : kSlotNames) {
            f.push_back({6, Pad::Zero, slot});
        }
        f.push_back({1, Pad::Space, "Watts Creep"});
        f.push_back({6, Pad::Space, "Ref Std Serial"});
        f.push_back({9, Pad::Space, "Security Seal NO"});
        f.push_back({2, Pad::Space, "Repair Code"});
        f.push_back({360, Pad::Space, "Meter comment"});
        return f;
    }();
    return fields;
}

// Values go index for index with RazarizFields, 32 of each, because FixedLine reads values[i] for
// every field.
std::vector<std::string> RazarizValues(const MeterRecord& r) {
    const auto& s = r.screen;
    const auto slots = ResultSlots(s.rows, s.percentError);
    const auto& z = r.siteFields;  // three codes, Watts Creep, Ref Std, Seal, Employee
    // z[0] and z[1] give the Test Code and Test Message Code, and z[6] gives the Employee Number
    // untrimmed. The Register As Found here is the record's, not the screen's.
    std::vector<std::string> v = {Trim(s.meterId),  Trim(s.secondaryId), r.testDate, r.startTime,
                                  s.nowTime,        Code(z[0]),          z[6],       Code(z[1]),
                                  r.registerAsFound};
    // Only the eighteen non-demand slots are written.
    v.insert(v.end(), slots.begin(), slots.begin() + 18);
    // The seal and employee numbers keep the padding they were stored with.
    const std::vector<std::string> rest = {Trim(z[3]), Trim(z[4]), z[5], Code(z[2]),
                                           Trim(r.meterComment)};
    v.insert(v.end(), rest.begin(), rest.end());
    return v;
}

// Built once; its first fifteen fields hold text to pad and the next three are Fixed, written just
// as their values give them.
const std::vector<LogField>& VevudozuFields() {
    static const std::vector<LogField> fields = [] {
        std::vector<LogField> f = {
            {13, Pad::Space, "Meter ID"},
            {10, Pad::Space, "Secondary ID"},
            {6, Pad::AsIs, "Date of writing (MMDDYY)"},
            {8, Pad::Space, "Start time"},
            {8, Pad::Space, "Stop time"},
            {10, Pad::Space, "Operator"},
            {2, Pad::Space, "Form # or RUD code"},
            {4, Pad::ZeroTenths, "Volts, tenths"},
            {4, Pad::ZeroTenths, "Test amps, tenths"},
            {6, Pad::ZeroTenths, "Kh, tenths"},
            {6, Pad::ZeroTenths, "PKh, tenths"},
            {4, Pad::ZeroTenths, "Weighted average, tenths"},
            {9, Pad::ZeroTenths, "Register As Found, tenths"},
            {9, Pad::ZeroTenths, "Register As Left, tenths"},
            {6, Pad::ZeroTenths, "Demand dial reading, tenths"},
            {6, Pad::Fixed, "000000"},
            {1, Pad::Fixed, " "},
            {9, Pad::Fixed, "000000000"},
        };
        for (const char* slot : kSlotNames) {
            f.push_back({6, Pad::Zero, slot});
        }
        const LogField rest[] = {{1, Pad::Space, "Phases"},
                                 {1, Pad::Space, "Wires"},
                                 {1, Pad::Space, "Stators"},
                                 {2, Pad::Space, "Hertz"},
                                 {13, Pad::Space, "Manufacturer"},
                                 {13, Pad::Space, "Type or model"},
                                 {8, Pad::Space, "Meter class"},
                                 {2, Pad::Space, "Dials"},
                                 {8, Pad::Space, "Rr"},
                                 {4, Pad::Space, "Kr"},
                                 {10, Pad::Space, "KYZ serial"},
                                 {1, Pad::Space, "KYZ constant kind"},
                                 {8, Pad::Space, "Demand class"},
                                 {3, Pad::Zero, "Demand interval"},
                                 {10, Pad::Space, "Batch"},
                                 {4, Pad::Space, "Location code"},
                                 {9, Pad::Space, "Seal code"},
                                 {32, Pad::Space, "Meter comment"}};
        f.insert(f.end(), std::begin(rest), std::end(rest));
        return f;
    }();
    return fields;
}

std::vector<std::string> VevudozuValues(const MeterRecord& r) {
    const auto& s = r.screen;
    const auto slots = ResultSlots(s.rows, s.percentError);
    const auto& n = r.nameplateLog;
    const auto& d = r.demandLog;
    // Values go index for index with VevudozuFields, 54 of each. Volts is n[2], Test amps n[3], Kh
    // n[1] and PKh n[13], and the date of writing comes from CompactDateText.
    std::vector<std::string> v = {Trim(s.meterId),
                                  Trim(s.secondaryId),
                                  CompactDateText(s.nowDate),
                                  r.startTime,
                                  r.stopTime,
                                  s.operatorId,
                                  n[0],
                                  n[2],
                                  n[3],
                                  n[1],
                                  n[13],
                                  s.weightedAverage,
                                  r.registerAsFound,
                                  r.registerAsLeft,
                                  d[0],
                                  "000000",
                                  " ",
                                  "000000000"};
    v.insert(v.end(), slots.begin(), slots.begin() + 18);
    // The tail follows field order: n[4] to n[8] run from phases to type or model, with Hertz
    // between, then n[9] to n[12] give class, dials, Rr and Kr.
    const std::vector<std::string> rest = {
        n[4],
        n[5],
        n[6],
        std::to_string(r.hertz),
        n[7],
        n[8],
        n[9],
        n[10],
        n[11],
        n[12],
        Trim(r.kyzSerial),
        r.hasKyz ? std::to_string(r.pulseConstantCode) : std::string(),
        d[5],
        d[8],
        Trim(r.batch),
        Trim(r.locationCode),
        Trim(r.sealCode),
        Trim(r.meterComment)};
    v.insert(v.end(), rest.begin(), rest.end());
    return v;
}

namespace {

// Walks the fields in order and reads values[i] for each one, so values must be at least as long
// as fields.
std::string FixedLine(const std::vector<LogField>& fields, const std::vector<std::string>& values) {
    std::string line;
    for (size_t i = 0; i < fields.size(); ++i) {
        const auto& f = fields[i];
        const auto value = Value(values[i]);
        const auto width = static_cast<size_t>(f.width);
        switch (f.pad) {
            // AsIs and Fixed values are written at their own length, and the field width is not
            // applied.
            case Pad::AsIs:
            case Pad::Fixed:
                line += value;
                break;
            case Pad::Space:
                line += SpacePad(value, width);
                break;
            case Pad::Zero:
                line += ZeroPad(value, width);
                break;
            case Pad::ZeroTenths:
                // Volts "120.0" becomes "1200"; Kh "7.2" becomes "72", which is "000072" at width
                // 6.
                line += ZeroPad(Tenths(value), width);
                break;
        }
    }
    // Each fixed-width line ends in CR LF, like the comma-separated one.
    return line + "\r\n";
}

}  // namespace

std::string RazarizLine(const MeterRecord& record) {
    return FixedLine(RazarizFields(), RazarizValues(record));
}

std::string VevudozuLine(const MeterRecord& record) {
    return FixedLine(VevudozuFields(), VevudozuValues(record));
}

std::string WriteLogLine(const std::filesystem::path& folder, const char* file,
                         const std::string& line) {
    // Appends with an empty header and returns what AppendToLog returns; WriteOut counts a
    // non-empty result as a failure message.
    return AppendToLog(folder / file, "", line);
}

}  // namespace tarvex
