// The operator's guide has a section under the title of every dialog the
// program can open.
#include <gtest/gtest.h>

#include <memory>

#include "EveryDialog.h"
#include "results/ResultLogs.h"
#include "testsupport/FileText.h"
#include "testsupport/ScriptedUi.h"

namespace tarvex {
namespace {

TEST(Guide, HasASectionForEveryDialog) {
    test::ScriptedUi ui;
    test::NoApp app;
    const auto dialogs = test::EveryDialog(ui, app);
    std::vector<std::string> titles;
    for (const auto& dialog : dialogs) {
        titles.push_back(dialog->Kind());
    }
    titles.push_back("Change Field Label");  // asked through the operator interface
    const auto guide = test::FileText(TARVEX_GUIDE);
    ASSERT_FALSE(guide.empty());
    for (const auto& title : titles) {
        EXPECT_NE(guide.find("<h3>" + title + "</h3>"), std::string::npos) << title;
    }
}

// The published tables of the customers' logs are the ones the writers use.
TEST(Guide, PublishesTheLogTablesTheWritersUse) {
    const auto guide = test::FileText(TARVEX_GUIDE);
    const auto inOrder = [&](const std::string& heading, const std::vector<std::string>& cells) {
        auto at = guide.find("<h3>" + heading + "</h3>");
        ASSERT_NE(at, std::string::npos) << heading;
        for (size_t i = 0; i < cells.size(); ++i) {
            at = guide.find("<tr><td>" + std::to_string(i + 1) + "</td>", at);
            ASSERT_NE(at, std::string::npos) << heading << " " << i + 1;
            const auto end = guide.find("</tr>", at);
            EXPECT_NE(guide.substr(at, end - at).find(cells[i]), std::string::npos)
                << heading << " field " << i + 1 << ": " << cells[i];
        }
    };
    std::vector<std::string> meter;
    for (const char* name : MeterLogFields()) {
        meter.push_back(*name ? name : "(empty)");
    }
    inOrder("meter.log", meter);
    for (const auto& [heading, fields] : {std::pair{"razariz.log", &RazarizFields()},
                                          std::pair{"vevudozu.log", &VevudozuFields()}}) {
        std::vector<std::string> cells;
        for (const auto& f : *fields) {
            cells.push_back(f.content);
        }
        inOrder(heading, cells);
    }
}

}  // namespace
}  // namespace tarvex
