/*
 * Builds the text of data.log. Record formats one comma-separated record, and DataLogComments
 * gives the fixed comment header. DataLogBlock assembles one meter's records in H, N, M, K, D, U,
 * T order and converts the whole block to Windows-1252. WriteDataLog hands both to AppendToLog for
 * data.log in the given folder.
 */
#include "results/DataLog.h"

#include <initializer_list>

#include "platform/LogFile.h"
#include "platform/TextUtil.h"
#include "results/ResultRow.h"

namespace tarvex {
namespace {

// A record: its letter, each field after a comma, then ";" and CR LF.
template <typename Fields>
std::string Record(char letter, const Fields& fields) {
    // Each field goes through CleanLogValue and gets a leading comma, so plain fields "a" and "b"
    // under K give "K,a,b;\r\n".
    std::string line(1, letter);
    for (const auto& field : fields) {
        line += ',';
        line += CleanLogValue(field);
    }
    return line + ";\r\n";
}

// A braced list cannot deduce the template's Fields, so this overload lets callers write
// Record('M', {...}).
std::string Record(char letter, std::initializer_list<std::string> fields) {
    return Record<std::initializer_list<std::string>>(letter, fields);
}

}  // namespace

std::string DataLogComments() {
    return "# ALL Comments are preceded by #\r\n"
           "#QEN International: File Format for data.log\r\n"
           "#\t\t\tHEADER STRING\r\n"
           "#H,MeterID,SecondaryID,Date,Test Started,Test Ended,Weighted Average,Register As "
           "Found,Register As Left,UserName,Number of Details(T)\r\n"
           "#\t\t\tNAMEPLATE STRING\r\n"
           "#N,FORM # or RUD Code,K(h),Volts,TestAmps,Ph,Wire,Stators,Manufacturer,Type,Class,"
           "Dials,Rr,Kr,Pk(h)\r\n"
           "#\t\t\tMISC STRING\r\n"
           "#M,Batch,Location Code,Seal Code,Test Type Code,Trouble Code,Meter Comment\r\n"
           "#\t\t\tKYZ STRING OPTIONAL\r\n"
           "#K,Pulse Constant,KYZ Manufacturer,Type or Model,Serial,Comment\r\n"
           "#\t\t\tDEMAND STRING OPTIONAL\r\n"
           "#D,Dial Reading,Serial,Comment,Type or Model,Full Scale Value,Scale Class,Register "
           "Manufacturer,Demand Interval,Regular Constant\r\n"
           "#\t\t\tUSER FIELDS\r\n"
           "#U,User1,User2,User3,User4,User5,User6,User7,User8,User9,User10\r\n"
           "#\t\t\tDETAIL STRING (Multiple)\r\n"
           "#T,Number,Type,Energy,Element,Load,Revs,AsFound,Previous,AsLeft,Pass/Fail\r\n";
}

std::string DataLogBlock(const MeterRecord& r) {
    const auto& s = r.screen;
    std::string block = Record(
        'H', {s.meterId, s.secondaryId, r.testDate, r.startTime, r.stopTime, s.weightedAverage,
              s.registerAsFound, s.registerAsLeft, s.operatorId, std::to_string(s.rows.size())});
    if (r.hasNameplate) {
        // N and D take fields already prepared in the record; the M, K and U fields are trimmed
        // here.
        block += Record('N', r.nameplateLog);
    }
    if (r.hasMisc) {
        block += Record('M', {Trim(r.batch), Trim(r.locationCode), Trim(r.sealCode),
                              Trim(r.testTypeCode), Trim(r.troubleCode), Trim(r.meterComment)});
    }
    if (r.hasKyz) {
        block += Record('K', {Trim(r.pulseConstant), Trim(r.kyzManufacturer), Trim(r.kyzTypeModel),
                              Trim(r.kyzSerial), Trim(r.kyzComment)});
    }
    if (r.hasDemand) {
        block += Record('D', r.demandLog);
    }
    if (r.hasUserFields) {
        std::array<std::string, 10> names;
        for (size_t i = 0; i < names.size(); ++i) {
            names[i] = Trim(r.userNames[i]);
        }
        block += Record('U', names);
    }
    for (const auto& row : s.rows) {
        // Each T record carries the row's parsed columns.
        block += Record('T', ParseRow(row).text);
    }
    // The conversion runs once on the whole block, after all fields are joined.
    return ToWindows1252(block);
}

std::string WriteDataLog(const MeterRecord& record, const std::filesystem::path& folder) {
    return AppendToLog(folder / "data.log", DataLogComments(), DataLogBlock(record));
}

}  // namespace tarvex
