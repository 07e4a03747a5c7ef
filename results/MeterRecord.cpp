/*
 * Gathers everything a store needs about one meter into a MeterRecord. It combines the screen's
 * texts with single-row reads of the misc, form and MeterPlan, testkyz, testdemand and userfield
 * tables. Each read goes through FirstRow, which sets the section's has-flag and fills that
 * section's fields only when a row exists; otherwise they keep their defaults. Columns are taken
 * by position, so each field list must follow its SELECT order. ReadDemand first checks testd for
 * a demand subtest, because that decides whether the testdemand values are taken.
 */
#include "results/MeterRecord.h"

#include "db/CDbConnection.h"
#include "db/SqlText.h"
#include "platform/TextUtil.h"

namespace tarvex {
namespace {

// Trims the text and gives "0" when nothing is left: "  " becomes "0", and " 12 " becomes "12".
std::string OrZero(std::string text) {
    text = Trim(text);
    return text.empty() ? "0" : text;
}

// Runs a query and hands its first row to `take`; false when there is none.
template <typename Take>
bool FirstRow(CDbConnection& db, const std::string& sql, Take take) {
    CDbRecordset rs;
    // A failed open and an empty result both return false without calling `take`, so callers
    // cannot tell the two apart.
    if (db.OpenQuery(rs, sql) != 0 || rs.IsEOF()) {
        return false;
    }
    take(rs);
    return true;
}

std::string Field(CDbRecordset& rs, int i) {
    return FieldText(rs.GetFieldValue(i));
}

void ReadNameplate(CDbConnection& db, const MeterOnScreen& screen, MeterRecord& r) {
    std::string formNumber;
    r.hasNameplate = FirstRow(
        db,
        "SELECT form.phases, form.stators, form.wires, MeterPlan.amps, MeterPlan.mtrh, "
        "MeterPlan.volts, MeterPlan.manufacturer, MeterPlan.typeModel, MeterPlan.class, "
        "MeterPlan.dials, MeterPlan.rr, MeterPlan.kr, MeterPlan.pkh, form.formnumber FROM form, "
        "MeterPlan WHERE form.formid = " +
            std::to_string(screen.formId) +
            " AND MeterPlan.formid = form.formid AND MeterPlan.MeterPlanID = " +
            std::to_string(screen.planId),
        [&](CDbRecordset& rs) {
            // Follows the first thirteen SELECT columns in order; MeterPlan.mtrh lands in kh.
            std::string* fields[] = {
                &r.phases,    &r.stators,    &r.wires, &r.amps, &r.kh, &r.volts, &r.manufacturer,
                &r.typeModel, &r.meterClass, &r.dials, &r.rr,   &r.kr, &r.pkh};
            for (int i = 0; i < 13; ++i) {
                *fields[i] = Field(rs, i);
            }
            // The form number is used only as the log's first field for a plan that is not RUD.
            formNumber = Field(rs, 13);
        });
    if (!r.hasNameplate) {
        return;
    }
    // The N record's order; an RUD plan is named by its code (its Kh, volts, amps
    // and Rr are those of the plan the code selected).
    r.nameplateLog = {screen.group == "RUD" ? screen.planName : formNumber,
                      r.kh,
                      r.volts,
                      r.amps,
                      r.phases,
                      r.wires,
                      r.stators,
                      r.manufacturer,
                      r.typeModel,
                      r.meterClass,
                      r.dials,
                      r.rr,
                      r.kr,
                      r.pkh};
    // Only the log copy is trimmed; the nameplate fields keep their text as read for RNamePlate.
    for (auto& field : r.nameplateLog) {
        field = Trim(field);
    }
}

void ReadDemand(CDbConnection& db, const MeterOnScreen& screen, MeterRecord& r) {
    const std::string plan = " WHERE testid = " + std::to_string(screen.formId) +
                             " AND MeterPlanID = " + std::to_string(screen.planId);
    // Only checks whether a "Dmnd" row exists for this form and plan, so the lambda reads nothing.
    const bool demandSubtest = FirstRow(
        db, "SELECT TestType FROM testd" + plan + " AND TestType = \"Dmnd\"", [](CDbRecordset&) {});
    // Defaults are set before reading. Without a demand subtest, the dial reading, serial and type
    // are "0" and the other demand fields stay empty. With a subtest but no testdemand row, only
    // the dial reading is "0".
    r.dialReading = "0";
    if (!demandSubtest) {
        r.demandSerial = "0";
        r.demandType = "0";
    }
    // Columns by name: the table keeps demand before dialReading.
    r.hasDemand = FirstRow(
        db,
        "SELECT dialReading, serial, comment, mfrType, register, fullScale, demand, scale, "
        "regularConstant FROM testdemand" +
            plan,
        [&](CDbRecordset& rs) {
            // hasDemand is true for any testdemand row, but its values fill the RDemandData fields
            // only when the plan has a demand subtest.
            if (demandSubtest) {
                std::string* fields[] = {&r.dialReading,    &r.demandSerial,   &r.demandComment,
                                         &r.demandType,     &r.demandRegister, &r.demandFullScale,
                                         &r.demandInterval, &r.demandClass,    &r.demandConstant};
                for (int i = 0; i < 9; ++i) {
                    *fields[i] = Field(rs, i);
                }
                // A blank dial reading from the table falls back to "0", as when there is no row.
                if (r.dialReading.empty()) {
                    r.dialReading = "0";
                }
            }
        });
    if (r.hasDemand) {
        // Re-reads the same row in the log's column order, with mfrtype taken twice, at indexes 3
        // and 7, and each value trimmed.
        FirstRow(db,
                 "SELECT dialReading, Serial, comment, mfrType, fullscale, scale, register, "
                 "mfrtype, demand, regularConstant FROM testdemand" +
                     plan,
                 [&](CDbRecordset& rs) {
                     for (int i = 0; i < 10; ++i) {
                         r.demandLog[static_cast<size_t>(i)] = Trim(Field(rs, i));
                     }
                 });
    }
}

}  // namespace

MeterRecord ReadMeterRecord(CDbConnection& db, const MeterOnScreen& screen) {
    MeterRecord r;
    r.screen = screen;
    r.meterId = Trim(screen.meterId);
    // The keys used by the misc query below are the trimmed, zero-filled ones, not the screen's
    // raw texts.
    r.secondaryId = OrZero(screen.secondaryId);
    r.registerAsFound = OrZero(screen.registerAsFound);
    r.registerAsLeft = OrZero(screen.registerAsLeft);
    r.stopTime = Trim(screen.stopTime);
    // Stop time is resolved first because start time falls back to it. With both blank, both
    // become the clock's nowTime.
    if (r.stopTime.empty()) {
        r.stopTime = screen.nowTime;
    }
    r.startTime = Trim(screen.startTime);
    if (r.startTime.empty()) {
        r.startTime = r.stopTime;
    }
    r.testDate = Trim(screen.testDate);
    if (r.testDate.empty()) {
        r.testDate = screen.nowDate;
    }
    // Only a speed of exactly 86400 gives 60 Hz; any other value, such as 72000, gives 50.
    r.hertz = screen.speed == 86400 ? 60 : 50;

    r.hasMisc =
        FirstRow(db,
                 "SELECT batch, locationCode, sealCode, testTypeCode, troubleCode, "
                 "meterComment FROM misc WHERE meterid = \"" +
                     SqlText(r.meterId) + "\" AND secondaryid = \"" + SqlText(r.secondaryId) + "\"",
                 [&](CDbRecordset& rs) {
                     std::string* fields[] = {&r.batch,        &r.locationCode, &r.sealCode,
                                              &r.testTypeCode, &r.troubleCode,  &r.meterComment};
                     for (int i = 0; i < 6; ++i) {
                         *fields[i] = Field(rs, i);
                     }
                 });
    ReadNameplate(db, screen, r);

    const std::string plan = " WHERE testid = " + std::to_string(screen.formId) +
                             " AND MeterPlanID = " + std::to_string(screen.planId);
    r.hasKyz = FirstRow(db,
                        "SELECT pulseConstantValue, manufacturer, typeModel, serial, comment, "
                        "pulseConstant FROM testkyz" +
                            plan,
                        [&](CDbRecordset& rs) {
                            r.pulseConstant = Field(rs, 0);
                            r.kyzManufacturer = Field(rs, 1);
                            r.kyzTypeModel = Field(rs, 2);
                            r.kyzSerial = Field(rs, 3);
                            r.kyzComment = Field(rs, 4);
                            // The pulse constant code is read as an integer, not through the text
                            // rule used for the other fields.
                            r.pulseConstantCode = static_cast<int>(rs.GetFieldValue(5).AsInteger());
                        });
    ReadDemand(db, screen, r);

    r.hasUserFields = FirstRow(
        db,
        "SELECT User1Name, User2Name, User3Name, User4Name, User5Name, User6Name, User7Name, "
        "User8Name, User9Name, User10Name, User1Val, User2Val, User3Val, User4Val, User5Val, "
        "User6Val, User7Val, User8Val, User9Val, User10Val FROM userfield WHERE formid = " +
            std::to_string(screen.formId),
        [&](CDbRecordset& rs) {
            // The first ten columns are names and the next ten are values, so name i pairs with
            // column 10 + i.
            for (int i = 0; i < 10; ++i) {
                r.userNames[static_cast<size_t>(i)] = Field(rs, i);
                r.userValues[static_cast<size_t>(i)] = Field(rs, 10 + i);
            }
        });
    // Runs only when SqlWholeNumber accepts the Meter ID within 0 to 2147483647. That number is
    // used as a formid: "12345" reads userfield row 12345, while "A12" reads nothing and leaves
    // siteFields empty.
    if (const auto meter = SqlWholeNumber(r.meterId, 0, 2147483647LL)) {
        FirstRow(db,
                 "SELECT user1name, user2name, user3name, user4name, user5name, user6name, "
                 "user7name FROM userfield WHERE formid = " +
                     *meter,
                 [&](CDbRecordset& rs) {
                     for (int i = 0; i < 7; ++i) {
                         r.siteFields[static_cast<size_t>(i)] = Field(rs, i);
                     }
                 });
    }
    return r;
}

}  // namespace tarvex
