/*
 * Turns a finished RunOutcome into a report. RunReportText lays the parsed result rows out as a
 * fixed-width table, then adds the averages, the FL and PF balances, X bar and sigma per load, the
 * verdict, whether the meter was stored, and the logs written and not written. RunReportJson puts
 * the same figures into one indented JSON document. Both split each stored row string with
 * ParseRow. Both label outcome.statistics by index through kLoads, so entry 0 is reported as FL,
 * entry 1 as LL and entry 2 as PF.
 */
#include "app/run/RunReport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>

#include "platform/qt/QtText.h"
#include "results/ResultRow.h"

namespace tarvex {
namespace {

// Labels for the three entries of outcome.statistics, matched by index in both reports and used as
// the keys of the JSON "statistics" object.
const char* const kLoads[3] = {"FL", "LL", "PF"};

}  // namespace

std::string RunReportText(const RunOutcome& outcome) {
    std::string text;
    // One formatted line at a time; snprintf cuts a line longer than 511 characters instead of
    // writing past the buffer.
    char line[512];
    // The header uses the same format string as each row, so the titles sit over their columns.
    // The widths are minimums, so a longer value pushes the rest of its line to the right.
    std::snprintf(line, sizeof line, "%-4s %-7s %-6s %-15s %-5s %-5s %-9s %-9s %-9s %s\n", "No.",
                  "Type", "Energy", "Element", "Load", "Revs", "AsFound", "Previous", "AsLeft",
                  "P-F");
    text += line;
    for (const auto& row : outcome.rows) {
        // The ten parsed columns are read by position, in the header's order from No. to P-F.
        const auto c = ParseRow(row).text;
        std::snprintf(line, sizeof line, "%-4s %-7s %-6s %-15s %-5s %-5s %-9s %-9s %-9s %s\n",
                      c[0].c_str(), c[1].c_str(), c[2].c_str(), c[3].c_str(), c[4].c_str(),
                      c[5].c_str(), c[6].c_str(), c[7].c_str(), c[8].c_str(), c[9].c_str());
        text += line;
    }
    text += "Weighted Avgs: " + outcome.weightedAverage + "\n";
    text += "FL Balance: " + outcome.flBalance + "\n";
    text += "PF Balance: " + outcome.pfBalance + "\n";
    // Gives one line per load, for example "FL X Bar: <s[0]>  Sigma: <s[1]>", with s[0] as the
    // mean and s[1] as the sigma text.
    for (int i = 0; i < 3; ++i) {
        const auto& s = outcome.statistics[static_cast<size_t>(i)];
        text += std::string(kLoads[i]) + " X Bar: " + s[0] + "  Sigma: " + s[1] + "\n";
    }
    text += "Verdict: " + outcome.verdict + "\n";
    text += std::string("Stored: ") + (outcome.stored ? "yes" : "no") + "\n";
    for (const auto& log : outcome.logs) {
        text += "Log: " + log + "\n";
    }
    // Logs that could not be written are listed after the ones that were, each under its own
    // prefix.
    for (const auto& log : outcome.failedLogs) {
        text += "Log not written: " + log + "\n";
    }
    return text;
}

// Each JSON row keeps eight of the columns: AsFound and Previous are left out, and the AsLeft
// column is published as "result".
std::string RunReportJson(const RunOutcome& outcome) {
    QJsonArray rows;
    for (const auto& row : outcome.rows) {
        const auto c = ParseRow(row);
        using C = ResultColumns;
        rows.append(QJsonObject{
            {"no", std::atoi(c[C::kNo].c_str())},
            {"type", Q(c[C::kType])},
            {"energy", Q(c[C::kEnergy])},
            {"element", Q(c[C::kElement])},
            {"load", Q(c[C::kLoad])},
            {"revs", Q(c[C::kRevs])},
            {"result", Q(c[C::kAsLeft])},
            {"verdict", Q(c[C::kPassFail])},
        });
    }
    QJsonObject statistics;
    for (int i = 0; i < 3; ++i) {
        const auto& s = outcome.statistics[static_cast<size_t>(i)];
        // Yields for example "FL": {"xBar": "...", "sigma": "..."}, keyed by the same labels as
        // the text report.
        statistics[kLoads[i]] = QJsonObject{{"xBar", Q(s[0])}, {"sigma", Q(s[1])}};
    }
    QJsonArray logs, failedLogs;
    for (const auto& log : outcome.logs) {
        logs.append(Q(log));
    }
    for (const auto& log : outcome.failedLogs) {
        failedLogs.append(Q(log));
    }
    const QJsonObject document{
        {"rows", rows},
        {"averages", QJsonObject{{"weighted", Q(outcome.weightedAverage)},
                                 {"flBalance", Q(outcome.flBalance)},
                                 {"pfBalance", Q(outcome.pfBalance)},
                                 {"statistics", statistics}}},
        {"verdict", Q(outcome.verdict)},
        {"stored", outcome.stored},
        {"logs", logs},
        {"failedLogs", failedLogs},
    };
    // toJson gives UTF-8 bytes, which are returned unchanged as a std::string.
    return QJsonDocument(document).toJson(QJsonDocument::Indented).toStdString();
}

}  // namespace tarvex
