// "Calibration Maintenance" on a copy of the delivered database.
#include <gtest/gtest.h>

#include <algorithm>

#include "calibration/CCalibrationSetDlg.h"
#include "calibration/tests/CalibrationFixture.h"
#include "platform/Profile.h"

namespace tarvex {
namespace {

using List = CCalibrationSetDlg::List;

// Fixture for the calibration-set dialog tests. Open builds a dialog on the fixture's scripted ui.
// Add types a value into one list's field and presses that list's add button.
class CalibrationSet : public test::CalibrationFixture {
  protected:
    // Open replaces any earlier dialog, so each loop pass starts from a freshly initialised one.
    // OnInitDialog has to run before the handlers, because after it the dialog shows the profile's
    // set (title "Default", CalId 1 on the delivered data).
    CCalibrationSetDlg& Open() {
        dialog = std::make_unique<CCalibrationSetDlg>(ui);
        dialog->OnInitDialog();
        return *dialog;
    }
    // Any list other than Angle or Voltage writes the current field. The field is set before
    // OnAddValue, which acts on what is typed.
    void Add(List list, const std::string& value) {
        (list == List::Angle     ? dialog->angle
         : list == List::Voltage ? dialog->voltage
                                 : dialog->current) = value;
        dialog->OnAddValue(list);
    }
    // The fixture owns the dialog, so the reference Open returns stays valid until the next Open.
    std::unique_ptr<CCalibrationSetDlg> dialog;
};

// The leading spaces of "  Bench 2" are dropped, since the new row is found under the title "Bench
// 2". The new set's ke is checked scaled by 10^7, so the two-decimal text reads 200.00 (a ke of
// 0.00002).
TEST_F(CalibrationSet, OpensOnTheProfilesSetAndMakesANewOne) {
    auto& d = Open();
    EXPECT_EQ(d.title, "Default");
    EXPECT_EQ(d.CalId(), 1);
    d.title = "  Bench 2";
    d.OnAddSet();
    const int id = std::stoi(Value("SELECT calid FROM calh WHERE title = \"Bench 2\""));
    EXPECT_EQ(d.CalId(), id);
    EXPECT_EQ(Value("SELECT ke * 10000000 FROM calh WHERE calid = " + std::to_string(id)),
              "    200.00");
    // A title that exists in another case is that set: no second row.
    d.title = "BENCH 2";
    // Titles that differ only in case select the existing set. "BENCH 2" adds no row, and
    // "default" switches back to CalId 1, leaving two calh rows in all.
    d.OnAddSet();
    d.title = "default";
    d.OnAddSet();
    EXPECT_EQ(d.CalId(), 1);
    EXPECT_EQ(Count("calh", "1 = 1"), 2);
    // An empty title creates nothing and gives exactly one message.
    d.title = "";
    d.OnAddSet();
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{"Need to Specify a Valid Calibration Name."});
}

// Each angle, current and voltage combination yields three "WH" rows. One value per list gives 3,
// and 2 × 3 × 2 values give 36. An empty current list gives none.
TEST_F(CalibrationSet, TheGridHoldsEveryPhaseAngleCurrentAndVoltage) {
    struct Case {
        std::vector<std::string> angles, currents, voltages;
        int rows;
    };
    const Case cases[] = {
        {{"0"}, {"10"}, {"120"}, 3},
        {{"0"}, {}, {"120"}, 0},
        {{"0", "60"}, {"1", "10", "0.125"}, {"120", "240"}, 36},
    };
    for (const auto& c : cases) {
        auto& d = Open();
        d.title = "Grid";
        d.OnAddSet();
        const std::string id = std::to_string(d.CalId());
        // The new set's own list rows are cleared, so only the values this case adds form the
        // grid.
        Sql("DELETE * FROM calphase WHERE calid = " + id);
        Sql("DELETE * FROM calvolt WHERE calid = " + id);
        Sql("DELETE * FROM calamp WHERE calid = " + id);
        // A "VAR" row is planted so the test can check that creating the "WH" grid leaves other
        // energy kinds untouched.
        Sql("INSERT INTO cald (calid, energy, phase, phaseangle, voltage, current, percentcorrect, "
            "temp) VALUES (" +
            id + ", \"VAR\", \"CALA\", 90, 120, 10, 1.01, 1)");
        for (const auto& a : c.angles)
            Add(List::Angle, a);
        for (const auto& i : c.currents)
            Add(List::Current, i);
        for (const auto& v : c.voltages)
            Add(List::Voltage, v);
        // A queued answer is consumed only if the dialog asks a question. Clearing it afterwards
        // keeps an unused answer from reaching a later case.
        ui.answers = {MessageAnswer::Yes};  // only asked when the set has "WH" rows already
        EXPECT_TRUE(d.OnCreate());
        ui.answers.clear();
        EXPECT_EQ(Count("cald", "calid = " + id + " AND energy = \"WH\""), c.rows);
        EXPECT_EQ(Count("cald", "calid = " + id +
                                    " AND energy = \"WH\" AND percentcorrect = 1 AND temp = 1"),
                  c.rows);
        // The other kind is left as it was.
        EXPECT_EQ(
            Value("SELECT percentcorrect FROM cald WHERE calid = " + id + " AND energy = \"VAR\""),
            "      1.01");
        EXPECT_EQ(ui.Texts(), std::vector<std::string>{});
        // The next pass's OnAddSet finds this same "Grid" set by title. Its grid rows are removed
        // here so counts start from nothing.
        Sql("DELETE * FROM cald WHERE calid = " + id);
    }
    // The lambda takes its copy by value and sorts it, so the checks do not depend on the order
    // the drop-down lists values.
    const auto sorted = [](std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return v;
    };
    // A current of 0.125 is kept exactly, and listed so that "-" finds it.
    auto& d = Open();
    // Selecting by title loads the set, and the drop-down then fills the currents list from the
    // stored rows.
    d.OnTitleSelected("Grid");
    d.OnValuesDropDown(List::Current);
    EXPECT_EQ(sorted(d.currents), (std::vector<std::string>{"0.125", "1", "10"}));
    d.current = "0.125";
    // Removal matches the exact text "0.125". Afterwards the list keeps "1" and "10", and the
    // typed field is emptied.
    d.OnRemoveValue(List::Current);
    d.OnValuesDropDown(List::Current);
    EXPECT_EQ(sorted(d.currents), (std::vector<std::string>{"1", "10"}));
    EXPECT_EQ(d.current, "");
}

// The Default set holds 108 "WH" rows. Answering No leaves every measured factor of 1.004 in
// place, while Yes resets all 108 to 1. The question is asked with Yes/No buttons.
TEST_F(CalibrationSet, MeasuredFactorsAreReplacedOnlyWhenTheOperatorSaysSo) {
    auto& d = Open();  // the Default set: a measured grid of "WH" rows
    Sql("UPDATE cald SET percentcorrect = 1.004 WHERE calid = 1 AND energy = \"WH\"");
    ui.answers = {MessageAnswer::No};
    EXPECT_FALSE(d.OnCreate());
    EXPECT_EQ(ui.messages.back().buttons, MessageButtons::YesNo);
    EXPECT_EQ(Count("cald", "calid = 1 AND energy = \"WH\" AND percentcorrect = 1.004"), 108);
    ui.answers = {MessageAnswer::Yes};
    EXPECT_TRUE(d.OnCreate());
    EXPECT_EQ(Count("cald", "calid = 1 AND energy = \"WH\" AND percentcorrect = 1"), 108);
}

// A value needs an existing set and a number. Sets 0 and 42 do not exist, so they draw the name
// message. Text such as "ten" or an SQL fragment is refused as not a number, while " 277" with a
// leading space is accepted.
TEST_F(CalibrationSet, ValuesNeedASetAndANumber) {
    struct Case {
        int profileSet;  // the set the dialog opens on
        List list;
        std::string typed;
        std::vector<std::string> told;
        int rowsAdded;
    };
    const Case cases[] = {
        {1, List::Voltage, "", {"Need to Specify a Valid Calibration Voltage."}, 0},
        {1, List::Angle, "  ", {"Need to Specify a Valid Calibration Phase Angle."}, 0},
        {1, List::Current, "ten", {"Error Inserting\nCurrent is not a number."}, 0},
        {1,
         List::Voltage,
         "1);DROP TABLE calh;--",
         {"Error Inserting\nVoltage is not a number."},
         0},
        {1, List::Voltage, " 277", {}, 1},
        {0, List::Voltage, "277", {"Need to Specify a Valid Calibration Name."}, 0},
        {42, List::Voltage, "277", {"Need to Specify a Valid Calibration Name."}, 0},
    };
    for (const auto& c : cases) {
        // The profile is written before Open because the dialog picks its set from
        // "Settings"/"CalID" when it initialises.
        Profile().WriteProfileInt("Settings", "CalID", c.profileSet);
        const int before =
            Count("calvolt", "1 = 1") + Count("calphase", "1 = 1") + Count("calamp", "1 = 1");
        // Messages are cleared so Texts holds only this case's output.
        ui.messages.clear();
        Open();
        Add(c.list, c.typed);
        EXPECT_EQ(ui.Texts(), c.told) << c.typed;
        EXPECT_EQ(Count("calvolt", "1 = 1") + Count("calphase", "1 = 1") + Count("calamp", "1 = 1"),
                  before + c.rowsAdded)
            << c.typed;
        // No list row may ever land under a set other than 1, whatever the profile named.
        EXPECT_EQ(Count("calvolt", "calid <> 1") + Count("calphase", "calid <> 1") +
                      Count("calamp", "calid <> 1"),
                  0);
    }
    // No case creates a set: calh still holds only the Default row.
    EXPECT_EQ(Count("calh", "1 = 1"), 1);
}

// Deletion takes the set shown, matched to the typed title without regard to case. Set 1 is
// refused whatever is typed, even "Bench". A title naming no shown set, or no set shown at all
// (0), draws the name message. Default's 216 rows and the bench set's 4 rows survive every
// refusal.
TEST_F(CalibrationSet, OnlyTheSetShownIsDeletedAndNeverTheDefault) {
    const int bench = MakeBenchSet();
    struct Case {
        int shown;
        std::string typed;
        std::string told;
        bool deleted;
    };
    const Case cases[] = {
        {1, "Default", "You can not delete the Default Plan", false},
        {1, "DEFAULT", "You can not delete the Default Plan", false},
        {1, "Bench", "You can not delete the Default Plan", false},  // typed over Default
        {bench, "default", "You can not delete the Default Plan", false},
        {bench, "Other", "Need to Specify a Valid Calibration Name.", false},
        {0, "Bench", "Need to Specify a Valid Calibration Name.", false},
        {bench, "bench", "", true},
    };
    for (const auto& c : cases) {
        // The profile picks the set the dialog opens on, which is the set that can be deleted.
        Profile().WriteProfileInt("Settings", "CalID", c.shown);
        ui.messages.clear();
        auto& d = Open();
        d.title = c.typed;
        d.OnDeleteSet();
        EXPECT_EQ(ui.Texts(),
                  c.told.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.told})
            << c.typed;
        EXPECT_EQ(Count("calh", "calid = 1"), 1);
        EXPECT_EQ(Count("cald", "calid = 1"), 216);
        EXPECT_EQ(Count("calh", "calid = " + std::to_string(bench)), c.deleted ? 0 : 1) << c.typed;
        EXPECT_EQ(Count("cald", "calid = " + std::to_string(bench)), c.deleted ? 0 : 4) << c.typed;
    }
    // The profile named the deleted set: the station falls back to Default.
    EXPECT_EQ(Profile().GetProfileInt("Settings", "CalID", 0), 1);
}

}  // namespace
}  // namespace tarvex
