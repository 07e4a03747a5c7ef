/*
 * Moves a station database through its schema versions one step at a time (109, 112, 115, 116,
 * 117, 118). VersionCheck reads the Options table to see where the database stands, asks the
 * operator, and calls Upgrade with one step. Upgrade opens the nameplate database when the step
 * reads from it, then the station database. Inside one transaction it reads the version again
 * quietly and runs the step only if the database still awaits it. Each step's statements go
 * through one StepRun, whose first failure outside its tolerated codes stops the step and keeps
 * its transaction from being committed.
 */
#include "db/SchemaUpgrade.h"

#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "db/CDbConnection.h"
#include "db/DbTransaction.h"
#include "db/PlanRows.h"
#include "db/SqlText.h"
#include "db/StationDatabase.h"
#include "db/engine/PostgresEngine.h"
#include "platform/NumberText.h"
#include "platform/OperatorMessage.h"
#include "platform/Profile.h"
#include "platform/ProfileKeys.h"
#include "platform/ProgramFolder.h"
#include "platform/TextUtil.h"

namespace tarvex {
namespace {

// The station database path kept under the profile's settings key DBPath.
std::string StationPath() {
    return Profile().GetProfileString(keys::kSettings, keys::kDBPath);
}

std::string NameplatePath() {
    // The program's own copy: beside it (a build tree), else where it was installed.
    const auto program = ProgramFolder();
    // For a server station the delivered folder is where the program's own nameplate.mdb lies; for
    // a file station it is DeliveredFolder. NameplateDatabasePath then picks between that folder
    // and the station's own folder.
    const auto delivered = PostgresEngine::IsServerAddress(StationPath())
                               ? ProgramFile(program, "nameplate.mdb").parent_path()
                               : DeliveredFolder(program);
    return NameplateDatabasePath(StationPath(), delivered).string();
}

// Where the database stands, as the version check reads it.
enum class Version { Missing, Empty, V109, Key1, NoKey1, Unreadable };

struct VersionState {
    Version version = Version::Unreadable;
    long long key1 = 0;  // the key 1 row's version
};

// `quiet` reads without the query messages (inside a step, to see whether another
// station has moved the database on).
VersionState ReadVersion(CDbConnection& db, bool quiet) {
    // Starts as Unreadable, which any other failure of the first query leaves in place.
    VersionState state;
    CDbRecordset rs;
    DbError error;
    const int rc = quiet ? db.RunQuery(rs, "SELECT version FROM Options", error)
                         : db.OpenQuery(rs, "SELECT version FROM Options");
    // Too few parameters is how the Version column shows as unknown before step 109 adds it; that
    // case is Missing.
    if (rc == dberr::kTooFewParameters) {
        state.version = Version::Missing;
        return state;
    }
    if (rc != 0) {
        return state;
    }
    // Options exists but holds no row: Empty.
    if (rs.IsEOF()) {
        state.version = Version::Empty;
        return state;
    }
    rs.Close();
    // Key 2 is looked for before key 1: a 1.09 database holds a key 2 row, which steps 112 and 115
    // delete.
    if (db.RunQuery(rs, "SELECT version FROM Options WHERE key = 2", error) == 0 && !rs.IsEOF()) {
        state.version = Version::V109;
        return state;
    }
    rs.Close();
    // Rows, but no readable key 1 row: NoKey1. Otherwise key1 holds that row's version.
    if (db.RunQuery(rs, "SELECT version FROM Options WHERE key = 1", error) != 0 || rs.IsEOF()) {
        state.version = Version::NoKey1;
        return state;
    }
    state.version = Version::Key1;
    state.key1 = rs.GetFieldValue(0).AsInteger();
    return state;
}

// Whether the database is still where `step` starts from.
bool Awaits(const VersionState& state, int step) {
    switch (step) {
        case 109:
            return state.version == Version::Missing;
        case 112:
            return state.version == Version::V109;
        default:
            // Each later step awaits key 1 at the version just before it, except 115, which starts
            // from 112. Step 116 awaits 115; step 115 awaits 112, not 114.
            return state.version == Version::Key1 && state.key1 == step - (step == 115 ? 3 : 1);
    }
}

// The statements of one step, in its transaction. A statement that fails because
// its change is already there tells so and the step goes on; any other failure
// stops the step, which then rolls back.
class StepRun {
  public:
    explicit StepRun(CDbConnection& db) : db_(db) {}

    // Once the step has failed, this does nothing and returns false. On error the message is
    // always shown. A code in alreadyThere returns false without failing the step; any other code
    // fails it. So false alone does not tell "already there" from failure, and callers that care
    // check Failed().
    bool Run(const std::string& sql, const char* failure,
             std::initializer_list<int> alreadyThere = {}) {
        if (failed_) {
            return false;
        }
        const int rc = db_.Execute(sql);
        if (rc == 0) {
            return true;
        }
        ShowMessage(failure);
        for (const int present : alreadyThere) {
            if (rc == present) {
                return false;
            }
        }
        failed_ = true;
        return false;
    }
    // Marks the step failed without a statement, for a read that failed.
    void Fail() { failed_ = true; }
    bool Failed() const { return failed_; }

    // Gives a table made by the step the keys and indexes of the delivered schema.
    void Index(const std::string& table) {
        // These statements have no tolerated codes, so an index that cannot be made fails the
        // step.
        for (const auto& statement : StationTableIndexes(table)) {
            Run(statement, "Error Creating Index");
        }
    }

  private:
    CDbConnection& db_;
    bool failed_ = false;
};

void Step109(CDbConnection& nameplate, StepRun& run) {
    // Each column added here tolerates an existing field, so a half-upgraded database can run the
    // step again.
    run.Run("ALTER TABLE Options ADD BarcodeSwap YESNO", "Error Alterting table Options",
            {dberr::kFieldExists});
    run.Run("ALTER TABLE RGeneralInformation ADD FailureCode Text",
            "Error Alterting table RGeneralInformation", {dberr::kFieldExists});
    run.Run("ALTER TABLE TMeasure ADD Type Text", "Error Alterting table Options",
            {dberr::kFieldExists});
    for (const char* table : {"formamps", "formmtrh", "formvolts"}) {
        // The three lists are emptied, then refilled from the nameplate database's distinct
        // values.
        run.Run(std::string("DELETE * FROM ") + table, "Error DELETING table formamps");
    }
    struct ListCopy {
        const char* column;
        const char* table;
        const char* target;
        const char* failure;
    };
    const ListCopy lists[] = {
        {"Volts", "formvolts", "volts", "Error INSERTING table formvolts"},
        {"amps", "formamps", "amps", "Error INSERTING table formamps"},
        {"kh", "formmtrh", "mtrh", "Error INSERTING table formmtrh"},
    };
    for (const auto& list : lists) {
        // Forms are read by number from 0 through 45. A failed nameplate query fails the whole
        // step at once, leaving the lists unfinished inside the uncommitted transaction.
        for (int form = 0; form <= 45; ++form) {
            CDbRecordset rs;
            if (nameplate.OpenQuery(
                    rs, std::string("SELECT DISTINCT (") + list.column +
                            ") FROM NamePlate WHERE Form = " + std::to_string(form)) != 0) {
                run.Fail();
                return;
            }
            for (; !rs.IsEOF(); rs.MoveNext()) {
                const auto value = rs.GetFieldValue(0);
                // NULL values are skipped; the others are written as numbers in their shortest
                // text.
                if (value.IsNull()) {
                    continue;  // nothing to offer
                }
                run.Run(std::string("INSERT INTO ") + list.table + " (formid, " + list.target +
                            ") VALUES (" + std::to_string(form) + "," +
                            ShortestNumberText(value.AsDouble()) + ")",
                        list.failure);
            }
        }
    }
    run.Run("ALTER TABLE Options ADD Version Int", "Error Alterting table Options",
            {dberr::kFieldExists});
    // Key 2 is what marks 1.09, whatever the counter has reached.
    run.Run("INSERT INTO Options (key, Version) VALUES (2, 109)", "Error INSERTING table Options");
}

void Step112(StepRun& run) {
    // Dropping temp and adding it again makes it a Single column; a drop that finds no column
    // reports too few parameters, which is tolerated. The update then sets every row to 1.
    run.Run("ALTER TABLE cald DROP temp", "Error Alterting table cald", {dberr::kTooFewParameters});
    run.Run("ALTER TABLE cald ADD temp single", "Error Alterting table cald",
            {dberr::kFieldExists});
    run.Run("ALTER TABLE Options ADD seal text", "Error Alterting table options",
            {dberr::kFieldExists});
    run.Run("ALTER TABLE Options ADD location text", "Error Alterting table options",
            {dberr::kFieldExists});
    run.Run("UPDATE cald SET temp = 1.000000", "Error Updating cald");
    // Sets the version of every Options row to 112 and deletes the key 2 row, so the database no
    // longer reads as 1.09.
    run.Run("UPDATE Options SET version = 112", "Error Updating Options");
    run.Run("DELETE * FROM Options WHERE key = 2", "Error Deleting from Options");
}

void Step115(CDbConnection& nameplate, StepRun& run) {
    run.Run("ALTER TABLE Options ADD dorvancode text", "Error Alterting table options",
            {dberr::kFieldExists});
    run.Run("UPDATE Options SET version = 115", "Error Updating Options");
    run.Run("DELETE * FROM Options WHERE key = 2", "Error Deleting from Options");
    // RUD codes Y7 and Y8 move to form 30, and Y9 to form 31.
    for (const auto& [code, form] : {std::pair{"Y7", "30"}, {"Y8", "30"}, {"Y9", "31"}}) {
        run.Run(
            std::string("UPDATE rud SET form = \"") + form + "\" WHERE testcode = \"" + code + "\"",
            "Error Updating rud");
    }
    // A missing StoreReference is tolerated, and its message tells the operator that the table is
    // being created. The step ends here only when the drop failed in any other way.
    if (!run.Run("DROP TABLE StoreReference",
                 "StoreReference Table does not exist.  Creating "
                 "StoreReference.\nIf you are using StoreReference "
                 "please note the new primary key is \"First\" and "
                 "\"Second\".",
                 {dberr::kTableNotFound}) &&
        run.Failed()) {
        return;
    }
    run.Run(
        "CREATE TABLE StoreReference (first Text, second Text, form Text, volta Text, voltb "
        "Text, voltc Text, ampa Text, ampb Text, ampc Text, voltphasea Text, voltphaseb Text, "
        "voltphasec Text, ampphasea Text, ampphaseb Text, ampphasec Text, tempdate Text, "
        "temptime Text, measure Single)",
        "Error Creating Table StoredReference", {dberr::kTableExists});
    run.Index("StoreReference");
    // Indexes go onto dorvan only when this step made it. An existing dorvan keeps its indexes and
    // still receives the nameplate rows below.
    const bool made =
        run.Run("CREATE TABLE dorvan (primary1 double, primary2 Text, description Text)",
                "Error Creating Table dorvan", {dberr::kTableExists});
    if (made) {
        run.Index("dorvan");
    }
    CDbRecordset rs;
    if (nameplate.OpenQuery(rs, "SELECT primary1, primary2, description FROM dorvan") != 0) {
        run.Fail();
        return;
    }
    for (; !rs.IsEOF(); rs.MoveNext()) {
        const auto primary1 = rs.GetFieldValue(0);
        // A NULL primary1 is written as NULL; the two texts are quoted through SqlText.
        run.Run("INSERT INTO dorvan (primary1, primary2, description) VALUES (" +
                    (primary1.IsNull() ? std::string("NULL")
                                       : ShortestNumberText(primary1.AsDouble())) +
                    ",\"" + SqlText(FieldText(rs.GetFieldValue(1))) + "\",\"" +
                    SqlText(FieldText(rs.GetFieldValue(2))) + "\")",
                "Error INSERTING table formvolts");
    }
    // The version is set to 115 again once the dorvan rows are in.
    run.Run("UPDATE Options SET version = 115", "Error Updating Options");
}

void Step116(StepRun& run) {
    for (const char* column :
         {"comport INT", "formid INT", "meterplanid INT", "slewvalue INT", "enableSlewing YESNO"}) {
        // Each calh column tolerates an existing field.
        run.Run(std::string("ALTER TABLE calh ADD ") + column, "Error Alterting table calh",
                {dberr::kFieldExists});
    }
    // multiunit is indexed only when this step made it.
    if (run.Run("CREATE TABLE multiunit (formid INT, meterplanid INT, calid INT, dwell INT, "
                "warmup INT)",
                "Error Creating Table multiunit", {dberr::kTableExists})) {
        run.Index("multiunit");
    }
    run.Run("UPDATE Options SET version = 116", "Error Updating Options");
}

// The five RUD codes' plans, built again; returns the codes left out.
RudGeneration Step117(CDbConnection& db, StepRun& run) {
    // Collects the codes without form or subtests, for Upgrade to show after the commit.
    RudGeneration result;
    // Forms 31 and 30 become 36 and 35, which RudFormNumber maps back to 31 and 30 when the plans
    // are built.
    run.Run("UPDATE rud SET form = \"36\" WHERE form = \"31\"", "Error Updating rud");
    run.Run("UPDATE rud SET form = \"35\" WHERE form = \"30\"", "Error Updating rud");
    run.Run("UPDATE options SET automaticsaveoption = 1", "Error Updating rud");
    run.Run("UPDATE form SET c = \"1\" WHERE formnumber = \"30\"", "Error Updating rud");
    // Only these five codes are rebuilt, and the loop stops once the step has failed.
    for (const char* code : {"0J", "1X", "2T", "3Z", "X9"}) {
        if (run.Failed()) {
            break;
        }
        // The code's row first: without one, its plans stay as they are.
        CDbRecordset rs;
        if (db.OpenQuery(rs, std::string("SELECT TestCode, Form, Volts, TA, Kh FROM RUD WHERE "
                                         "TestCode = \"") +
                                 code + "\"") != 0 ||
            rs.IsEOF()) {
            continue;
        }
        const RudCode rud{FieldText(rs.GetFieldValue(0)), Trim(FieldText(rs.GetFieldValue(1))),
                          rs.GetFieldValue(2).AsDouble(), rs.GetFieldValue(3).AsDouble(),
                          rs.GetFieldValue(4).AsDouble()};
        // The recordset is closed before it is reused for the plan query.
        rs.Close();
        // Only the RUD type plans of that name: an operator's own plan is left alone.
        std::vector<std::pair<int, int>> old;
        if (db.OpenQuery(rs, std::string("SELECT FormID, MeterPlanID FROM MeterPlan WHERE "
                                         "PlanName = \"") +
                                 code + "\" AND GroupID = 4") == 0) {
            for (; !rs.IsEOF(); rs.MoveNext()) {
                old.emplace_back(static_cast<int>(rs.GetFieldValue(0).AsInteger()),
                                 static_cast<int>(rs.GetFieldValue(1).AsInteger()));
            }
        }
        for (const auto& [formId, planId] : old) {
            // EmptyPlan keeps each old MeterPlan row; GenerateRudPlan then adds a new plan
            // numbered above them.
            if (!EmptyPlan(db, formId, planId)) {
                run.Fail();
            }
        }
        GenerateRudPlan(db, rud, result);
        // result.failed carries over from earlier codes, so once set it fails the step.
        if (result.failed) {
            run.Fail();
        }
    }
    run.Run("UPDATE Options SET version = 117", "Error Updating Options");
    return result;
}

// The history of earlier tests: a table beside each result table; the index by
// test day that stored tests are browsed by, newest first, and the one of failed
// results; and when each calibration set's factors were stored.
void Step118(StepRun& run) {
    for (const char* table : {"StoredResultsHistory", "RGeneralInformationHistory",
                              "RNamePlateHistory", "RMeasurementsHistory", "RDemandDataHistory",
                              "RPulseInitiatorHistory", "CalibrationStored"}) {
        // Each history table comes from the delivered definition, and one that exists already is
        // tolerated.
        run.Run(StationTableDefinition(table), "Error Creating Table History",
                {dberr::kTableExists});
    }
    for (const char* table :
         {"RGeneralInformation", "RGeneralInformationHistory", "StoredResults"}) {
        for (const auto& statement : StationTableIndexes(table)) {
            // Of these tables' delivered indexes, only the test-day and failed-result ones are
            // made here.
            if (statement.find("_TestDay ") != std::string::npos ||
                statement.find("_Failed ") != std::string::npos) {
                run.Run(statement, "Error Creating Index");
            }
        }
    }
    run.Run("UPDATE Options SET version = 118", "Error Updating Options");
}

}  // namespace

// Returns true when the step ran and committed, or when another station had already done it. It
// returns false when a database does not open, the transaction does not start, a statement fails
// or the commit fails.
bool Upgrade(int step, Ui& ui) {
    // The nameplate database is opened before anything changes.
    CDbConnection nameplate;
    // Steps 109 and 115 read the nameplate database, opened read-only. A nameplate database that
    // does not open stops the upgrade before the station database is opened.
    if (step == 109 || step == 115) {
        if (nameplate.Open(NameplatePath(), true, CDbConnection::Access::ReadOnly) != 1) {
            return false;
        }
    }
    CDbConnection db;
    if (db.Open(StationPath(), true) != 1) {
        return false;
    }
    StepRun run(db);
    RudGeneration left;
    int committed = -1;
    bool already = false;
    {
        // The block ends the transaction before anything is shown to the operator.
        DbTransaction change(db);
        if (!change.Active()) {
            return false;
        }
        // Another station starting at the same time may have run the step.
        if (!Awaits(ReadVersion(db, true), step)) {
            already = true;
        } else {
            switch (step) {
                case 109:
                    Step109(nameplate, run);
                    break;
                case 112:
                    Step112(run);
                    break;
                case 115:
                    Step115(nameplate, run);
                    break;
                case 116:
                    Step116(run);
                    break;
                case 117:
                    left = Step117(db, run);
                    break;
                case 118:
                    Step118(run);
                    break;
                // A step number with no case fails without running anything.
                default:
                    run.Fail();
                    break;
            }
            if (!run.Failed()) {
                committed = change.Commit();
            }
        }
    }
    if (already) {
        return true;
    }
    if (run.Failed() || committed != 0) {
        return false;
    }
    // Only step 117 shows the codes left out, then asks for a restart.
    if (step == 117) {
        for (const auto& message : RudGenerationMessages(left)) {
            ui.Show(message);
        }
        ui.Show("Update Complete.  Please Restart the software.");
    }
    return true;
}

// true lets the caller go on and false stops it. Declining an offer gives false, as does accepting
// the 1.12, 1.15, 1.16 or 1.17 offer, whatever the outcome, so the program stops after those. Only
// 1.09 and 1.18 go on when their step succeeds; no offer, NoKey1, Unreadable and unlisted versions
// go on too.
bool VersionCheck(Ui& ui) {
    CDbConnection db;
    if (db.Open(StationPath(), true) != 1) {
        return true;  // told; the login may still reach a station whose database is missing
    }
    const auto state = ReadVersion(db, false);
    const auto offer = [&](const char* version) {
        return ui.AskYesNo(std::string("Would you like to update to version ") + version + "?");
    };
    switch (state.version) {
        case Version::Missing:
            if (!offer("1.09")) {
                return false;
            }
            ui.Show("The following update may take a few minutes.  Please let it complete.");
            // The connection is closed before Upgrade opens its own.
            db.Close();
            return Upgrade(109, ui);
        case Version::Empty:
            // An Options table with no row cannot be placed on any step, so the program ends.
            std::fprintf(stderr,
                         "tarvex: the Options table of the station database holds no row; the "
                         "program ends.\n");
            return false;
        case Version::V109:
            if (offer("1.12")) {
                db.Close();
                Upgrade(112, ui);
            }
            return false;
        case Version::Key1:
            break;
        case Version::NoKey1:
        case Version::Unreadable:
            return true;
    }
    switch (state.key1) {
        case 112:
            if (offer("1.15")) {
                db.Close();
                Upgrade(115, ui);
            }
            return false;
        case 114:
            if (offer("1.15")) {
                // 114 reaches 115 by setting the version alone, with no step and no transaction.
                if (db.Execute("UPDATE Options SET version = 115") != 0) {
                    ui.Show("Error Updating Options");
                } else {
                    db.Close();
                    ui.Show("Update Complete");
                }
            }
            return false;
        case 115:
        case 116:
            // 115 offers 1.16 and 116 offers 1.17; either runs the step one above the current
            // version.
            if (offer(state.key1 == 115 ? "1.16" : "1.17")) {
                db.Close();
                Upgrade(static_cast<int>(state.key1) + 1, ui);
            }
            return false;
        case 117:
            // Tables added beside the others: stations of 1.17 go on working on it,
            // and this one goes on to the login.
            if (!offer("1.18")) {
                return false;
            }
            db.Close();
            if (!Upgrade(118, ui)) {
                return false;
            }
            ui.Show("Update Complete");
            return true;
        // Any other version, 118 included, goes on without an offer.
        default:
            return true;
    }
}

std::filesystem::path NameplateDatabasePath(const std::filesystem::path& stationDatabase,
                                            const std::filesystem::path& deliveredFolder) {
    // A station database on a server has no folder: its nameplate database is
    // the one the program was delivered with.
    if (PostgresEngine::IsServerAddress(stationDatabase.string())) {
        return deliveredFolder / "nameplate.mdb";
    }
    // A file station prefers the nameplate.mdb beside it. The delivered copy is used only when
    // that one is missing and the delivered folder holds one; an error from exists counts as not
    // existing. Example: /data/qen1.mdb gives /data/nameplate.mdb whenever that file is there.
    const auto beside = stationDatabase.parent_path() / "nameplate.mdb";
    std::error_code ec;
    if (!std::filesystem::exists(beside, ec) &&
        std::filesystem::exists(deliveredFolder / "nameplate.mdb", ec)) {
        return deliveredFolder / "nameplate.mdb";
    }
    return beside;
}

}  // namespace tarvex
