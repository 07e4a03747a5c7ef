// Every statement the station runs, on a fresh delivered database: each gives
// the number the table says, which proves the schema and the dialect together.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "db/CDbConnection.h"
#include "testsupport/EngineDb.h"

namespace tarvex {
namespace {

// One line of the statements file: whether it runs on the nameplate database, the number it must
// give, and its SQL with printf-style placeholders.
struct Statement {
    bool nameplate;
    int expected;
    std::string sql;
};

std::vector<Statement> LoadStatements() {
    // Lines are tab separated; blank lines and lines starting with # are skipped.
    // "nameplate\t0\tSELECT x" gives {true, 0, "SELECT x"}; any other first field means the
    // station database.
    std::ifstream in(TARVEX_STATION_STATEMENTS);
    std::vector<Statement> statements;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        const auto first = line.find('\t');
        const auto second = line.find('\t', first + 1);
        statements.push_back({line.substr(0, first) == "nameplate",
                              std::stoi(line.substr(first + 1, second - first - 1)),
                              line.substr(second + 1)});
    }
    return statements;
}

// Fills a statement's placeholders with sample values: "1" for any text (it is a
// number as well, for the numeric columns written from quoted text), a number
// that no delivered row uses for the whole numbers, 1.5 for the reals.
std::string Fill(std::string sql) {
    // The named placeholders go first, so the general %s below cannot turn "%sUpper" into
    // "1Upper".
    sql = std::regex_replace(sql, std::regex("%sUpper"), "flUpper");
    sql = std::regex_replace(sql, std::regex("%sLower"), "flLower");
    sql = std::regex_replace(sql, std::regex("%sWeight"), "flWeight");
    sql = std::regex_replace(sql, std::regex("default%sphase"), "defaultVaphase");
    // The width and long forms are replaced before %d and %s. "id = %d AND name = '%s'" becomes
    // "id = 9001 AND name = '1'".
    sql = std::regex_replace(sql, std::regex("%3\\.3f"), "1.500");
    sql = std::regex_replace(sql, std::regex("%lf"), "1.5");
    sql = std::regex_replace(sql, std::regex("%ld"), "86400");
    sql = std::regex_replace(sql, std::regex("%d"), "9001");
    sql = std::regex_replace(sql, std::regex("%s"), "1");
    return sql;
}

// Runs on both the file and the server engine.
class StationStatements : public test::EngineDbTest {};

TEST_P(StationStatements, EachGivesItsNumberOnAFreshDatabase) {
    const auto statements = LoadStatements();
    // The lower bound fails the test if the statements file was missing or empty, since that would
    // load nothing.
    ASSERT_GT(statements.size(), 250u);
    const auto nameplatePath = home / "nameplate.mdb";
    std::string error;
    // One nameplate database serves every nameplate statement; it is never made fresh.
    ASSERT_TRUE(CreateNameplateDatabase(nameplatePath, error)) << error;
    CDbConnection db;
    std::string opened;
    // Starts true so the first station statement gets a fresh database.
    bool changed = true;
    for (const auto& statement : statements) {
        const std::string sql = Fill(statement.sql);
        // Only statements starting with SELECT count as queries; they go through OpenQuery, the
        // others through Execute.
        const bool query = sql.rfind("SELECT", 0) == 0;
        // A statement that may change the database runs on a fresh one.
        const std::string target =
            statement.nameplate ? nameplatePath.string() : (changed ? Fresh() : database);
        if (!statement.nameplate) {
            database = target;
            changed = !query;
        }
        // The connection is reopened only when the target changes.
        if (target != opened) {
            ASSERT_EQ(db.Open(target, true), 1) << target;
            opened = target;
        }
        CDbRecordset rs;
        const int result = query ? db.OpenQuery(rs, sql) : db.Execute(sql);
        EXPECT_EQ(result, statement.expected) << sql;
        // A statement that succeeds must log nothing; failures may log.
        if (statement.expected == 0) {
            EXPECT_TRUE(messages.All().empty()) << sql;
        }
        messages.Clear();
    }
}

// Drops and re-creates a column and two tables in turn, as the upgrade does, checking each step
// succeeds.
TEST_P(StationStatements, TheUpgradeStepsThatReplaceAColumnOrTableRunInTurn) {
    CDbConnection db;
    ASSERT_EQ(db.Open(database, true), 1);
    for (const char* sql :
         {"ALTER TABLE cald DROP temp", "ALTER TABLE cald ADD temp single",
          "UPDATE cald SET temp = 1.000000", "DROP TABLE StoreReference",
          "CREATE TABLE StoreReference (first Text, second Text, form Text, volta Text, "
          "voltb Text, voltc Text, ampa Text, ampb Text, ampc Text, voltphasea Text, "
          "voltphaseb Text, voltphasec Text, ampphasea Text, ampphaseb Text, ampphasec Text, "
          "tempdate Text, temptime Text, measure Single)",
          "DROP TABLE multiunit",
          "CREATE TABLE multiunit (formid INT, meterplanid INT, calid INT, dwell INT, warmup INT)",
          "INSERT INTO multiunit (MeterPlanID, calid, formid, dwell, warmup) VALUES (0, 1, 76, 0, "
          "30)"}) {
        EXPECT_EQ(db.Execute(sql), 0) << sql;
    }
    CDbRecordset rs;
    ASSERT_EQ(db.OpenQuery(rs, "SELECT temp FROM cald WHERE calid = 1"), 0);
    // The re-added column keeps the Single type.
    EXPECT_EQ(rs.GetFieldValue(0).type, FieldType::Single);
    ASSERT_EQ(db.OpenQuery(rs, "SELECT warmup FROM multiunit"), 0);
    EXPECT_EQ(FieldText(rs.GetFieldValue(0)), "30");
    EXPECT_TRUE(messages.All().empty());
}

INSTANTIATE_TEST_SUITE_P(Engines, StationStatements,
                         ::testing::Values(test::Engine::File, test::Engine::Server),
                         test::EngineName);

}  // namespace
}  // namespace tarvex
