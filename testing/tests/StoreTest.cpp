// Storing a tested meter from the main screen: every result table, all or
// nothing, the questions before the store, data.log, and the screen afterwards.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "ScreenFixture.h"
#include "admin/CFailureCodeDlg.h"
#include "results/ResultLogs.h"
#include "testsupport/FileText.h"

namespace tarvex {
namespace {

using Table = std::vector<std::vector<std::string>>;

// Form 76's six subtests with results, as a run leaves them: registrations in
// list order, the last one given by each test.
class Store : public test::ScreenTest {
  protected:
    Store() { Profile().WriteProfileString("Settings", "LogPath", logs.string()); }

    CMeterTestDlg& Tested(std::vector<double> results = {100.12, 99.5, 100.0, 100.3, 99.9, 101.0}) {
        auto& s = Open();
        for (size_t i = 0; i < results.size(); ++i) {
            Click([&] {
                s.controls.selected = static_cast<int>(i);
                s.UpdateResultRow(results[i]);
            });
        }
        s.controls.meterId = "M-1 ";
        s.controls.registerAsFound = "12345.6";
        return s;
    }

    Table Rows(const std::string& sql) {
        CDbConnection db;
        EXPECT_EQ(db.Open(dbPath.string(), true), 1);
        return test::QueryRows(db, sql);
    }
    size_t Count(const std::string& table) { return Rows("SELECT * FROM " + table).size(); }

    std::string DataLog() { return test::FileText(logs / "data.log"); }

    void PressStore() {
        Click([&] { screen->OnButton(Button::StoreResults); });
    }

    std::filesystem::path logs = home / "logs";
};

const char* const kResultTables[] = {"RGeneralInformation", "RPulseInitiator", "RNamePlate",
                                     "RDemandData",         "RMeasurements",   "StoredResults"};

TEST_F(Store, EveryTableTheLogAndAScreenReadyForTheNextMeter) {
    auto& s = Tested();
    ASSERT_EQ(s.controls.weightedAvgs, "100.00");
    PressStore();
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{});

    // The ID is trimmed for the database; an empty Secondary ID is "0".
    EXPECT_EQ(Rows("SELECT * FROM RGeneralInformation"),
              (Table{{"M-1", "0", "", "", "zup", "16S CL200 120V", "", "", "", "12/05/2026",
                      "08:03:09", "08:03:09", ""}}));
    EXPECT_EQ(Rows("SELECT * FROM RPulseInitiator"), (Table{{"M-1", "0", "", "", "", ""}}));
    EXPECT_EQ(
        Rows("SELECT * FROM RNamePlate"),
        (Table{{"M-1", "0", "5", "16S CL200 120V", "7.2", "7.2", "CL200", "R-200", "", "    120.00",
                "     30.00", "60", "Alder Metering", "1", "13 8/9", "4", "3"}}));
    // No demand subtest: the defaults.
    EXPECT_EQ(Rows("SELECT * FROM RDemandData"),
              (Table{{"M-1", "0", "", "", "", "0", "", "0", "", "", "0"}}));
    const auto stored = Rows(
        "SELECT MeterID, SecondaryID, testID, testdd, MeterPlanID, AsFound, AsLeft, "
        "RegisterAsFound, PassFail, RegisterAsLeft FROM StoredResults ORDER BY testdd");
    ASSERT_EQ(stored.size(), 6u);
    EXPECT_EQ(stored[0], (std::vector<std::string>{"M-1", "0", "76", "1", "0", "    100.12",
                                                   "    100.12", "12345.6", "PASS", "0"}));
    EXPECT_EQ(stored[5][3], "6");
    EXPECT_EQ(stored[5][6], "    101.00");
    const auto measurements = Rows("SELECT * FROM RMeasurements");
    ASSERT_EQ(measurements.size(), 1u);
    const std::vector<std::string> expected = {
        "M-1",        "0",          "    100.12", "    100.00", "     99.50", "    100.30",
        "      0.00", "     99.90", "      0.00", "    101.00", "      0.00", "    100.12",
        "    100.00", "     99.50", "    100.30", "      0.00", "     99.90", "      0.00",
        "    101.00", "      0.00", "      0.00", "      0.00", "      0.00", "  12345.60",
        "    100.00", "    100.00"};
    EXPECT_EQ(measurements[0], expected);
    EXPECT_EQ(Count("tmeasure"), 6u);

    // data.log: the comment block, then the block of this meter, byte for byte.
    const std::string block =
        "H,M-1 ,,12/05/2026,08:03:09,08:03:09,100.00,12345.6,,zup,6;\r\n"
        "N,16,7.2,120.00,30.00,3,4,3,Alder Metering,R-200,CL200,5,13 8/9,1,7.2;\r\n"
        "K,0,,,,;\r\n"
        "D,,,,,,,,,0,;\r\n"
        "T,1,Disk,WH,All Element,FL,10,100.120,NA,100.120,PASS;\r\n"
        "T,2,Disk,WH,All Element,LL,2,99.500,NA,99.500,PASS;\r\n"
        "T,3,Disk,WH,All Element,PF,5,100.000,NA,100.000,PASS;\r\n"
        "T,4,Disk,WH,Left Element,FL,5,100.300,NA,100.300,PASS;\r\n"
        "T,5,Disk,WH,Center Element,FL,5,99.900,NA,99.900,PASS;\r\n"
        "T,6,Disk,WH,Right Element,FL,5,101.000,NA,101.000,PASS;\r\n";
    const std::string comments =
        "# ALL Comments are preceded by #\r\n"
        "#QEN International: File Format for data.log\r\n"
        "#\t\t\tHEADER STRING\r\n"
        "#H,MeterID,SecondaryID,Date,Test Started,Test Ended,Weighted Average,Register As "
        "Found,Register As Left,UserName,Number of Details(T)\r\n"
        "#\t\t\tNAMEPLATE STRING\r\n"
        "#N,FORM # or RUD Code,K(h),Volts,TestAmps,Ph,Wire,Stators,Manufacturer,Type,Class,Dials,"
        "Rr,Kr,Pk(h)\r\n"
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
    EXPECT_EQ(DataLog(), comments + block);

    // The screen is ready for the next meter: fields, results and figures gone.
    EXPECT_EQ(s.controls.meterId, "");
    EXPECT_EQ(s.controls.registerAsFound, "");
    EXPECT_EQ(s.controls.weightedAvgs, "");
    EXPECT_EQ(s.controls.rows[0], "1\tDisk\tWH\tAll Element\tFL\t10");
    EXPECT_TRUE(s.ResultsStored());

    // A second meter, with misc codes, user-field names and a demand register:
    // only its block is appended, with the M, D and U records.
    Sql("INSERT INTO misc VALUES (\"M-2\", \"S9\", \"B7\", \"L1\", \"S2\", \"T3\", \"R4\", "
        "\"cover cracked, seal ok\")");
    Sql("INSERT INTO userfield (formid, user1name, user2name) VALUES (76, \"Route\", \"Crew\")");
    Sql("UPDATE testdemand SET dialReading = \"1.25\", serial = \"D-9\", mfrType = \"DX\", "
        "demand = \"15\" WHERE testid = 76");
    Click([&] {
        s.controls.selected = 0;
        s.UpdateResultRow(100.5);
    });
    s.controls.meterId = "M-2";
    s.controls.secondaryId = "S9";
    // Five subtests without a result: the operator is asked, and they are stored
    // without made-up values.
    ui.answers = {MessageAnswer::Yes};
    PressStore();
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{
                              "5 of 6 subtests have no result. Store the results anyway?"});
    EXPECT_EQ(Rows("SELECT testdd, AsFound, AsLeft, PassFail FROM StoredResults WHERE MeterID = "
                   "\"M-2\" AND testdd < 3 ORDER BY testdd"),
              (Table{{"1", "    100.50", "    100.50", "PASS"}, {"2", "", "", ""}}));
    EXPECT_EQ(Rows("SELECT BatchNumber, SealCode, LocationCode, TestTypeCode, TroubleCode FROM "
                   "RGeneralInformation WHERE MeterID = \"M-2\""),
              (Table{{"B7", "S2", "L1", "T3", "R4"}}));
    EXPECT_EQ(Rows("SELECT Comment, Hertz FROM RNamePlate WHERE MeterID = \"M-2\""),
              (Table{{"cover cracked, seal ok", "60"}}));
    const std::string second = DataLog().substr(comments.size() + block.size());
    EXPECT_EQ(second,
              "H,M-2,S9,12/05/2026,08:03:09,08:03:09,100.50,,,zup,6;\r\n"
              "N,16,7.2,120.00,30.00,3,4,3,Alder Metering,R-200,CL200,5,13 8/9,1,7.2;\r\n"
              "M,B7,L1,S2,T3,R4,cover cracked  seal ok;\r\n"
              "K,0,,,,;\r\n"
              "D,1.25,D-9,,DX,,,,DX,15,;\r\n"
              "U,Route,Crew,,,,,,,,;\r\n"
              "T,1,Disk,WH,All Element,FL,10,100.500,NA,100.500,PASS;\r\n"
              "T,2,Disk,WH,All Element,LL,2,,,,;\r\n"
              "T,3,Disk,WH,All Element,PF,5,,,,;\r\n"
              "T,4,Disk,WH,Left Element,FL,5,,,,;\r\n"
              "T,5,Disk,WH,Center Element,FL,5,,,,;\r\n"
              "T,6,Disk,WH,Right Element,FL,5,,,,;\r\n");
}

TEST_F(Store, TheQuestionsComeFirstAndNoAnswerWritesNothing) {
    // A failed row asks; No leaves everything as it was.
    auto& s = Tested({100.12, 99.5, 100.0, 100.3, 99.9, 103.0});
    const auto rows = s.controls.rows;
    ui.answers = {MessageAnswer::No};
    PressStore();
    EXPECT_EQ(ui.Texts(),
              std::vector<std::string>{"A test has Failed\nDo you still want to store results?"});
    for (const char* table : kResultTables) {
        EXPECT_EQ(Count(table), 0u) << table;
    }
    EXPECT_EQ(s.controls.rows, rows);
    EXPECT_EQ(s.controls.meterId, "M-1 ");
    EXPECT_FALSE(std::filesystem::exists(logs / "data.log"));

    // Yes, and the Failure Code dialog gives a code.
    ui.messages.clear();
    ui.answers = {MessageAnswer::Yes};
    ui.dialogs.push_back([](DialogLogic& dialog) {
        auto& failure = dynamic_cast<CFailureCodeDlg&>(dialog);
        failure.OnInitDialog();
        EXPECT_EQ(failure.codes.size(), 8u);
        failure.code = "03";
        failure.OnCodeChosen();
        EXPECT_EQ(failure.description, "Registers slow");
        return failure.OnOK();
    });
    PressStore();
    EXPECT_EQ(ui.opened, std::vector<std::string>{"Failure Code"});
    EXPECT_EQ(Rows("SELECT FailureCode FROM RGeneralInformation"), (Table{{"03"}}));
    EXPECT_EQ(Rows("SELECT PassFail FROM StoredResults WHERE testdd = 6"), (Table{{"FAIL"}}));

    // The same meter again: the overwrite question; No keeps the first record.
    Click([&] {
        s.controls.selected = 0;
        s.UpdateResultRow(100.2);
    });
    s.controls.meterId = "M-1";
    ui.messages.clear();
    ui.answers = {MessageAnswer::Yes, MessageAnswer::No};
    PressStore();
    EXPECT_EQ(ui.Texts(),
              (std::vector<std::string>{"5 of 6 subtests have no result. Store the results anyway?",
                                        "This Record Already Exists.\nDo you wish to Overwrite?"}));
    EXPECT_EQ(Rows("SELECT FailureCode FROM RGeneralInformation"), (Table{{"03"}}));
    EXPECT_EQ(s.controls.meterId, "M-1");

    // Yes replaces it; nothing of the failed meter carries over.
    ui.answers = {MessageAnswer::Yes, MessageAnswer::Yes};
    PressStore();
    EXPECT_EQ(Rows("SELECT MeterID, FailureCode FROM RGeneralInformation"), (Table{{"M-1", ""}}));
    EXPECT_EQ(Count("StoredResults"), 6u);
    EXPECT_EQ(Rows("SELECT PassFail FROM StoredResults WHERE testdd = 1"), (Table{{"PASS"}}));
    EXPECT_EQ(Rows("SELECT PassFail FROM StoredResults WHERE testdd = 6"), (Table{{""}}));
    EXPECT_EQ(Count("RMeasurements"), 1u);

    // Cancel in the Failure Code dialog cancels the store: a failed meter is never
    // stored without its code.
    Click([&] {
        s.controls.selected = 5;
        s.UpdateResultRow(97.0);
    });
    s.controls.meterId = "M-3";
    ui.answers = {MessageAnswer::Yes, MessageAnswer::Yes};
    ui.dialogs.push_back([](DialogLogic&) { return false; });
    PressStore();
    EXPECT_EQ(Rows("SELECT FailureCode FROM RGeneralInformation WHERE MeterID = \"M-3\""),
              (Table{}));
    EXPECT_EQ(s.controls.meterId, "M-3");
}

// A station killed after its store's commit, before its logs were written: the
// next start writes the meter's blocks, once, before anything newer.
TEST_F(Store, AStoredMeterGetsItsLogBlocksOnceWhateverEndedTheStore) {
    Tested();
    PressStore();  // the first meter: data.log and meter.log begin
    const auto logged = DataLog();
    // Another program holds data.log while a second station process stores: that
    // process is killed once its meter is committed, waiting for the log.
    const int held = ::open((logs / "data.log").c_str(), O_RDWR);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        auto& s = Tested({99.0, 99.5, 100.0, 100.3, 99.9, 101.0});
        s.controls.meterId = "M-KILLED";
        PressStore();
        ::_exit(0);
    }
    while (Rows("SELECT MeterID FROM RGeneralInformation WHERE MeterID = \"M-KILLED\"").empty()) {
        ::usleep(2000);
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(held);
    EXPECT_EQ(DataLog(), logged);  // the meter is stored, its block is not written

    // The next start writes it, and meter.log's line after it.
    ui.messages.clear();
    Open();
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{});
    const auto written = DataLog();
    ASSERT_GT(written.size(), logged.size());
    EXPECT_EQ(written.substr(logged.size()).rfind("H,M-KILLED,", 0), 0u);
    EXPECT_NE(test::FileText(logs / "meter.log").find("M-KILLED"), std::string::npos);
    EXPECT_EQ(Count("PendingLog"), 0u);

    // A block written just before the end, whose pending row stayed: not again.
    Sql("CREATE TRIGGER keep BEFORE DELETE ON PendingLog BEGIN SELECT RAISE(ABORT, 'kept'); END");
    auto& s = Tested();
    s.controls.meterId = "M-3";
    ui.messages.clear();
    PressStore();
    const auto once = DataLog();
    ASSERT_EQ(Count("PendingLog"), 2u);
    Sql("DROP TRIGGER keep");
    ui.messages.clear();
    Open();
    EXPECT_EQ(DataLog(), once);
    EXPECT_EQ(Count("PendingLog"), 0u);
    const auto meterLog = test::FileText(logs / "meter.log");
    EXPECT_EQ(meterLog.find("M-3"), meterLog.rfind("M-3"));
}

TEST_F(Store, WhatIsRefusedBeforeAnythingIsWritten) {
    struct Case {
        const char* what;
        std::string setup;
        std::string meterId, registerAsFound;
        std::string message;
    };
    const Case cases[] = {
        {"no Meter ID", "", "  ", "1", "Meter ID Required"},
        {"a register with a letter", "", "M-1", "12a",
         "The Register As Found \"12a\" is not a number: the meter was not stored."},
        {"an expression for a register", "", "M-1", "2+3",
         "The Register As Found \"2+3\" is not a number: the meter was not stored."},
        {"zivedizizu without user data", "UPDATE Options SET dorvancode = \"zivedizizu\"", "1234",
         "1", "Please Enter the user data before storing results"},
        {"zivedizizu with an ID that is no number",
         "UPDATE Options SET dorvancode = \"zivedizizu\"", "12 OR 1=1", "1",
         "Please Enter the user data before storing results"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(dbPath);
        std::filesystem::copy_file(Template(), dbPath);
        if (!c.setup.empty()) {
            Sql(c.setup);
        }
        Sql("INSERT INTO userfield (formid) VALUES (12)");  // another meter's user data
        auto& s = Tested();
        s.controls.meterId = c.meterId;
        s.controls.registerAsFound = c.registerAsFound;
        const auto rows = s.controls.rows;
        ui.messages.clear();
        PressStore();
        EXPECT_EQ(ui.Texts(), std::vector<std::string>{c.message}) << c.what;
        for (const char* table : kResultTables) {
            EXPECT_EQ(Count(table), 0u) << c.what << " " << table;
        }
        EXPECT_EQ(s.controls.rows, rows) << c.what;
    }
    // With the user data entered, the zivedizizu meter stores (and writes no data.log).
    Sql("INSERT INTO userfield (formid) VALUES (1234)");
    screen->controls.meterId = "1234";
    ui.messages.clear();
    PressStore();
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{});
    EXPECT_EQ(Count("RGeneralInformation"), 1u);
    EXPECT_FALSE(std::filesystem::exists(logs / "data.log"));
}

TEST_F(Store, AFailedStatementLeavesNoRowNoLogAndTheScreenAsItWas) {
    Sql("INSERT INTO tmeasure (load, element, asleft, asfound, type) VALUES (\"FL\", \"All "
        "Element\", 1, 1, \"Disk\")");
    // Each table in turn refuses its insert.
    const std::pair<const char*, const char*> failing[] = {
        {"RGeneralInformation", "Error Inserting RGeneralInformation"},
        {"RDemandData", "Error Inserting RDemandData"},
        {"StoredResults", "Error INSERTING tmeasure"},
        {"RMeasurements", "Error INSERTING RMeasurements"},
    };
    // Whatever is said, it is said with the database free for other stations.
    int boxesWhileLocked = 0;
    ui.whileShown = [&](const OperatorMessage&) {
        sqlite3* other = nullptr;
        sqlite3_open(dbPath.c_str(), &other);
        if (sqlite3_exec(other, "BEGIN IMMEDIATE; ROLLBACK", nullptr, nullptr, nullptr) !=
            SQLITE_OK) {
            ++boxesWhileLocked;
        }
        sqlite3_close(other);
    };
    for (const auto& [table, message] : failing) {
        Sql(std::string("CREATE TRIGGER refuse AFTER INSERT ON ") + table +
            " BEGIN SELECT RAISE(ABORT, 'refused'); END");
        auto& s = Tested();
        const auto rows = s.controls.rows;
        ui.messages.clear();
        PressStore();
        const auto texts = ui.Texts();
        ASSERT_FALSE(texts.empty()) << table;
        EXPECT_EQ(texts.back(), message) << table;
        for (const char* result : kResultTables) {
            EXPECT_EQ(Count(result), 0u) << table << ": " << result;
        }
        EXPECT_EQ(Count("tmeasure"), 1u) << table;
        EXPECT_FALSE(std::filesystem::exists(logs / "data.log")) << table;
        EXPECT_EQ(s.controls.rows, rows) << table;
        EXPECT_EQ(s.controls.meterId, "M-1 ") << table;
        EXPECT_EQ(s.controls.weightedAvgs, "100.00") << table;
        Sql("DROP TRIGGER refuse");
    }
    EXPECT_EQ(boxesWhileLocked, 0);
    ui.whileShown = nullptr;
    // A log that cannot be written is told; the stored rows stand.
    std::ofstream(logs.string()) << "a file where the folder should be";
    Tested();
    ui.messages.clear();
    PressStore();
    ASSERT_EQ(ui.Texts().size(), 1u);
    EXPECT_NE(ui.Texts()[0].find("The meter's results are stored"), std::string::npos);
    EXPECT_EQ(Count("RGeneralInformation"), 1u);
}

TEST_F(Store, HostileTextsAreStoredAndFoundExactly) {
    const std::string id = "7\"; DROP TABLE l; --";
    const std::string secondary = "o'brien \"x\"";
    const std::string comment = "a \"quote\", a comma;\r\nand a new line";
    Sql("INSERT INTO misc (meterid, secondaryid, batch, meterComment) VALUES (\"7\"\"; DROP "
        "TABLE l; --\", \"o'brien \"\"x\"\"\", \"b,1\", \"a \"\"quote\"\", a comma;\r\nand a new "
        "line\")");
    auto& s = Tested();
    s.controls.meterId = id;
    s.controls.secondaryId = secondary;
    PressStore();
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{});
    EXPECT_EQ(Rows("SELECT MeterID, SecondaryID, BatchNumber FROM RGeneralInformation"),
              (Table{{id, secondary, "b,1"}}));
    EXPECT_EQ(Rows("SELECT Comment FROM RNamePlate"), (Table{{comment}}));
    EXPECT_EQ(Count("StoredResults"), 6u);
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM l").size(), 1u);  // the table is still there
    // In the log, no value splits a record.
    const auto written = DataLog();
    EXPECT_NE(written.find("H,7\"  DROP TABLE l  --,o'brien \"x\",12/05/2026,"), std::string::npos);
    EXPECT_NE(written.find("M,b 1,,,,,a \"quote\"  a comma  and a new line;\r\n"),
              std::string::npos);
}

TEST_F(Store, OptionsThatShapeTheStore) {
    // storeAsFound and storeAsLeft off: every stored value is 0; analysisDataLog
    // off: no log at all.
    // A speed other than 86400 is a 50 Hz station.
    Sql("UPDATE Options SET storeAsFound = 0, storeAsLeft = 0, analysisDataLog = 0, "
        "speed = 72000");
    auto& s = Tested();
    PressStore();
    EXPECT_EQ(Rows("SELECT DISTINCT AsFound, AsLeft FROM StoredResults"),
              (Table{{"      0.00", "      0.00"}}));
    EXPECT_EQ(Rows("SELECT DISTINCT asfound, asleft FROM tmeasure"),
              (Table{{"      0.00", "      0.00"}}));
    EXPECT_EQ(Rows("SELECT AsFoundFL, AsLeftFL FROM RMeasurements"),
              (Table{{"      0.00", "      0.00"}}));
    EXPECT_EQ(Rows("SELECT Hertz FROM RNamePlate"), (Table{{"50"}}));
    EXPECT_FALSE(std::filesystem::exists(logs));
    (void)s;
}

TEST_F(Store, AsLeftResetAndCleanStoredResults) {
    auto& s = Tested();
    // A second result: AsFound 100.120 stays, AsLeft becomes 99.980.
    Click([&] {
        s.controls.selected = 0;
        s.UpdateResultRow(99.98);
    });
    ASSERT_EQ(s.ParseResultRow(0)[ResultColumns::kAsFound], "100.120");
    Click([&] { s.OnButton(Button::AsLeft); });
    EXPECT_EQ(s.controls.rows[0],
              "1\tDisk\tWH\tAll Element\tFL\t10\t99.980\t\t100.120\t\t99.980\t\tPASS");
    EXPECT_EQ(s.controls.selected, 0);
    // A row without a result stays as it is.
    Click([&] {
        s.controls.rows[1] = "2\tDisk\tWH\tAll Element\tLL\t2";
        s.controls.selected = 1;
        s.OnButton(Button::AsLeft);
    });
    EXPECT_EQ(s.controls.rows[1], "2\tDisk\tWH\tAll Element\tLL\t2\t\t\t\t\t\t\t");

    ui.answers = {MessageAnswer::Yes};  // one subtest has no result
    PressStore();
    ASSERT_EQ(Count("RGeneralInformation"), 1u);
    Tested();
    Click([&] { screen->OnButton(Button::Reset); });
    EXPECT_EQ(screen->controls.weightedAvgs, "");
    EXPECT_EQ(screen->controls.rows[0], "1\tDisk\tWH\tAll Element\tFL\t10");

    // Clean Stored Results: supervisors only, after a question, all tables at once.
    auto& operatorScreen = Open(1, "ann");
    ui.messages.clear();
    Click([&] { operatorScreen.OnMenuCommand(MenuCommand::CleanStoredResults); });
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{"Supervisor Access Needed"});
    auto& supervisor = Open();
    Sql("CREATE TRIGGER refuse AFTER DELETE ON RPulseInitiator BEGIN SELECT RAISE(ABORT, "
        "'refused'); END");
    ui.messages.clear();
    ui.answers = {MessageAnswer::Yes};
    Click([&] { supervisor.OnMenuCommand(MenuCommand::CleanStoredResults); });
    EXPECT_EQ(ui.Texts().back(), "Error Deleting RPulseInitiator");
    for (const char* table : kResultTables) {
        EXPECT_EQ(Count(table), table == std::string("StoredResults") ? 6u : 1u) << table;
    }
    Sql("DROP TRIGGER refuse");
    ui.answers = {MessageAnswer::No};
    ui.messages.clear();
    Click([&] { supervisor.OnMenuCommand(MenuCommand::CleanStoredResults); });
    EXPECT_EQ(Count("RGeneralInformation"), 1u);
    // The question names what goes and how many meters; No is its default.
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text.rfind("Delete the stored results of all 1 stored meters", 0), 0u)
        << ui.messages[0].text;
    EXPECT_TRUE(ui.messages[0].defaultNo);
    ui.answers = {MessageAnswer::Yes};
    Click([&] { supervisor.OnMenuCommand(MenuCommand::CleanStoredResults); });
    for (const char* table : kResultTables) {
        EXPECT_EQ(Count(table), 0u) << table;
    }
}

// Each station writes the logs of its kind, one CR LF line per store, laid out
// by the published tables.
TEST_F(Store, EachStationWritesItsLogs) {
    const auto split = [](const std::string& line, const std::vector<LogField>& fields) {
        std::vector<std::string> values;
        size_t at = 0;
        for (const auto& f : fields) {
            const size_t width = f.width > 0          ? static_cast<size_t>(f.width)
                                 : f.pad == Pad::AsIs ? 8 + (values.size() == 2 ? 2 : 0)
                                                      : 0;
            values.push_back(line.substr(at, width));
            at += width;
        }
        EXPECT_EQ(line.substr(at), "\r\n");
        return values;
    };
    struct Case {
        const char* code;
        std::vector<const char*> logs;
    };
    const Case cases[] = {{"", {"data.log", "meter.log"}},
                          {"zivedizizu", {"meter.log", "razariz.log"}},
                          {"vevudozu", {"data.log", "meter.log", "vevudozu.log"}}};
    for (const auto& c : cases) {
        std::filesystem::remove_all(logs);
        Sql(std::string("UPDATE Options SET dorvancode = \"") + c.code + "\"");
        for (const char* table : kResultTables) {
            Sql(std::string("DELETE * FROM ") + table);
        }
        Sql("DELETE * FROM misc");
        Sql("DELETE * FROM userfield");
        Sql("INSERT INTO userfield (formid, user1name, user2name, user3name, user4name, user5name, "
            "user6name, user7name) VALUES (4711, \"2\", \"20\", \"100\", \"1\", \"123456\", \" "
            "12345678\", \"   42\")");
        Sql("INSERT INTO misc (meterid, secondaryid, batch, meterComment) VALUES (\"4711\", "
            "\"S1\", \"B,7\", \"Caf\xC3\xA9 \xE2\x86\x92 ok\")");
        auto& s = Tested();
        s.controls.meterId = "4711";
        s.controls.secondaryId = "S1";
        ui.messages.clear();
        PressStore();
        EXPECT_EQ(ui.Texts(), std::vector<std::string>{}) << c.code;
        std::vector<std::string> written;
        for (const auto& entry : std::filesystem::directory_iterator(logs)) {
            written.push_back(entry.path().filename().string());
        }
        std::sort(written.begin(), written.end());
        EXPECT_EQ(written, std::vector<std::string>(c.logs.begin(), c.logs.end())) << c.code;

        // meter.log: 94 fields after commas, the settled positions where they belong.
        const auto meter = test::FileText(logs / "meter.log");
        ASSERT_EQ(meter.substr(meter.size() - 2), "\r\n");
        std::vector<std::string> fields;
        std::stringstream line(meter.substr(1, meter.size() - 3));
        for (std::string field; std::getline(line, field, ',');) {
            fields.push_back(field);
        }
        fields.resize(94);
        EXPECT_EQ(fields[0], "4711");
        EXPECT_EQ(fields[3], "100.12");  // All FL As Found
        EXPECT_EQ(fields[27], "B 7");    // batch, cleaned
        EXPECT_EQ(fields[28], "CL200");  // meter class
        EXPECT_EQ(fields[33], "S1");     // Secondary ID
        EXPECT_EQ(fields[52], "zup");    // operator
        EXPECT_EQ(fields[66], "08:03:09");
        EXPECT_EQ(fields[67], "08:03:09");
        EXPECT_EQ(std::count(meter.begin(), meter.end(), ','), 94);
        if (std::string(c.code) == "vevudozu") {
            const auto v = split(test::FileText(logs / "vevudozu.log"), VevudozuFields());
            EXPECT_EQ(v[0], "4711         ");
            EXPECT_EQ(v[2], "120526");  // the compact date
            EXPECT_EQ(v[7], "1200");    // volts in tenths
            EXPECT_EQ(v[8], "0300");    // test amps in tenths
            EXPECT_EQ(v[11], "1000");   // weighted average 100.00 in tenths
            EXPECT_EQ(v[15] + v[16] + v[17], "000000 000000000");
            EXPECT_EQ(v[18], "100.12");
            EXPECT_EQ(v[39], "60");
        }
    }
    // razariz.log (written by the zivedizizu station above is gone; read the last).
    Sql("UPDATE Options SET dorvancode = \"zivedizizu\"");
    std::filesystem::remove_all(logs);
    for (const char* table : kResultTables) {
        Sql(std::string("DELETE * FROM ") + table);
    }
    auto& s = Tested();
    s.controls.meterId = "4711";
    s.controls.secondaryId = "S1";
    PressStore();
    const auto razariz = test::FileText(logs / "razariz.log");
    const auto r = split(razariz, RazarizFields());
    EXPECT_EQ(r[0], "4711      ");
    EXPECT_EQ(r[2], "12/05/2026");
    EXPECT_EQ(r[5], "2 ");      // Test Code
    EXPECT_EQ(r[6], "   42");   // Employee Number, as stored
    EXPECT_EQ(r[7], "20");      // Test Message Code
    EXPECT_EQ(r[9], "100.12");  // All FL As Found
    EXPECT_EQ(r[27], "1");      // Watts Creep
    EXPECT_EQ(r[29], " 12345678");
    EXPECT_EQ(r[30], "10");  // the delivered code 100 keeps its first two characters
    EXPECT_EQ(r[31].substr(0, 10), "Caf\xE9 ? ok ");  // Windows-1252, "?" for the arrow
    EXPECT_EQ(r[31].size(), 360u);
}

}  // namespace
}  // namespace tarvex
