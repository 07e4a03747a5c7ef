// "Form Maintenance:": creating, loading, storing and deleting forms, and their
// value lists.
#include <gtest/gtest.h>

#include "PlansFixture.h"
#include "plans/CFormMaintenanceDlg.h"
#include "platform/Profile.h"

namespace tarvex {
namespace {

using List = CFormMaintenanceDlg::List;

class Forms : public test::PlansTest {
  protected:
    // Each call replaces the previous dialog, so a reference from an earlier call dangles once
    // Dialog is called again; the help callback only counts calls in helpShown.
    CFormMaintenanceDlg& Dialog() {
        dialog = std::make_unique<CFormMaintenanceDlg>(ui, [this] { ++helpShown; });
        dialog->OnInitDialog();
        return *dialog;
    }
    // Returns the FormID and MeterPlanID saved under Settings, with -1 for either one that is
    // missing.
    std::pair<int, int> Selection() {
        Profile profile;
        return {profile.GetProfileInt("Settings", "FormID", -1),
                profile.GetProfileInt("Settings", "MeterPlanID", -1)};
    }
    // Every field of a storable form.
    static void Fill(CFormMaintenanceDlg& d) {
        d.description = "Test form";
        d.formNumber = "77";
        d.c = "1";
        d.kh = "7.2";
        d.phases = "3";
        d.stators = "3";
        d.wires = "4";
        // values holds amps, mtrh and volts in that order, matching the indices the store cases
        // clear: 0 for Amps, 1 for MTRH and 2 for Volts.
        d.values = {"30", "7.2", "120"};
    }

    std::unique_ptr<CFormMaintenanceDlg> dialog;
    int helpShown = 0;
};

TEST_F(Forms, LeavingANewNameCreatesTheFormWithItsDefaultPlan) {
    auto& d = Dialog();
    // The embedded quotes check that the name reaches PlanName unchanged.
    d.name = "77S \"quoted\" CL200";
    d.OnNameFocusLost();
    // Creating a form by leaving the name field shows no message.
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{});
    ASSERT_GT(d.FormId(), 0);
    const auto id = std::to_string(d.FormId());
    // The new form gets a default plan with MeterPlanID 0 in group 1, named after the form.
    EXPECT_EQ(
        Rows("SELECT formid, MeterPlanID, GroupID, PlanName FROM MeterPlan WHERE formid = " + id),
        (test::Table{{id, "0", "1", "77S \"quoted\" CL200"}}));
    EXPECT_EQ(Rows("SELECT flagsperrev FROM testdisk WHERE testid = " + id), (test::Table{{"1"}}));
    EXPECT_EQ(
        Count("SELECT COUNT(*) FROM testdemand WHERE testid = " + id + " AND MeterPlanID = 0"), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM testkyz WHERE testid = " + id + " AND MeterPlanID = 0"),
              1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM testd WHERE testid = " + id), 0);
    // The selection moves to the new form and its default plan 0.
    EXPECT_EQ(Selection(), std::make_pair(d.FormId(), 0));

    // A known name in another case loads that form and creates nothing.
    const auto forms = Count("SELECT COUNT(*) FROM form");
    auto& again = Dialog();
    // The lookup ignores case and replaces the typed name with the stored spelling; 76 is an
    // existing form in the fixture data.
    again.name = "16s cl200 120v";
    again.OnNameFocusLost();
    EXPECT_EQ(again.FormId(), 76);
    EXPECT_EQ(again.name, "16S CL200 120V");
    EXPECT_EQ(again.values, (std::array<std::string, 3>{"30", "7.2", "120"}));
    EXPECT_TRUE(again.flags[0]);  // WH
    EXPECT_EQ(Count("SELECT COUNT(*) FROM form"), forms);
    EXPECT_EQ(Selection(), std::make_pair(76, 0));

    // A plan's name cannot become a form's.
    Sql("INSERT INTO MeterPlan (formid, MeterPlanID, GroupID, PlanName) VALUES (76, 3, 1, "
        "\"Shop plan\")");
    again.name = "Shop plan";
    again.OnNameFocusLost();
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{"A Meter Plan of this name Already Exists"});
    EXPECT_EQ(Count("SELECT COUNT(*) FROM form"), forms);
}

TEST_F(Forms, StoreNamesTheFirstEmptyFieldAndOtherwiseStoresFormAndDefaultPlan) {
    auto& d = Dialog();
    d.name = "77S CL200";
    d.OnNameFocusLost();
    const auto id = std::to_string(d.FormId());
    const std::string formRow = "SELECT * FROM form WHERE formid = " + id;
    const auto before = Rows(formRow);
    struct Case {
        // blank lists string members set to spaces, and blankValues lists indices into values that
        // are emptied.
        std::vector<std::string CFormMaintenanceDlg::*> blank;
        std::vector<int> blankValues;
        const char* message;
    };
    // The combined cases show the check order: wires blank with name blank reports Wires, and form
    // number blank with amps blank reports Amps, so only the first failing check in that order is
    // reported.
    const Case cases[] = {
        {{&CFormMaintenanceDlg::wires}, {}, "Need to Specify Wires."},
        {{&CFormMaintenanceDlg::stators}, {}, "Need to Specify Stators."},
        {{&CFormMaintenanceDlg::phases}, {}, "Need to Specify Phases."},
        {{&CFormMaintenanceDlg::kh}, {}, "Need to Specify KH."},
        {{&CFormMaintenanceDlg::description}, {}, "Need to Specify Description."},
        {{&CFormMaintenanceDlg::c}, {}, "Need to Specify 'C'."},
        {{}, {2}, "Need to Specify Volts."},
        {{&CFormMaintenanceDlg::name}, {}, "Need to Specify Name."},
        {{}, {1}, "Need to Specify MTRH."},
        {{}, {0}, "Need to Specify Amps."},
        {{&CFormMaintenanceDlg::formNumber}, {}, "Need to Specify Form Number."},
        {{&CFormMaintenanceDlg::wires, &CFormMaintenanceDlg::name}, {}, "Need to Specify Wires."},
        {{&CFormMaintenanceDlg::formNumber}, {0}, "Need to Specify Amps."},
    };
    for (const auto& c : cases) {
        Fill(d);
        d.name = "77S CL200";
        for (auto field : c.blank) {
            // Spaces alone count as empty.
            d.*field = "  ";
        }
        for (int v : c.blankValues) {
            d.values[static_cast<size_t>(v)].clear();
        }
        ui.messages.clear();
        d.OnStore();
        EXPECT_EQ(ui.Texts(), std::vector<std::string>{c.message}) << c.message;
        // A refused store leaves the form's row unchanged.
        EXPECT_EQ(Rows(formRow), before) << c.message;
    }
    // A number field that holds no number stores nothing.
    Fill(d);
    d.name = "77S CL200";
    // Text that contains a number followed by more words is rejected rather than stored.
    d.values[0] = "30 OR 1=1";
    ui.messages.clear();
    d.OnStore();
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{"Error Updating\nAmps is not a number."});
    EXPECT_EQ(Rows(formRow), before);

    Fill(d);
    d.flags[1] = true;  // VAH
    d.defaults[0] = "120";
    // 2.126 is stored as "      2.13": rounded to two decimals and right-aligned to a width of 10
    // characters.
    d.values[0] = "2.126";
    ui.messages.clear();
    d.OnStore();
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{"77S CL200 has been Stored."});
    EXPECT_EQ(Rows("SELECT formnumber, wires, VAHOn, WHOn, defaultVa, amps, mtrh FROM form WHERE "
                   "formid = " +
                   id),
              (test::Table{{"77", "4", "1", "0", "120", "      2.13", "7.2"}}));
    // The default plan receives the same amps, mtrh and volts, each stored in the same padded
    // format.
    EXPECT_EQ(Rows("SELECT amps, mtrh, volts FROM MeterPlan WHERE formid = " + id +
                   " AND MeterPlanID = 0"),
              (test::Table{{"      2.13", "7.2", "    120.00"}}));
    EXPECT_EQ(d.values[0], "2.126");  // shown as stored, not rounded
    EXPECT_TRUE(d.OnExit());          // stored: nothing to ask
}

// Every field typed first and the new form's name last, then Store: the form is
// made with what was typed, not emptied by its own creation.
TEST_F(Forms, ANameTypedLastKeepsEveryFieldTypedBeforeIt) {
    auto& d = Dialog();
    Fill(d);
    d.name = "78S CL320";
    ui.messages.clear();
    d.OnStore();
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{"78S CL320 has been Stored."});
    EXPECT_EQ(Rows("SELECT formnumber, wires, stators, phases FROM form WHERE name = \"78S "
                   "CL320\""),
              (test::Table{{"77", "4", "3", "3"}}));
    // The fields keep their typed values after the store creates the form.
    EXPECT_EQ(d.formNumber, "77");
}

TEST_F(Forms, ValueListsTakeNumbersOnlyForAFormThatExists) {
    auto& d = Dialog();
    // No form loaded: refused for every list.
    for (const auto list : {List::Amps, List::Mtrh, List::Volts}) {
        // Value(list) gives a writable reference to the typed text for that list.
        d.Value(list) = "5";
        ui.messages.clear();
        d.OnAdd(list);
        EXPECT_EQ(ui.Texts(), std::vector<std::string>{"Need to Specify a Valid Form Name."});
    }
    d.name = "A form of its own";  // made now, its lists empty
    d.OnNameFocusLost();
    struct Case {
        List list;
        bool add;
        std::string typed;
        std::vector<std::string> told;
        std::vector<std::string> after;  // the list's entries
    };
    // These cases run in order on one form: leading spaces are trimmed, a duplicate is refused,
    // and an empty delete does nothing without any message.
    const Case cases[] = {
        {List::Amps, true, "  2.5", {}, {"2.5"}},
        {List::Amps, true, "2.5", {"Error Inserting"}, {"2.5"}},  // already there
        {List::Amps, true, "2.125", {}, {"2.125", "2.5"}},
        {List::Amps, true, "ten", {"Error Inserting\nAmps is not a number."}, {"2.125", "2.5"}},
        {List::Amps,
         false,
         "0 OR 1=1",
         {"Error Deleting\nAmps is not a number."},
         {"2.125", "2.5"}},
        {List::Amps, false, "2.125", {}, {"2.5"}},
        {List::Volts, true, "277", {}, {"277"}},
        {List::Mtrh, true, "21.6", {}, {"21.6"}},
        {List::Volts, false, "", {}, {"277"}},
    };
    for (const auto& c : cases) {
        d.Value(c.list) = c.typed;
        ui.messages.clear();
        c.add ? d.OnAdd(c.list) : d.OnRemove(c.list);
        // The list is re-read after each action, as the widget does when its popup opens; sorting
        // makes "2.125" come before "2.5".
        d.OnListDropDown(c.list);
        auto entries = d.lists[static_cast<size_t>(c.list)];
        std::sort(entries.begin(), entries.end());
        // Only the last message is compared, because a failure may be followed by further
        // messages.
        EXPECT_EQ(ui.Texts().empty() ? ui.Texts() : std::vector<std::string>{ui.Texts().back()},
                  c.told)
            << c.typed;
        EXPECT_EQ(entries, c.after) << c.typed;
    }
    // Other forms' lists are untouched.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM formamps WHERE formid = 76"), 4);
}

TEST_F(Forms, DeleteRemovesTheFormEverywhereAndMovesTheSelectionToAnotherForm) {
    // Form 1 comes first in every table: the selection must still leave it.
    ASSERT_EQ(Count("SELECT COUNT(*) FROM testh WHERE formid = 1"), 1);
    // Form 1 is made the saved selection before it is loaded.
    Profile().WriteProfileInt("Settings", "FormID", 1);
    auto& d = Dialog();
    d.name = "1S CL100 120V";
    d.OnNameFocusLost();
    ASSERT_EQ(d.FormId(), 1);
    // Answering No cancels the delete, so the form remains.
    ui.answers = {MessageAnswer::No};
    d.OnDelete();
    EXPECT_EQ(ui.Texts(),
              std::vector<std::string>{"Are you sure you want to delete Form 1S CL100 120V"});
    EXPECT_EQ(Count("SELECT COUNT(*) FROM form WHERE formid = 1"), 1);

    ui.answers = {MessageAnswer::Yes};
    d.OnDelete();
    for (const auto& [table, key] :
         std::vector<std::pair<std::string, std::string>>{{"form", "formid"},
                                                          {"formamps", "formid"},
                                                          {"formmtrh", "formid"},
                                                          {"formvolts", "formid"},
                                                          {"testd", "testid"},
                                                          {"MeterPlan", "formid"},
                                                          {"testkyz", "testid"},
                                                          {"testdisk", "testid"},
                                                          {"testdemand", "testid"}}) {
        EXPECT_EQ(Count("SELECT COUNT(*) FROM " + table + " WHERE " + key + " = 1"), 0) << table;
    }
    // testh rows are not among the deleted tables.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM testh WHERE formid = 1"), 1);
    // The selection moves to form 2 and plan 0.
    EXPECT_EQ(Selection(), std::make_pair(2, 0));
    EXPECT_EQ(d.name, "");
    // The deleted form takes no more values.
    d.name = "x";
    d.Value(List::Amps) = "5";
    ui.messages.clear();
    d.OnAdd(List::Amps);
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{"Need to Specify a Valid Form Name."});
    EXPECT_EQ(Count("SELECT COUNT(*) FROM formamps WHERE formid = 1"), 0);
}

TEST_F(Forms, ExitAsksOnlyForANameNotStoredAndHelpOpensTheGuide) {
    auto& d = Dialog();
    // With no name entered, exit needs no question.
    EXPECT_TRUE(d.OnExit());
    d.name = "16S CL200 120V";
    d.OnNameFocusLost();
    ui.answers = {MessageAnswer::No};
    // Answering No keeps the dialog open.
    EXPECT_FALSE(d.OnExit());
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{
                              "Are you sure you want to Exit without Storing 16S CL200 120V?"});
    ui.answers = {MessageAnswer::Yes};
    EXPECT_TRUE(d.OnExit());
    // OnHelp runs the callback given to the dialog's constructor.
    d.OnHelp();
    EXPECT_EQ(helpShown, 1);
}

}  // namespace
}  // namespace tarvex
