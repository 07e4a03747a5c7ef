/*
 * Turns a results-list row into ten trimmed columns and back into row text; the double tabs
 * FormatRow writes read back as single separators because parsing skips every tab and space after
 * a tab.
 */
#include "results/ResultRow.h"

#include "platform/TextUtil.h"

namespace tarvex {

ResultColumns ParseRow(const std::string& row) {
    ResultColumns columns;
    std::string rest = row;
    for (auto& column : columns.text) {
        if (rest.empty()) {
            break;
        }
        const auto tab = rest.find('\t');
        if (tab == std::string::npos) {
            column = Trim(rest);  // the tail without a further tab is the next column
            rest.clear();
            break;
        }
        column = Trim(rest.substr(0, tab));
        rest = rest.substr(tab + 1);
        // Empty middle columns are dropped as well: "1\t\tFL" parses to "1" then "FL", so the
        // later columns move left.
        const auto next = rest.find_first_not_of(" \t");
        rest = next == std::string::npos ? std::string() : rest.substr(next);
    }
    return columns;
}

std::string FormatRow(const ResultColumns& c) {
    const auto& t = c.text;
    return t[0] + "\t" + t[1] + "\t" + t[2] + "\t" + t[3] + "\t" + t[4] + "\t" + t[5] + "\t" +
           t[6] + "\t\t" + t[7] + "\t\t" + t[8] + "\t\t" + t[9];
}

std::string FormatFreshRow(const ResultColumns& c) {
    const auto& t = c.text;
    return t[0] + "\t" + t[1] + "\t" + t[2] + "\t" + t[3] + "\t" + t[4] + "\t" + t[5];
}

}  // namespace tarvex
