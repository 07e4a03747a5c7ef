// "Pass/Fail Limits": sets shown and stored in the unit the radio shows.
#include <gtest/gtest.h>

#include "PlansFixture.h"
#include "plans/CPassFailLimitsDlg.h"

namespace tarvex {
namespace {

using F = CPassFailLimitsDlg;

class Limits : public test::PlansTest {
  protected:
    // A whole set in percent registration.
    static void Fill(CPassFailLimitsDlg& d, const std::string& offset) {
        const std::string upper = offset.empty() ? "101.5" : "1.5";
        const std::string lower = offset.empty() ? "98.5" : "-1.5";
        for (const auto i :
             {F::kFlUpper, F::kLlUpper, F::kPfUpper, F::kElementUpper, F::kDemandUpper}) {
            d.fields[i] = upper;
        }
        for (const auto i :
             {F::kFlLower, F::kLlLower, F::kPfLower, F::kElementLower, F::kDemandLower}) {
            d.fields[i] = lower;
        }
        d.fields[F::kFlWeight] = "4";
        d.fields[F::kLlWeight] = "1";
        d.fields[F::kPfWeight] = "1";
        d.fields[F::kBalance] = "0.5";
    }
    test::Table Stored(const std::string& name) {
        return Rows(
            "SELECT reportResults, flUpper, flLower, flWeight, balance FROM SelectLimit "
            "WHERE limitDescription = \"" +
            name + "\"");
    }
};

TEST_F(Limits, TheRadioAndTheShownUnitAlwaysAgree) {
    CPassFailLimitsDlg d(ui);
    d.OnInitDialog();
    EXPECT_EQ(d.setName, "Default");
    EXPECT_FALSE(d.percentError);
    const auto defaultUpper = d.fields[F::kFlUpper];
    EXPECT_EQ(defaultUpper, "    102.00");

    d.OnPercentError();
    EXPECT_TRUE(d.percentError);
    EXPECT_EQ(d.fields[F::kFlUpper], "      2.00");
    EXPECT_EQ(d.fields[F::kFlWeight], "4");  // weights as they are

    // A new set stored in percent error is kept in percent registration.
    d.setName = "Shop";
    Fill(d, "error");
    d.OnStore();
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{});
    EXPECT_EQ(Stored("Shop"),
              (test::Table{{"FALSE", "    101.50", "     98.50", "4", "      0.50"}}));
    // It became the current set: a second Store updates it.
    d.fields[F::kFlUpper] = "0.3";
    d.OnStore();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM SelectLimit WHERE limitDescription = \"Shop\""), 1);
    EXPECT_EQ(Rows("SELECT flUpper FROM SelectLimit WHERE limitDescription = \"Shop\""),
              (test::Table{{"    100.30"}}));
    EXPECT_TRUE(d.percentError);
    EXPECT_EQ(d.fields[F::kFlUpper], "      0.30");

    // Choosing a set shows it in its own unit, the radio following ("Default" is
    // delivered reporting percent error).
    d.OnSetChosen("Default");
    EXPECT_TRUE(d.percentError);
    EXPECT_EQ(d.fields[F::kFlUpper], "      2.00");
    d.OnSetChosen("Shop");
    EXPECT_TRUE(d.percentError);
    EXPECT_EQ(d.fields[F::kFlUpper], "      0.30");
    d.OnPercentRegistration();
    EXPECT_FALSE(d.percentError);
    EXPECT_EQ(d.fields[F::kFlUpper], "    100.30");
    // Stored again in registration: the numbers stay what they were.
    d.OnStore();
    EXPECT_EQ(Stored("Shop"),
              (test::Table{{"TRUE", "    100.30", "     98.50", "4", "      0.50"}}));

    // Deleting shows "Default" in its unit; a store after it keeps registration numbers.
    d.OnPercentError();
    ui.answers = {MessageAnswer::Yes};
    d.OnDelete();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM SelectLimit WHERE limitDescription = \"Shop\""), 0);
    EXPECT_EQ(d.setName, "Default");
    EXPECT_TRUE(d.percentError);
    EXPECT_EQ(d.fields[F::kFlUpper], "      2.00");
    d.OnStore();
    EXPECT_EQ(Rows("SELECT flUpper FROM SelectLimit WHERE limitDescription = \"Default\""),
              (test::Table{{defaultUpper}}));
}

// A new set's name typed, then a unit clicked: the fields on screen change unit,
// so the stored set has every limit in one unit.
TEST_F(Limits, AUnitClickConvertsTheFieldsWhateverTheBoxNames) {
    CPassFailLimitsDlg d(ui);
    d.OnInitDialog();
    d.setName = "Tight";
    d.fields[F::kFlUpper] = "101.25";
    d.fields[F::kFlLower] = "98.755";
    d.OnPercentError();
    EXPECT_TRUE(d.percentError);
    EXPECT_EQ(d.fields[F::kFlUpper], "      1.25");
    EXPECT_EQ(d.fields[F::kFlLower], "-1.245");
    EXPECT_EQ(d.fields[F::kLlUpper], "      2.00");
    EXPECT_EQ(d.fields[F::kFlWeight], "4");
    d.OnStore();
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{});
    EXPECT_EQ(Rows("SELECT flUpper, llUpper FROM SelectLimit WHERE limitDescription = \"Tight\""),
              (test::Table{{"    101.25", "    102.00"}}));
    d.OnPercentRegistration();
    EXPECT_EQ(d.fields[F::kFlLower], "98.755");
}

TEST_F(Limits, GuardsAndRefusals) {
    CPassFailLimitsDlg d(ui);
    d.OnInitDialog();
    const auto before = Rows("SELECT * FROM SelectLimit");
    struct Case {
        const char* what;
        std::function<void(CPassFailLimitsDlg&)> change;
        bool deleting;
        std::string told;
    };
    const Case cases[] = {
        {"Default in the box, any case", [](auto& x) { x.setName = "dEFAULT"; }, true,
         "ERROR. Cannot Delete 'Default' Record."},
        {"a box retyped over Default", [](auto& x) { x.setName = "Other"; }, true,
         "ERROR. Cannot Delete 'Default' Record."},
        {"no name", [](auto& x) { x.setName = "  "; }, false,
         "Requires a Valid Limits Set Description."},
        {"a blank weight", [](auto& x) { x.fields[F::kLlWeight] = "   "; }, false,
         "Requires a Valid Light Load Weight."},
        {"a limit that is no number", [](auto& x) { x.fields[F::kPfLower] = "abc"; }, false,
         "Error Updating\nPower Factor Lower Limit is not a number."},
        {"a weight with decimals", [](auto& x) { x.fields[F::kFlWeight] = "1.5"; }, false,
         "Error Updating\nFull Load Weight is not a number."},
        {"a new set with a bad balance",
         [](auto& x) {
             x.setName = "New";
             x.fields[F::kBalance] = "1;";
         },
         false, "Error Inserting\nBalance is not a number."},
    };
    for (const auto& c : cases) {
        d.OnSetChosen("Default");
        c.change(d);
        ui.messages.clear();
        c.deleting ? d.OnDelete() : d.OnStore();
        EXPECT_EQ(ui.Texts(),
                  c.told.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.told})
            << c.what;
        EXPECT_EQ(Rows("SELECT * FROM SelectLimit"), before) << c.what;
    }
}

}  // namespace
}  // namespace tarvex
