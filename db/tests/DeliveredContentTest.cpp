// The delivered databases hold what a station needs to test meters from the start.
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>

#include "db/CDbConnection.h"
#include "db/StationDatabase.h"
#include "testsupport/StationDb.h"

namespace tarvex {
namespace {

class DeliveredContent : public test::StationDbTest {
  protected:
    // Every test starts with the station database at dbPath open, and the test stops at once
    // unless Open returns 1.
    void SetUp() override { ASSERT_EQ(db.Open(dbPath.string(), true), 1); }

    // Returns the first field of every row as text, in the order the query yields the rows. A
    // failing query is recorded as a test failure, but the loop still walks whatever the recordset
    // holds.
    std::vector<std::string> Column(const std::string& sql) {
        CDbRecordset rs;
        EXPECT_EQ(db.OpenQuery(rs, sql), 0) << sql;
        std::vector<std::string> texts;
        for (; !rs.IsEOF(); rs.MoveNext()) {
            texts.push_back(FieldText(rs.GetFieldValue(0)));
        }
        return texts;
    }
    std::string First(const std::string& sql) {
        const auto texts = Column(sql);
        // The "<no row>" marker lets a comparison with a real value fail with a readable message.
        // EXPECT_NE against it checks that at least one row exists.
        return texts.empty() ? "<no row>" : texts.front();
    }

    CDbConnection db;
};

TEST_F(DeliveredContent, ANewDatabaseNeverReplacesAFile) {
    std::string error;
    // dbPath already holds the station database opened in SetUp, so creation must refuse and say
    // "already exists".
    EXPECT_FALSE(CreateStationDatabase(dbPath, error));
    EXPECT_NE(error.find("already exists"), std::string::npos) << error;
    // A file that appears between the check and the move is kept too.
    const auto made = home / "made.mdb";
    const auto appeared = home / "appeared.mdb";
    ASSERT_TRUE(CreateStationDatabase(made, error)) << error;
    std::ofstream(appeared) << "someone else's";
    // errno is cleared first so the EEXIST check sees only what RenameWithoutReplacing set.
    errno = 0;
    EXPECT_FALSE(RenameWithoutReplacing(made, appeared));
    EXPECT_EQ(errno, EEXIST);
    // 14 bytes is the length of "someone else's", so the file already at the target is untouched.
    // The source must also still be in place.
    EXPECT_EQ(std::filesystem::file_size(appeared), 14u);
    EXPECT_TRUE(std::filesystem::exists(made));
    // Making a database leaves nothing else behind.
    for (const auto& entry : std::filesystem::directory_iterator(home.Path())) {
        // After the creations above, no directory entry may have ".new-" in its name.
        EXPECT_EQ(entry.path().string().find(".new-"), std::string::npos) << entry.path();
    }
}

TEST_F(DeliveredContent, RangeQueriesMeetTheRowsInAscendingOrder) {
    // The range queries have no ORDER BY: the stored order must be ascending.
    EXPECT_EQ(First("SELECT rangedetail FROM voltrange WHERE range > 120"), "2");
    EXPECT_EQ(First("SELECT rangedetail FROM voltrange WHERE range > 0"), "1");
    EXPECT_EQ(First("SELECT rangedetail FROM voltrange WHERE range > 480"), "4");
    // For each of these TestType values, amprange rows must come back in ascending numeric order.
    // The first row with range >= 0 must have detail "0", and a currentfactor row must exist.
    for (const char* model : {"64", "14", "78", "31"}) {
        const auto ranges =
            Column(std::string("SELECT range FROM amprange WHERE TestType = ") + model);
        ASSERT_FALSE(ranges.empty()) << model;
        // stod compares the values as numbers; compared as text, "30" would sort before "5".
        EXPECT_TRUE(std::is_sorted(ranges.begin(), ranges.end(), [](auto& a, auto& b) {
            return std::stod(a) < std::stod(b);
        })) << model;
        EXPECT_EQ(First(std::string("SELECT rangedetail FROM amprange WHERE 0 <= range AND "
                                    "TestType = ") +
                        model),
                  "0");
        EXPECT_NE(
            First(std::string("SELECT value FROM currentfactor WHERE currentfactor = ") + model),
            "<no row>");
    }
    // With TestType 64, the first row whose range reaches 30 has detail "4", which pins one point
    // of the stored order.
    EXPECT_EQ(First("SELECT rangedetail FROM amprange WHERE 30 <= range AND TestType = 64"), "4");
    // A test set that samples its voltages, and the Tarvex sets whose readings are shown.
    EXPECT_EQ(Column("SELECT TestSetID FROM Testset WHERE Description LIKE \"%Tarvex%\"").size(),
              3u);
    EXPECT_EQ(First("SELECT Description FROM Testset WHERE TestSetID = 31").find("Tarvex"),
              std::string::npos);
}

TEST_F(DeliveredContent, EveryDefaultPlanIsCompleteAndFormSeventySixRuns) {
    const auto forms = Column("SELECT formid FROM form");
    // At least 12 forms are expected, and each one is then checked on its own.
    EXPECT_GE(forms.size(), 12u);
    for (const auto& id : forms) {
        // Each form needs exactly one default row (MeterPlanID 0) in each of the three test
        // tables; zero rows or two rows both fail.
        for (const char* table : {"testdisk", "testkyz", "testdemand"}) {
            EXPECT_EQ(Column(std::string("SELECT * FROM ") + table + " WHERE testid = " + id +
                             " AND MeterPlanID = 0")
                          .size(),
                      1u)
                << table << " " << id;
        }
        EXPECT_EQ(
            First("SELECT GroupID FROM MeterPlan WHERE formid = " + id + " AND MeterPlanID = 0"),
            "1");
        EXPECT_EQ(First("SELECT selectlimits FROM testh WHERE formid = " + id), "Default");
        const auto testdd = Column("SELECT testdd FROM testd WHERE testid = " + id +
                                   " AND MeterPlanID = 0 ORDER BY testdd");
        // The default plan has at least three testd rows, numbered 1, 2, 3 and so on with no gap
        // or repeat.
        ASSERT_GE(testdd.size(), 3u) << id;
        for (size_t n = 0; n < testdd.size(); ++n) {
            EXPECT_EQ(testdd[n], std::to_string(n + 1)) << id;
        }
    }
    // Form 76's default steps are read in testdd order, and its six loads are pinned exactly,
    // along with its mtrh of 7.2.
    EXPECT_EQ(
        Column("SELECT load FROM testd WHERE testid = 76 AND MeterPlanID = 0 ORDER BY testdd"),
        (std::vector<std::string>{"FL", "LL", "PF", "FL", "FL", "FL"}));
    EXPECT_EQ(First("SELECT mtrh FROM MeterPlan WHERE formid = 76 AND MeterPlanID = 0"), "7.2");
}

TEST_F(DeliveredContent, FixedRowsAreInPlace) {
    EXPECT_EQ(First("SELECT GroupName FROM Groups WHERE GroupID = 1"), "Default");
    EXPECT_EQ(First("SELECT GroupName FROM Groups WHERE GroupID = 4"), "RUD type");
    // Only the key 1 row carries the version; a row with key 2 must not exist.
    EXPECT_EQ(First("SELECT version FROM Options WHERE key = 1"), "118");
    EXPECT_EQ(Column("SELECT version FROM Options WHERE key = 2").size(), 0u);
    EXPECT_EQ(First("SELECT Speed FROM Options"), "86400");
    EXPECT_EQ(First("SELECT comPort FROM Options"), "1");
    // The option flags read back as the readers compare them.
    const std::pair<const char*, const char*> flags[] = {
        {"analysisDataLog", "TRUE"},    {"storeAsLeft", "TRUE"},
        {"storeAsFound", "TRUE"},       {"ignoreSocketChanges", "FALSE"},
        {"autoStart", "FALSE"},         {"selectCustom", "FALSE"},
        {"runAllSub", "TRUE"},          {"enableSlewing", "FALSE"},
        {"simpleNotification", "FALSE"}};
    // Each flag column reads back as the text TRUE or FALSE and is compared as that exact text.
    for (const auto& [flag, text] : flags) {
        EXPECT_EQ(First(std::string("SELECT ") + flag + " FROM Options WHERE key = 1"), text)
            << flag;
    }
    EXPECT_EQ(First("SELECT limitid FROM SelectLimit WHERE limitDescription = \"Default\""), "1");
    EXPECT_EQ(First("SELECT title FROM calh WHERE calid = 1"), "Default");
    // There must be a single distinct percentcorrect value, compared as padded text, so the way
    // the value is rendered is checked too.
    EXPECT_EQ(Column("SELECT DISTINCT(percentcorrect) FROM cald WHERE calid = 1"),
              (std::vector<std::string>{"      1.00"}));
    // The four test type names, in ascending order of their value column.
    EXPECT_EQ(Column("SELECT testtype FROM testtype ORDER BY value"),
              (std::vector<std::string>{"Disk", "KYZ", "Dmnd", "Rfrnce"}));
    // Each of these codes needs a rud row; only its presence is checked, not the form it names.
    for (const char* code : {"Y7", "Y8", "Y9", "0J", "1X", "2T", "3Z", "X9"}) {
        EXPECT_NE(First(std::string("SELECT Form FROM rud WHERE TestCode = \"") + code + "\""),
                  "<no row>")
            << code;
    }
    // Each of these primary1 values needs at least one dorvan row.
    for (const char* list : {"150", "12", "124"}) {
        EXPECT_FALSE(
            Column(std::string("SELECT primary2 FROM dorvan WHERE primary1 = ") + list).empty());
    }
}

TEST_F(DeliveredContent, TheNameplateDatabaseCoversFormsZeroToFortyFive) {
    const auto path = home / "nameplate.mdb";
    std::string error;
    // The nameplate database is made in the test's home folder. If creation fails, the test stops
    // and shows the reported error.
    ASSERT_TRUE(CreateNameplateDatabase(path, error)) << error;
    CDbConnection nameplate;
    ASSERT_EQ(nameplate.Open(path.string(), true), 1);
    // Every form from 0 through 45 must have at least one distinct Volts value.
    for (int form = 0; form <= 45; ++form) {
        CDbRecordset rs;
        ASSERT_EQ(nameplate.OpenQuery(rs, "SELECT DISTINCT (Volts) FROM NamePlate WHERE Form = " +
                                              std::to_string(form)),
                  0);
        EXPECT_GE(rs.GetRecordCount(), 1) << form;
    }
    CDbRecordset rs;
    ASSERT_EQ(nameplate.OpenQuery(rs, "SELECT primary1, primary2, description FROM dorvan"), 0);
    EXPECT_GE(rs.GetRecordCount(), 3);
    // An existing file is never overwritten.
    EXPECT_FALSE(CreateNameplateDatabase(path, error));
    EXPECT_FALSE(CreateStationDatabase(dbPath, error));
}

}  // namespace
}  // namespace tarvex
