// The small entry dialogs: error codes, user fields, codes and comment, notes,
// and the dialogs that return a value.
#include <gtest/gtest.h>

#include "AdminTestFixture.h"
#include "admin/AuxiliaryDialogs.h"
#include "admin/CErrorCodeDlg.h"
#include "admin/CFailureCodeDlg.h"
#include "admin/CMiscDlg.h"
#include "admin/CReturningDlgs.h"
#include "admin/CUserFieldsDlg.h"

namespace tarvex {
namespace {

// Exact returns the stored text untouched, while the fixture's Text strips leading spaces. The
// padded fields below need the untouched text.
class Auxiliary : public test::AdminTest {
  protected:
    std::string Exact(const std::string& sql) {
        CDbRecordset rs;
        EXPECT_EQ(db.OpenQuery(rs, sql), 0) << sql;
        return rs.IsEOF() ? "<no row>" : FieldText(rs.GetFieldValue(0));
    }
};

// Holds double quotes, a comma, a semicolon and CR LF. Every store that receives it must keep it
// byte for byte.
const std::string kHostile = "a \"quoted\", comma; text\r\nnext line";

TEST_F(Auxiliary, ErrorCodesAreAddedOnceAndDeletedByCode) {
    CErrorCodeDlg d(ui);
    d.OnInitDialog();
    struct Case {
        bool add;
        std::string code, description;
        std::string last;  // the last message
        long long count;   // codes afterwards
    };
    // A repeated code fails whatever its case ("Q1", then "q1"), and a blank code adds nothing and
    // says nothing. The quote-laden code is stored as one literal code (9 → 10), and deleting it
    // removes only that row. Deleting "q1" removes "Q1" (9 → 8), so deletion also ignores case.
    // The table starts with 8 codes.
    const Case cases[] = {
        {true, "Q1", "Quoted \"seal\" broken", "Code Added", 9},
        {true, "Q1", "again", "Error INSERTING ErrorCd", 9},
        {true, "q1", "another case", "Error INSERTING ErrorCd", 9},
        {true, "  ", "empty", "", 9},
        {true, "7\" OR \"1\"=\"1", "hostile", "Code Added", 10},
        {false, "7\" OR \"1\"=\"1", "", "", 9},
        {false, "q1", "", "", 8},
    };
    for (const auto& c : cases) {
        d.code = c.code;
        d.description = c.description;
        ui.messages.clear();
        c.add ? d.OnAdd() : d.OnDelete();
        // Only the last message of each step is compared.
        EXPECT_EQ(ui.messages.empty() ? "" : ui.Texts().back(), c.last) << c.code;
        EXPECT_EQ(Text("SELECT COUNT(*) FROM ErrorCd"), std::to_string(c.count)) << c.code;
    }
    d.code = "01";
    // Choosing a code fills description from its stored row.
    d.OnCodeChosen();
    EXPECT_EQ(d.description, "Meter creeps");

    // The failure code of a stored meter: listed with its description; a code of
    // the list, chosen or typed, or nothing on Cancel.
    {
        CFailureCodeDlg failure(ui);
        failure.OnInitDialog();
        ASSERT_FALSE(failure.labels.empty());
        EXPECT_EQ(failure.labels[0], "01 - Meter creeps");
        // A list label is cut back to its code and a typed code is trimmed. An empty code or one
        // not in the list fails with exactly one message and leaves chosenCode empty.
        const std::pair<std::string, std::string> choices[] = {
            {"01 - Meter creeps", "01"}, {" 02 ", "02"}, {"", ""}, {"99", ""}};
        for (const auto& [typed, chosen] : choices) {
            failure.code = typed;
            failure.chosenCode.clear();
            ui.messages.clear();
            EXPECT_EQ(failure.OnOK(), !chosen.empty()) << typed;
            EXPECT_EQ(failure.chosenCode, chosen) << typed;
            EXPECT_EQ(ui.messages.size(), chosen.empty() ? 1u : 0u) << typed;
        }
    }
    // The queued handler plays the operator for the next dialog that ChooseFailureCode runs, and
    // its bool is that dialog's result.
    ui.dialogs.push_back([](DialogLogic& dialog) {
        auto& failure = dynamic_cast<CFailureCodeDlg&>(dialog);
        failure.OnInitDialog();
        failure.code = " 02 ";
        return failure.OnOK();
    });
    EXPECT_EQ(ChooseFailureCode(ui), std::optional<std::string>("02"));
    // A dialog that ends with false makes ChooseFailureCode return nullopt.
    ui.dialogs.push_back([](DialogLogic&) { return false; });
    EXPECT_EQ(ChooseFailureCode(ui), std::nullopt);
}

TEST_F(Auxiliary, UserFieldLabelsAreSharedAndValuesKeptPerForm) {
    CUserFieldsDlg first(ui, 76, 1);
    first.OnInitDialog();
    EXPECT_EQ(first.labels[0], "User 1");
    EXPECT_EQ(first.labels[9], "User 10");
    // Answers for the next two text prompts: a new label for field 0, then nullopt, which stands
    // for a prompt cancelled on field 1.
    ui.texts = {std::string("Route \"N\""), std::nullopt};
    first.OnLabelClicked(0);
    first.OnLabelClicked(1);  // cancelled: the label stays
    EXPECT_EQ(ui.opened, std::vector<std::string>{});
    EXPECT_EQ(first.labels[0], "Route \"N\"");
    EXPECT_EQ(first.labels[1], "User 2");
    first.values[0] = kHostile;
    first.values[9] = "ten";
    EXPECT_TRUE(first.OnOK());
    // OnOK writes the value and the label both under form 76 and under form -99.
    for (const int form : {76, -99}) {
        EXPECT_EQ(Exact("SELECT user1val FROM userfield WHERE formid = " + std::to_string(form)),
                  kHostile);
        EXPECT_EQ(Exact("SELECT user1name FROM userfield WHERE formid = " + std::to_string(form)),
                  "Route \"N\"");
    }
    // Another form: the same labels, its own (empty) values.
    CUserFieldsDlg second(ui, 2, 2);
    second.OnInitDialog();
    // Form 2 was never written, yet it shows the new label, while its values start empty.
    EXPECT_EQ(second.labels[0], "Route \"N\"");
    EXPECT_EQ(second.values[0], "");
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{});
}

TEST_F(Auxiliary, ZivediZizuFieldsAreCheckedPaddedAndKeptPerMeter) {
    struct Case {
        std::array<std::string, 4> texts;
        std::string told;
    };
    // Fields are checked in order, and the first failure gives the only message and stores
    // nothing. Watts Creep takes 1 digit and Ref Std Serial NO takes 6. Security Seal No accepts 8
    // digits but not 10. The employee number fails when empty and when it has 6 digits.
    const Case cases[] = {
        {{"12", "1234567", "1234567890", ""}, "Watts Creep should be 1 digit"},
        {{"1", "1234567", "1234567890", ""}, "Ref Std Serial NO should be 6 digits"},
        {{"1", "123456", "1234567890", ""}, "Security Seal No should be 9 digits"},
        {{"1", "123456", "12345678", ""}, "Please enter a valid employee number."},
        {{"1", "123456", "12345678", "123456"}, "Please enter a valid employee number."},
    };
    for (const auto& c : cases) {
        CZivediZizuDlg d(ui, 4711);
        d.OnInitDialog();
        d.texts = c.texts;
        ui.messages.clear();
        EXPECT_FALSE(d.OnOK());
        EXPECT_EQ(ui.Texts(), std::vector<std::string>{c.told});
    }
    // None of the failed attempts left a row behind.
    EXPECT_EQ(Text("SELECT COUNT(*) FROM userfield"), "0");

    CZivediZizuDlg d(ui, 4711);
    d.OnInitDialog();
    ASSERT_EQ(d.lists[0].size(), 4u);
    // Each list item reads "code - text", and only the code is stored.
    EXPECT_EQ(d.lists[0][1], "2 - New meter test");
    d.chosen = {"2 - New meter test", "20 - Meter adjusted", "100 - No repair"};
    d.texts = {"1", "123456", "12345678", "42"};
    EXPECT_TRUE(d.OnOK());
    // The lists keep the code alone.
    EXPECT_EQ(Exact("SELECT user1name FROM userfield WHERE formid = 4711"), "2");
    EXPECT_EQ(Exact("SELECT user2name FROM userfield WHERE formid = 4711"), "20");
    EXPECT_EQ(Exact("SELECT user3name FROM userfield WHERE formid = 4711"), "100");
    EXPECT_EQ(Exact("SELECT user4name FROM userfield WHERE formid = 4711"), "1");
    EXPECT_EQ(Exact("SELECT user5name FROM userfield WHERE formid = 4711"), "123456");
    // The seal is stored right-aligned to width 9 (one leading space for 8 digits), and employee
    // "42" to width 5.
    EXPECT_EQ(Exact("SELECT user6name FROM userfield WHERE formid = 4711"), " 12345678");
    EXPECT_EQ(Exact("SELECT user7name FROM userfield WHERE formid = 4711"), "   42");
    // A second meter keeps a row of its own; the first shows its values again.
    CZivediZizuDlg other(ui, 4712);
    other.OnInitDialog();
    // Blank first three fields are accepted when an employee number is given.
    other.texts = {"", "", "", "7"};
    EXPECT_TRUE(other.OnOK());
    EXPECT_EQ(Text("SELECT COUNT(*) FROM userfield"), "2");
    CZivediZizuDlg again(ui, 4711);
    again.OnInitDialog();
    EXPECT_EQ(again.chosen[1], "20 - Meter adjusted");
    // The stored padding comes back into the field as it was saved.
    EXPECT_EQ(again.texts[3], "   42");

    EXPECT_EQ(ZivediZizuMeterNumber("0042"), std::optional<long>(42));
    // Accepts only plain decimal digits up to 2147483647, and leading zeros are dropped ("0042" →
    // 42). A fraction, a sign, one past the limit or trailing text gives nullopt.
    for (const char* id : {"", "4.5", "-1", "2147483648", "12 OR 1=1"}) {
        EXPECT_EQ(ZivediZizuMeterNumber(id), std::nullopt) << id;
    }
}

TEST_F(Auxiliary, CodesAndCommentOneRowPerMeterAndTheLastLocationOffered) {
    // Keeps one row per meter: the second OnOK for M-1 changes batch to B8 instead of adding a
    // row. The next meter's dialog starts with the last location and seal but an empty batch.
    CMiscDlg d(ui, "M-1", "0");
    d.OnInitDialog();
    d.fields = {"B7", "LOC 3", "S \"9\"", "T", "R", kHostile};
    EXPECT_TRUE(d.OnOK());
    d.fields[CMiscDlg::kBatch] = "B8";
    EXPECT_TRUE(d.OnOK());
    EXPECT_EQ(Text("SELECT COUNT(*) FROM misc"), "1");
    EXPECT_EQ(Exact("SELECT batch FROM misc WHERE meterid = \"M-1\""), "B8");
    EXPECT_EQ(Exact("SELECT meterComment FROM misc WHERE meterid = \"M-1\""), kHostile);
    CMiscDlg next(ui, "M-2", "0");
    next.OnInitDialog();
    EXPECT_EQ(next.fields[CMiscDlg::kLocation], "LOC 3");
    EXPECT_EQ(next.fields[CMiscDlg::kSeal], "S \"9\"");
    EXPECT_EQ(next.fields[CMiscDlg::kBatch], "");
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{});
}

TEST_F(Auxiliary, NotesExistFromTheFirstOpeningAndKeepTheirText) {
    // OnInitDialog already creates the notes row for the profile's form 2. OnOK fills notes and
    // copies the profile's plan 3 into MeterPlanID.
    Profile().WriteProfileInt(keys::kSettings, keys::kFormID, 2);
    Profile().WriteProfileInt(keys::kSettings, keys::kMeterPlanID, 3);
    COperatorNotesDlg d(ui);
    d.OnInitDialog();
    EXPECT_EQ(Text("SELECT COUNT(*) FROM opnotes WHERE formid = 2"), "1");
    d.notes = kHostile;
    EXPECT_TRUE(d.OnOK());
    EXPECT_EQ(Exact("SELECT notes FROM opnotes WHERE formid = 2"), kHostile);
    EXPECT_EQ(Text("SELECT MeterPlanID FROM opnotes WHERE formid = 2"), "3");
    COperatorNotesDlg again(ui);
    again.OnInitDialog();
    EXPECT_EQ(again.notes, kHostile);
}

TEST_F(Auxiliary, TheReturningDialogs) {
    // The plans a meter has results under.
    Run("INSERT INTO StoredResults (MeterID, SecondaryID, testID, testdd, MeterPlanID) VALUES "
        "(\"M-1\", \"0\", 76, 1, 0)");
    Run("INSERT INTO StoredResults (MeterID, SecondaryID, testID, testdd, MeterPlanID) VALUES "
        "(\"M-1\", \"0\", 2, 1, 0)");
    Run("INSERT INTO StoredResults (MeterID, SecondaryID, testID, testdd, MeterPlanID) VALUES "
        "(\"M-1\", \"0\", 2, 2, 0)");
    CSelectTestPlanDlg plans(ui, "M-1", "0");
    ASSERT_TRUE(plans.OnInitDialog());
    std::sort(plans.names.begin(), plans.names.end());
    EXPECT_EQ(plans.names, (std::vector<std::string>{"16S CL200 120V", "2S CL200 240V"}));
    ui.dialogs.push_back([](DialogLogic& dialog) {
        auto& d = dynamic_cast<CSelectTestPlanDlg&>(dialog);
        d.chosen = d.names.front();
        return d.OnOK();
    });
    // The queued handler picks the first name. The next two calls return nullopt, and each shows
    // one message: first for the unknown secondary ID, then for a meter with no results.
    EXPECT_TRUE(ChooseStoredPlan(ui, "M-1", "0").has_value());
    ui.messages.clear();
    EXPECT_EQ(ChooseStoredPlan(ui, "M-1", "S-9"), std::nullopt);
    EXPECT_EQ(ChooseStoredPlan(ui, "M-2", "0"), std::nullopt);
    EXPECT_EQ(ui.Texts(),
              (std::vector<std::string>{"The Secondary ID is not valid", "No record exists"}));
}

}  // namespace
}  // namespace tarvex
