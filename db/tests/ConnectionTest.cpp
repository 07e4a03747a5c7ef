/*
 * Tests CDbConnection and ApplicationDatabase against a station database: opening and refusing
 * files, turning engine errors into numbers and operator messages, turning column values into
 * FieldValue and text, locks and transactions across connections and processes, and running
 * exactly one statement per Execute. The Connection fixture runs on the SQLite file only.
 * EngineConnection is parameterised over the file and server engines. Both share the Reads helpers
 * on a member db that SetUp opens. Tests that shorten the global lock timeout restore
 * kDefaultLockTimeout at their end, and the fixture's messages record what the operator would be
 * shown.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>

#include "db/ApplicationDatabase.h"
#include "db/CDbConnection.h"
#include "db/DbTransaction.h"
#include "db/SqlText.h"
#include "platform/NamedSemaphore.h"
#include "platform/TextUtil.h"
#include "testsupport/EngineDb.h"

namespace tarvex {
namespace {

// The connection under test and the reads the tests make through it.
struct Reads {
    // Expects the query to succeed, then returns the given field of the first row as FieldText
    // renders it.
    std::string Text(const std::string& sql, int field = 0) {
        CDbRecordset rs;
        EXPECT_EQ(db.OpenQuery(rs, sql), 0) << sql;
        return FieldText(rs.GetFieldValue(field));
    }
    // COUNT(*) comes back as an integer field; the query's result is not checked here.
    long Count(const std::string& table) {
        CDbRecordset rs;
        db.OpenQuery(rs, "SELECT COUNT(*) FROM " + table);
        return static_cast<long>(rs.GetFieldValue(0).integer);
    }

    CDbConnection db;
};

// The file's own behaviours.
class Connection : public test::StationDbTest, protected Reads {
  protected:
    // Opens with reportMissing set; a result of 1 means the database opened.
    void SetUp() override { ASSERT_EQ(db.Open(dbPath.string(), true), 1); }
};

// The same behaviours on every engine the station database may live in.
class EngineConnection : public test::EngineDbTest, protected Reads {
  protected:
    void SetUp() override {
        test::EngineDbTest::SetUp();
        // The base SetUp may skip an engine that is unavailable, in which case nothing is opened.
        if (!IsSkipped()) {
            ASSERT_EQ(db.Open(database, true), 1);
        }
    }
};

TEST_F(Connection, OpenTellsMissingFromBrokenFiles) {
    CDbConnection other;
    const auto missing = (home / "none.mdb").string();
    // A missing file gives 0, and a message only when reportMissing is set.
    EXPECT_EQ(other.Open(missing, false), 0);
    EXPECT_TRUE(messages.All().empty());
    EXPECT_EQ(other.Open(missing, true), 0);
    EXPECT_EQ(messages.Texts(),
              (std::vector<std::string>{"Couldn't open database--Exception: Could not find file '" +
                                        missing + "'."}));
    EXPECT_FALSE(other.IsOpen());

    // Whatever stands at the path, it is told and the connection holds nothing.
    std::ofstream(home / "empty.mdb").close();
    // This file has bytes, so it passes the size check, but it is no database, so the
    // sqlite_master probe refuses it.
    std::ofstream(home / "junk.mdb") << "this is not a station database, not at all........";
    std::filesystem::create_directory(home / "folder.mdb");
    for (const char* name : {"empty.mdb", "junk.mdb", "folder.mdb"}) {
        messages.Clear();
        // Both reportMissing values give -1 with a message, because only a missing file is kept
        // silent.
        for (const bool reportMissing : {false, true}) {
            EXPECT_EQ(other.Open((home / name).string(), reportMissing), -1) << name;
            EXPECT_FALSE(other.IsOpen()) << name;
        }
        // One message per Open attempt, so two for each name.
        ASSERT_EQ(messages.All().size(), 2u) << name;
        EXPECT_EQ(messages.Texts()[0].rfind("Couldn't open database--Exception: ", 0), 0u)
            << messages.Texts()[0];
    }
    // The failed open did not turn the empty file into a new database.
    EXPECT_EQ(std::filesystem::file_size(home / "empty.mdb"), 0u);  // left as it was
}

TEST_F(Connection, AReadOnlyDatabaseIsRefusedForWriting) {
    std::filesystem::permissions(dbPath, std::filesystem::perms::owner_read |
                                             std::filesystem::perms::group_read |
                                             std::filesystem::perms::others_read);
    std::filesystem::permissions(home.Path(), std::filesystem::perms::all);
    // Root writes any file: the check runs as an ordinary user.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Drops root to another uid, and exits with a nonzero status if that fails.
        if (getuid() == 0 && setuid(65534) != 0) {
            _exit(9);
        }
        test::RecordedMessages seen;
        CDbConnection writer;
        const bool refused =
            writer.Open(dbPath.string(), true) == -1 && !writer.IsOpen() &&
            seen.Texts().size() == 1 &&
            seen.Texts()[0] == "Couldn't open database--Exception: The database '" +
                                   dbPath.string() + "' is read-only; it must be writable.";
        CDbConnection reader;
        // The same file still opens when read-only access is asked for.
        const bool read = reader.Open(dbPath.string(), true, CDbConnection::Access::ReadOnly) == 1;
        // The child reports through its exit status, because expectations checked in the child
        // would not reach the parent's results.
        _exit(refused && read ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST_P(EngineConnection, ADuplicateKeyGives3022AfterTwoMessages) {
    const std::string sql = R"(INSERT INTO l (name,password, accesslevel) VALUES ("ann","x", 1))";
    EXPECT_EQ(db.Execute(sql), 0);
    // The second identical insert hits the key and gives 3022, with two operator messages.
    EXPECT_EQ(db.Execute(sql), 3022);
    EXPECT_EQ(messages.Texts(),
              (std::vector<std::string>{"ERROR:  Inserting a duplicate value", sql}));
    // Text keys compare without regard to case, as the stations' databases always have.
    messages.All();
    // A key that differs only in case counts as the same key.
    EXPECT_EQ(db.Execute(R"(INSERT INTO l (name,password, accesslevel) VALUES ("ANN","y", 2))"),
              3022);
}

TEST_P(EngineConnection, AnUnknownColumnGives3061Silently) {
    CDbRecordset rs;
    // An unknown column gives 3061 and shows the operator nothing.
    EXPECT_EQ(db.OpenQuery(rs, "SELECT nosuch FROM Options"), 3061);
    // Bracketed, it is a name all the same, never the text "nosuch".
    EXPECT_EQ(db.OpenQuery(rs, "SELECT [nosuch] FROM Options"), 3061);
    EXPECT_EQ(db.Execute("UPDATE Options SET nosuch = 1"), 3061);
    EXPECT_TRUE(messages.All().empty());
    EXPECT_FALSE(rs.IsOpen());
}

TEST_P(EngineConnection, OtherErrorsShowTheSqlThenTheEngineError) {
    // The description text comes from each engine, so the expected message depends on GetParam.
    EXPECT_EQ(db.Execute("UPDATE nosuch SET a = 1"), 3078);
    const auto texts = messages.Texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "UPDATE nosuch SET a = 1");
    EXPECT_EQ(texts[1], GetParam() == test::Engine::File
                            ? "DAO error 3078, SOURCE = SQLite, DESCR = no such table: nosuch"
                            : "DAO error 3078, SOURCE = PostgreSQL, DESCR = relation \"nosuch\" "
                              "does not exist");
}

TEST_P(EngineConnection, FieldsBecomeTextByTheirDeclaredKind) {
    ASSERT_EQ(
        db.Execute(
            R"(INSERT INTO cald (calid, energy, phase, phaseangle, voltage, current, percentcorrect, temp) VALUES (7, "WH", "CALA", 0, 120, 1.5, 99.97, 99.97))"),
        0);
    CDbRecordset rs;
    ASSERT_EQ(
        db.OpenQuery(
            rs, "SELECT current, temp, percentcorrect, calid, energy FROM cald WHERE calid = 7"),
        0);
    // A Double renders right-aligned in 10 characters with two decimals.
    EXPECT_EQ(FieldText(rs.GetFieldValue(0)), "      1.50");
    EXPECT_EQ(rs.GetFieldValue(1).type, FieldType::Single);
    EXPECT_EQ(rs.GetFieldValue(1).real,
              static_cast<double>(99.97f));  // read back at single precision
    // A Double column returns 99.97 exactly as it was written.
    EXPECT_EQ(rs.GetFieldValue(2).real, 99.97);
    EXPECT_EQ(rs.GetFieldValue(3).type, FieldType::Long);
    EXPECT_EQ(FieldText(rs.GetFieldValue(3)), "7");
    EXPECT_EQ(FieldText(rs.GetFieldValue(4)), "WH");

    EXPECT_EQ(Text("SELECT BarcodeSwap FROM Options"), "FALSE");
    ASSERT_EQ(db.Execute("UPDATE Options SET BarcodeSwap = 1"), 0);
    EXPECT_EQ(Text("SELECT BarcodeSwap FROM Options"), "TRUE");
    EXPECT_EQ(Text("SELECT location FROM Options"), "");
    // A Yes/No column added later reads "FALSE" in the rows already there.
    ASSERT_EQ(db.Execute("ALTER TABLE Options ADD COLUMN lateFlag YESNO"), 0);
    EXPECT_EQ(Text("SELECT lateFlag FROM Options WHERE key = 1"), "FALSE");
    EXPECT_EQ(Text("SELECT min FROM Options"), "1");
    EXPECT_EQ(rs.GetFieldValue(0).type, FieldType::Double);
    EXPECT_EQ(Text("SELECT COUNT(*) FROM Groups"), "2");
    // SUM over a column with no values is NULL, which renders as empty text.
    EXPECT_EQ(Text("SELECT SUM(asfound) FROM tmeasure"), "");  // null
    ASSERT_EQ(db.OpenQuery(rs, "SELECT NULL"), 0);
    EXPECT_EQ(rs.GetFieldValue(0).type, FieldType::Null);
}

TEST_F(Connection, FieldTextOfEachKind) {
    const std::pair<FieldValue, const char*> cases[] = {
        {FieldValue{}, ""},
        {FieldValue{FieldType::Short, -3}, "-3"},
        {FieldValue{FieldType::Long, 86400}, "86400"},
        {FieldValue{FieldType::Double, 0, 1.5}, "      1.50"},
        {FieldValue{FieldType::Single, 0, -12345678.125}, "-12345678.12"},
        {FieldValue{FieldType::Text, 0, 0, "PASS"}, "PASS"},
        {FieldValue{FieldType::YesNo, 1}, "TRUE"},
        {FieldValue{FieldType::YesNo, 0}, "FALSE"},
        {FieldValue{FieldType::Binary}, "Unk type 17\n"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(FieldText(value), text);
    }
}

TEST_P(EngineConnection, AQueryWithoutRowsIsAtItsEndAtOnce) {
    CDbRecordset rs;
    ASSERT_EQ(db.OpenQuery(rs, R"(SELECT * FROM l WHERE name = "nobody")"), 0);
    EXPECT_EQ(rs.GetRecordCount(), 0);
    EXPECT_TRUE(rs.IsEOF());
    // Positioned at EOF, a field reads as Null.
    EXPECT_EQ(rs.GetFieldValue(0).type, FieldType::Null);

    ASSERT_EQ(db.OpenQuery(rs, "SELECT GroupID, GroupName FROM Groups ORDER BY GroupID"), 0);
    EXPECT_GE(rs.GetRecordCount(), 1);
    std::vector<std::string> names;
    for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext()) {
        names.push_back(FieldText(rs.GetFieldValue(1)));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Default", "RUD type"}));
    // Names are the engine's spelling of them (the server's are in lower case):
    // callers compare them without regard to case.
    EXPECT_TRUE(SameText(rs.GetFieldName(1), "GroupName")) << rs.GetFieldName(1);
}

TEST_F(Connection, ALongQueryIsReadAsTheCallerMovesAndHoldsNoLockAfterwards) {
    ASSERT_EQ(db.Execute("CREATE TABLE many (n LONG)"), 0);
    // Inserts the numbers 1 to 1000, one row each.
    ASSERT_EQ(db.Execute("INSERT INTO many (n) WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL "
                         "SELECT x + 1 FROM c WHERE x < 1000) SELECT x FROM c"),
              0);
    const auto readAll = [](CDbRecordset& rs) {
        long sum = 0;
        for (; !rs.IsEOF(); rs.MoveNext()) {
            sum += static_cast<long>(rs.GetFieldValue(0).integer);
        }
        return sum;
    };
    CDbConnection::SetLockTimeout(std::chrono::milliseconds(50));
    CDbConnection other;
    ASSERT_EQ(other.Open(dbPath.string(), true), 1);
    {
        CDbRecordset rs;
        ASSERT_EQ(db.OpenQuery(rs, "SELECT n FROM many ORDER BY n"), 0);
        EXPECT_GE(rs.GetRecordCount(), 1);
        // While it reads, another station cannot commit.
        EXPECT_EQ(other.Execute("UPDATE Options SET querytime = 51"), 3261);
        messages.Clear();
        // Sum of 1 to 1000: 1000 × 1001 / 2 = 500500.
        EXPECT_EQ(readAll(rs), 500500);
        // At its end the read lock is gone; going back runs the query again.
        EXPECT_EQ(other.Execute("UPDATE Options SET querytime = 52"), 0);
        // Going back to the start runs the query again from row 1.
        rs.MoveFirst();
        EXPECT_EQ(rs.GetFieldValue(0).integer, 1);
        rs.MoveNext();
        EXPECT_EQ(rs.GetFieldValue(0).integer, 2);
        rs.Close();
        EXPECT_EQ(other.Execute("UPDATE Options SET querytime = 53"), 0);
    }
    {
        // A recordset outliving its connection keeps what it read and reads no more.
        CDbConnection third;
        ASSERT_EQ(third.Open(dbPath.string(), true), 1);
        CDbRecordset rs;
        ASSERT_EQ(third.OpenQuery(rs, "SELECT n FROM many ORDER BY n"), 0);
        third.Close();
        // 64 × 65 / 2 = 2080 is the sum of 1 to 64: the test expects exactly the first 64 rows to
        // remain readable after Close.
        EXPECT_EQ(readAll(rs), 64 * 65 / 2);
        EXPECT_EQ(other.Execute("UPDATE Options SET querytime = 54"), 0);
    }
    CDbConnection::SetLockTimeout(CDbConnection::kDefaultLockTimeout);
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{});
}

TEST_P(EngineConnection, AQueryReadWholeHoldsNothingWhileItsRecordsetLives) {
    CDbConnection::SetLockTimeout(std::chrono::milliseconds(500));
    CDbConnection other;
    ASSERT_EQ(other.Open(database, true), 1);
    for (int round = 0; round < 3; ++round) {
        CDbRecordset rs;
        ASSERT_EQ(db.OpenQuery(rs, "SELECT GroupName FROM Groups ORDER BY GroupID"), 0);
        // Another station may change the table's very shape, and this connection
        // begins a change of its own at once.
        EXPECT_EQ(
            other.Execute("ALTER TABLE Groups ADD COLUMN extra" + std::to_string(round) + " LONG"),
            0);
        // An open recordset that has been read whole leaves its connection with no transaction.
        EXPECT_FALSE(db.EngineInTransaction());
        DbTransaction change(db);
        ASSERT_TRUE(change.Active());
        EXPECT_EQ(db.Execute("UPDATE Options SET querytime = " + std::to_string(round)), 0);
        EXPECT_EQ(change.Commit(), 0);
        // The recordset still gives its first row after the schema change and commit.
        EXPECT_EQ(FieldText(rs.GetFieldValue(0)), "Default");
    }
    // The last round, round 2, wrote the value that is read back.
    EXPECT_EQ(Text("SELECT querytime FROM Options"), "2");
    CDbConnection::SetLockTimeout(CDbConnection::kDefaultLockTimeout);
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{});
}

TEST_P(EngineConnection, QueriesSentTogetherAnswerAsEachAlone) {
    const auto rowsOf = [](CDbRecordset& rs) {
        std::vector<std::string> rows;
        for (; !rs.IsEOF(); rs.MoveNext()) {
            std::string row = std::to_string(rs.GetFieldCount()) + ":";
            for (int c = 0; c < rs.GetFieldCount(); ++c) {
                row += rs.GetFieldName(c) + "=" + FieldText(rs.GetFieldValue(c)) + ";";
            }
            rows.push_back(row);
        }
        return rows;
    };
    const std::vector<std::string> sqls = {
        "SELECT COUNT(*) FROM Groups",
        "SELECT GroupID, GroupName FROM Groups ORDER BY GroupID",
        "SELECT SUM(flagsperrev) FROM TestDisk WHERE testid = 76 AND meterplanid = 0",
        R"(SELECT * FROM l WHERE name = "nobody")",
        "SELECT min, max, autoStart FROM Options",
    };
    std::vector<CDbRecordset> together(sqls.size());
    // Every query sent together succeeds, so the results are all 0.
    EXPECT_EQ(db.OpenQueries(together, sqls), std::vector<int>(sqls.size(), 0));
    for (size_t i = 0; i < sqls.size(); ++i) {
        CDbRecordset alone;
        ASSERT_EQ(db.OpenQuery(alone, sqls[i]), 0);
        EXPECT_EQ(rowsOf(together[i]), rowsOf(alone)) << sqls[i];
    }
    EXPECT_TRUE(messages.All().empty());

    // Inside a change, a query that fails answers as it would alone, with its
    // messages; the others still answer and the change goes on.
    DbTransaction change(db);
    ASSERT_TRUE(change.Active());
    EXPECT_EQ(db.Execute("UPDATE Options SET querytime = 77"), 0);
    const std::vector<std::string> failing = {sqls[0], "SELECT * FROM nosuch", sqls[1]};
    std::vector<CDbRecordset> answers(failing.size());
    // Only the failing query reports 3078; the queries before and after it still answer.
    EXPECT_EQ(db.OpenQueries(answers, failing), (std::vector<int>{0, 3078, 0}));
    EXPECT_EQ(FieldText(answers[0].GetFieldValue(0)), "2");
    EXPECT_EQ(rowsOf(answers[2]).size(), 2u);
    EXPECT_EQ(db.Execute("UPDATE Options SET meterWarmup = 12"), 0);
    EXPECT_EQ(change.Commit(), 0);
    // Told once the change is over, as any statement's messages are.
    ASSERT_FALSE(messages.Texts().empty());
    EXPECT_EQ(messages.Texts().front(), "SELECT * FROM nosuch");
    EXPECT_EQ(Text("SELECT querytime FROM Options"), "77");
    EXPECT_EQ(Text("SELECT meterWarmup FROM Options"), "12");
}

TEST_P(EngineConnection, NamesAndTextComparisonsIgnoreCase) {
    // Both the names and the compared text ignore case: "rud TYPE" finds the group called "RUD
    // type".
    EXPECT_EQ(Text(R"(SELECT groupid FROM GROUPS WHERE groupname = "rud TYPE")"), "4");
    EXPECT_EQ(Text("SELECT flagsperrev FROM TestDisk WHERE testid = 76 AND meterplanid = 0"), "1");
}

TEST_P(EngineConnection, ANumericColumnRefusesText) {
    // The limit-set screen writes every number as quoted text; a word must fail.
    EXPECT_EQ(db.Execute(R"(UPDATE SelectLimit SET flUpper = "abc" WHERE limitid = 1)"), 3464);
    EXPECT_EQ(Text("SELECT flUpper FROM SelectLimit WHERE limitid = 1"), "    102.00");
    EXPECT_EQ(db.Execute(R"(UPDATE SelectLimit SET flUpper = "102.5" WHERE limitid = 1)"), 0);
    EXPECT_EQ(Text("SELECT flUpper FROM SelectLimit WHERE limitid = 1"), "    102.50");
    // Typed without quotes, a word is no number either.
    EXPECT_NE(db.Execute("UPDATE Options SET meterWarmup = 12x WHERE key = 1"), 0);
    EXPECT_NE(db.Execute("UPDATE Options SET meterWarmup = abc WHERE key = 1"), 0);
    // Neither unquoted word changed the stored value of 10.
    EXPECT_EQ(Text("SELECT meterWarmup FROM Options"), "10");
}

TEST_P(EngineConnection, ANumberTooLargeForItsColumnIsRefused) {
    const std::pair<const char*, int> cases[] = {
        {"UPDATE Options SET min = 70000", 3464},      // 16 bits
        {"UPDATE Options SET min = -32769", 3464},     //
        {"UPDATE Options SET min = 32767", 0},         //
        {"UPDATE Options SET querytime = 3e9", 3464},  // 32 bits
        {"UPDATE Options SET querytime = 2147483648", 3464},
        {"UPDATE Options SET querytime = -2147483648", 0},
    };
    for (const auto& [sql, result] : cases) {
        EXPECT_EQ(db.Execute(sql), result) << sql;
    }
    EXPECT_EQ(Text("SELECT min FROM Options"), "32767");
    EXPECT_EQ(Text("SELECT querytime FROM Options"), "-2147483648");
}

TEST_P(EngineConnection, TypedTextIsStoredAndFoundExactlyAndRunsNothing) {
    const long users = Count("l");
    // Names holding quotes, semicolons, backslashes and statement fragments must be stored as
    // literal text through SqlText.
    for (const std::string name : {"O\"Brien", "x\"); DELETE * FROM l; --", "'; DROP TABLE l; --",
                                   "\"\"", "semi;colon", "back\\slash", "trailing\""}) {
        ASSERT_EQ(db.Execute("INSERT INTO l (name,password, accesslevel) VALUES (\"" +
                             SqlText(name) + "\",\"" + SqlText(name) + "\", 1)"),
                  0)
            << name;
        EXPECT_EQ(Text("SELECT password FROM l WHERE name = \"" + SqlText(name) + "\""), name);
    }
    // All seven names were added as rows and nothing was deleted.
    EXPECT_EQ(Count("l"), users + 7);
    EXPECT_TRUE(messages.All().empty());
}

TEST_P(EngineConnection, ExecuteRunsExactlyOneStatement) {
    const long users = Count("l");
    // Two statements in one Execute give 3142, and neither one runs.
    EXPECT_EQ(db.Execute(R"(INSERT INTO l (name) VALUES ("a"); DELETE * FROM Groups)"), 3142);
    EXPECT_EQ(Count("l"), users);
    EXPECT_EQ(Count("Groups"), 2);
    // A closing ";" is part of the statement's end.
    EXPECT_EQ(db.Execute(R"(INSERT INTO l (name) VALUES ("a");)"), 0);
}

TEST_F(Connection, ALockHeldTooLongGives3261) {
    CDbConnection::SetLockTimeout(std::chrono::milliseconds(50));
    ASSERT_EQ(db.Open(dbPath.string(), true), 1);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(dbPath.c_str(), &other), SQLITE_OK);
    // An exclusive lock held by a separate connection blocks both reads and writes until ROLLBACK.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(db.Execute("UPDATE Options SET querytime = 50"), 3261);
    EXPECT_EQ(messages.Texts(),
              (std::vector<std::string>{"ERROR:  Table open by another used already"}));

    ApplicationDatabase app;
    ASSERT_EQ(app.Open(dbPath.string(), true), 1);
    // ApplicationDatabase gives the same number for the lock, in its own wording.
    EXPECT_EQ(app.Execute("UPDATE Options SET querytime = 50"), 3261);
    EXPECT_EQ(messages.Texts().back(), "ERROR:  Table open by another user already");

    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    // Once the lock is released the same update succeeds.
    EXPECT_EQ(db.Execute("UPDATE Options SET querytime = 50"), 0);
    CDbConnection::SetLockTimeout(CDbConnection::kDefaultLockTimeout);
}

TEST_F(Connection, OpenQueryWordsItsOwnMessages) {
    CDbRecordset rs;
    const std::string duplicate =
        R"(INSERT INTO l (name,password, accesslevel) VALUES ("zed","x", 1))";
    // OpenQuery also runs statements that return no rows, such as this insert.
    ASSERT_EQ(db.OpenQuery(rs, duplicate), 0);
    EXPECT_EQ(db.OpenQuery(rs, duplicate), 3022);
    EXPECT_EQ(db.OpenQuery(rs, "SELECT * FROM nosuch"), 3078);
    EXPECT_EQ(messages.Texts(),
              (std::vector<std::string>{
                  "ERROR:  Inserting a duplicate value", duplicate, "SELECT * FROM nosuch",
                  "DAO error 3078, SOURCE = SQLite, DESCR = no such table: nosuch"}));
    messages.Clear();

    CDbConnection::SetLockTimeout(std::chrono::milliseconds(50));
    CDbConnection reader;
    ASSERT_EQ(reader.Open(dbPath.string(), true), 1);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(dbPath.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    // Under the exclusive lock even a read gives 3261.
    EXPECT_EQ(reader.OpenQuery(rs, "SELECT * FROM Options"), 3261);
    EXPECT_EQ(messages.Texts(),
              (std::vector<std::string>{"ERROR:  Table open by another used already"}));
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    CDbConnection::SetLockTimeout(CDbConnection::kDefaultLockTimeout);
}

TEST_F(Connection, TheApplicationsRunnerWordsItsMessagesItsOwnWay) {
    ApplicationDatabase app;
    ASSERT_EQ(app.Open(dbPath.string(), true), 1);
    EXPECT_EQ(app.Execute("UPDATE Options SET nosuch = 1"), 3061);
    EXPECT_EQ(messages.Texts(),
              (std::vector<std::string>{
                  "DAO error 3061, SOURCE = SQLite, DESCR = no such column: nosuch"}));
    EXPECT_EQ(app.NewQuery("SELECT nosuch FROM Options"), nullptr);
    // Two messages in all: the earlier one, plus this query's error shown without its SQL.
    EXPECT_EQ(messages.All().size(), 2u);  // the error alone, without the SQL
    const auto rs = app.NewQuery("SELECT version FROM Options WHERE key = 1");
    ASSERT_NE(rs, nullptr);
    EXPECT_EQ(FieldText(rs->GetFieldValue(0)), "118");
}

// Each child inserts its rows through Execute; the exit status counts its failures.
pid_t StartWriter(const std::filesystem::path& dbPath, int writer, int rows) {
    // The parent gets the child's pid back; the child never returns from this function.
    const pid_t pid = fork();
    if (pid != 0) {
        return pid;
    }
    CDbConnection mine;
    // A failed open counts as one failure.
    int failures = mine.Open(dbPath.string(), true) == 1 ? 0 : 1;
    for (int i = 0; i < rows; ++i) {
        // Each Execute that does not return 0 adds 1 through the conversion from bool.
        failures += mine.Execute(
                        "INSERT INTO StoredResults (MeterID, SecondaryID, testID, testdd, "
                        "MeterPlanID, AsFound, AsLeft, RegisterAsFound, PassFail, "
                        "RegisterAsLeft) VALUES (\"M" +
                        std::to_string(writer) + "-" + std::to_string(i) +
                        "\", \"0\", 76, 1, 0, 100.25, 100.25, \"0\", "
                        "\"PASS\", \"0\")") != 0;
    }
    // _exit ends the child without running the test process's exit handlers.
    _exit(failures == 0 ? 0 : 1);
}

TEST_F(Connection, ManyProcessesWritingAtOnceLoseNothing) {
    // Before writers took turns, two writers of 1,000 rows lost some nearly every
    // time, and eight of 300 lost hundreds and ran out of semaphore counts.
    const std::pair<int, int> cases[] = {{2, 1000}, {8, 300}};
    for (const auto& [writers, rows] : cases) {
        ASSERT_EQ(db.Execute("DELETE * FROM StoredResults"), 0);
        std::vector<pid_t> children;
        for (int w = 0; w < writers; ++w) {
            children.push_back(StartWriter(dbPath, w, rows));
            ASSERT_GE(children.back(), 0);
        }
        for (const pid_t pid : children) {
            int status = 0;
            waitpid(pid, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << writers << " writers";
        }
        // Every row from every writer arrived: 2000 in the first case and 2400 in the second.
        EXPECT_EQ(Count("StoredResults"), writers * rows) << writers << " writers";
    }
    // SQLite's own check of the whole file must report "ok".
    EXPECT_EQ(Text("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{});
}

TEST_F(Connection, AKilledWriterLeavesAnIntactFileAndItsTurnAndCountsFree) {
    // Asks for far more rows than will be written before the kill.
    const pid_t child = StartWriter(dbPath, 0, 100000);
    ASSERT_GE(child, 0);
    // Let it write for a while, then kill it wherever it is.
    while (Count("StoredResults") < 50) {
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    EXPECT_EQ(Text("PRAGMA integrity_check"), "ok");
    const long before = Count("StoredResults");
    // A new write succeeds, so the killed writer left no lock or turn held.
    EXPECT_EQ(db.Execute("INSERT INTO StoredResults (MeterID, SecondaryID, testID, testdd, "
                         "MeterPlanID) VALUES (\"after\", \"0\", 76, 1, 0)"),
              0);
    EXPECT_EQ(Count("StoredResults"), before + 1);
    std::vector<NamedSemaphore> counts;
    // Five acquisitions from the "tarvex" semaphore, opened with a count of 5, all succeed, so the
    // killed writer left none of its counts taken.
    for (int i = 0; i < 5; ++i) {
        auto semaphore = NamedSemaphore::Open("tarvex", 5);
        ASSERT_TRUE(semaphore && semaphore->TryAcquire()) << i;
        counts.push_back(std::move(*semaphore));
    }
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{});
}

TEST(ServerConnection, AServerThatCannotBeReachedIsToldInItsOwnWords) {
    test::RecordedMessages messages;
    CDbConnection db;
    // Nothing listens on port 1 of this machine.
    EXPECT_EQ(db.Open("postgresql://127.0.0.1:1/stations?connect_timeout=2", true), -1);
    EXPECT_FALSE(db.IsOpen());
    const auto texts = messages.Texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].rfind("Couldn't open database--Exception: ", 0), 0u) << texts[0];
    EXPECT_NE(texts[0].find("127.0.0.1"), std::string::npos) << texts[0];
    DbError error;
    // Running a statement on a connection that never opened gives kOther.
    EXPECT_EQ(db.RunStatement("UPDATE Options SET querytime = 1", error), dberr::kOther);
}

// Runs every EngineConnection test once on each engine, named by EngineName.
INSTANTIATE_TEST_SUITE_P(Engines, EngineConnection,
                         ::testing::Values(test::Engine::File, test::Engine::Server),
                         test::EngineName);

}  // namespace
}  // namespace tarvex
