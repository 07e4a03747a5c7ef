#pragma once

#include <array>
#include <string>
#include <vector>

namespace tarvex {

class CDbConnection;

// What the screen knows of the meter being stored, as plain data.
struct MeterOnScreen {
    // The fields as typed.
    std::string meterId, secondaryId, registerAsFound, registerAsLeft;
    std::string weightedAverage;  // the "Weighted Avgs:" field (As Left)
    std::string testDate, startTime, stopTime;
    std::string operatorId;
    std::string planName;  // the text of the Form box: a plan name or an RUD code
    std::string group;
    int formId = 0;
    int planId = 0;
    long speed = 86400;  // the Options speed the screen holds: 86400 is 60 Hz
    std::string failureCode;
    std::string nowDate, nowTime;   // the clock's texts at the store
    bool percentError = false;      // the list shows percent error
    std::vector<std::string> rows;  // the results list, row texts
};

// One tested meter as it is stored and logged: the screen's values and
// everything the database holds about its plan, read once per store. Values are
// texts by the field-to-text rule; a row that does not exist leaves its values
// empty and its `has` flag false, so nothing carries over from another meter.
struct MeterRecord {
    MeterOnScreen screen;

    // The keys and registers as the database keeps them: trimmed, "0" when empty.
    std::string meterId, secondaryId, registerAsFound, registerAsLeft;
    std::string testDate, startTime, stopTime;  // completed: never empty
    int hertz = 60;

    // The meter's misc row: batch, location, seal, test type, trouble, comment.
    bool hasMisc = false;
    std::string batch, locationCode, sealCode, testTypeCode, troubleCode, meterComment;

    // The plan's nameplate, as RNamePlate takes it.
    std::string phases, stators, wires, amps, kh, volts, manufacturer, typeModel, meterClass, dials,
        rr, kr, pkh;
    // The N record's fourteen fields, trimmed, with the RUD code for an RUD plan.
    bool hasNameplate = false;
    std::array<std::string, 14> nameplateLog;

    // The plan's pulse initiator.
    bool hasKyz = false;
    std::string kyzManufacturer, kyzTypeModel, kyzSerial, kyzComment, pulseConstant;
    int pulseConstantCode = 0;

    // The demand register as RDemandData takes it (defaults when the plan has no
    // demand subtest), and the plan's testdemand row as the logs write it.
    std::string dialReading, demandSerial, demandComment, demandType, demandRegister,
        demandFullScale, demandInterval, demandClass, demandConstant;
    bool hasDemand = false;
    std::array<std::string, 10> demandLog;

    // The form's user fields: names (labels) and values.
    bool hasUserFields = false;
    std::array<std::string, 10> userNames, userValues;
    // A ZivediZizu site's entries of this meter (its userfield row is keyed by
    // the Meter ID's number): three codes, Watts Creep, Ref Std Serial, Security
    // Seal NO, Employee Number.
    std::array<std::string, 7> siteFields;
};

// Reads everything a store needs for the meter on the screen. The plan is the
// one the screen names (a multi-unit station has loaded its settings first).
MeterRecord ReadMeterRecord(CDbConnection& db, const MeterOnScreen& screen);

}  // namespace tarvex
