/*
 * Flattens a MeterRecord into the named fields a test report fills, and builds a report's file
 * name. The fields keep a fixed order: ten heading cells, ten cells per list row, the meter and
 * nameplate fields, ten user labels and ten user values, then the demand register and
 * pulse-initiator fields.
 */
#include "results/ReportFields.h"

#include <cctype>

#include "platform/TextUtil.h"
#include "results/ResultRow.h"

namespace tarvex {

std::vector<ReportField> ReportFields(const MeterRecord& r) {
    static const char* const kNames[10] = {"No",  "Type",    "Energy", "Element", "Load",
                                           "Rev", "AsFound", "Prev",   "AsLeft",  "PF"};
    static const char* const kHeadings[10] = {"No.", "Type",    "Energy",   "Element", "Load",
                                              "Rev", "AsFound", "Previous", "AsLeft",  "Pass/Fail"};
    std::vector<ReportField> f;
    for (int c = 0; c < 10; ++c) {
        // Row 1 holds the headings, named with the suffix _1; for example "PF_1" holds
        // "Pass/Fail".
        f.emplace_back(std::string(kNames[c]) + "_1", kHeadings[c]);
    }
    int k = 1;
    for (const auto& row : r.screen.rows) {
        // List rows start at 2, so the third list row's As Left is "AsLeft_4". Its ten parsed
        // columns are taken by position, index for index with kNames.
        ++k;
        const auto columns = ParseRow(row);
        for (int c = 0; c < 10; ++c) {
            f.emplace_back(std::string(kNames[c]) + "_" + std::to_string(k),
                           columns.text[static_cast<size_t>(c)]);
        }
    }
    const auto& s = r.screen;
    const auto t = [](const std::string& text) { return Trim(text); };
    const std::vector<ReportField> meter = {
        {"Date", r.testDate},
        {"Operator", s.operatorId},
        {"StartTime", r.startTime},
        {"TestPlanName", s.planName},
        {"EndTime", r.stopTime},
        {"BatchNumber", t(r.batch)},
        {"TestTypeCode", t(r.testTypeCode)},
        {"SealCode", t(r.sealCode)},
        {"TroubleCode", t(r.troubleCode)},
        {"LocationCode", t(r.locationCode)},
        {"SecondaryID", s.secondaryId},
        {"MeterID", s.meterId},
        {"Dials", t(r.dials)},
        {"Form", r.nameplateLog[0]},
        {"Kh", t(r.kh)},
        {"PKh", t(r.pkh)},
        {"MeterClass", t(r.meterClass)},
        {"TypeOrModel", t(r.typeModel)},
        {"Comment", t(r.meterComment)},
        {"Voltage", t(r.volts)},
        {"TestCurrent", t(r.amps)},
        {"Phases", t(r.phases)},
        {"Hertz", std::to_string(r.hertz)},
        {"Manufacturer", t(r.manufacturer)},
        {"Kr", t(r.kr)},
        {"Rr", t(r.rr)},
        {"Wires", t(r.wires)},
    };
    f.insert(f.end(), meter.begin(), meter.end());
    for (int i = 0; i < 10; ++i) {
        // Labels and values come from the record's ten user slots, indexes 0 to 9, and are named
        // from 1.
        f.emplace_back("Label" + std::to_string(i + 1), t(r.userNames[static_cast<size_t>(i)]));
    }
    for (int i = 0; i < 10; ++i) {
        f.emplace_back("Field" + std::to_string(i + 1), t(r.userValues[static_cast<size_t>(i)]));
    }
    // The demand register as RDemandData takes it; the pulse constant by its kind.
    const auto& d = r.demandLog;  // dial, serial, comment, type, full scale, class, register,
                                  // type, interval, constant
    const std::vector<ReportField> rest = {
        {"DemandClass", d[5]},
        {"DemandInterval", d[8]},
        {"DemandKr", d[9]},
        {"DemandTypeOrModel", d[3]},
        {"DemandComment", d[2]},
        {"DemandSerialNo", d[1]},
        {"DemandFSValue", d[4]},
        {"DemandManufacturer", d[6]},
        {"DemandAsFound", d[0]},
        {"KYZMp", r.pulseConstantCode == 2 ? t(r.pulseConstant) : ""},
        {"KYZSerialNo", t(r.kyzSerial)},
        {"KYZTypeOrModel", t(r.kyzTypeModel)},
        {"KYZComment", t(r.kyzComment)},
        {"KYZKe", r.pulseConstantCode == 1 ? t(r.pulseConstant) : ""},
        {"KYZManufacturer", t(r.kyzManufacturer)},
    };
    // The pulse constant fills KYZKe for code 1 and KYZMp for code 2; any other code leaves both
    // empty.
    f.insert(f.end(), rest.begin(), rest.end());
    return f;
}

std::string ReportFileName(const std::string& meterId, const std::string& date,
                           const std::string& time) {
    std::string name = Trim(meterId).empty() ? "no-meter-id" : Trim(meterId);
    // Each byte that is not an ASCII letter or digit, '.', '-' or '_' becomes '_'. So "AB 12/3"
    // becomes "AB_12_3", and a two-byte UTF-8 character becomes two underscores.
    for (auto& c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (!(std::isalnum(u) && u < 128) && c != '.' && c != '-' && c != '_') {
            c = '_';
        }
    }
    // A leading "." would hide the file; "." and ".." name none.
    name.erase(0, name.find_first_not_of('.'));
    // An ID made only of dots is erased whole, because find_first_not_of gives npos, and it falls
    // back here.
    if (name.empty()) {
        name = "no-meter-id";
    }
    // A file name holds 255 bytes: the ID is cut to leave room for the stamp and a
    // "-N" for a second report of the same second.
    constexpr size_t kLongestId = 200;
    if (name.size() > kLongestId) {
        name.resize(kLongestId);
    }
    std::string stamp = date + "-" + time;
    // '/' would start a folder and ':' is not allowed in Windows file names, so they become '-'
    // and '.'.
    for (auto& c : stamp) {
        if (c == '/' || c == ':') {
            c = c == '/' ? '-' : '.';
        }
    }
    return name + "_" + stamp + ".pdf";
}

}  // namespace tarvex
