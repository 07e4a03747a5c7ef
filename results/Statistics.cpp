/*
 * Computes a test's summary figures from the database and the results list: a weighted average of
 * All Element rows by the form's FL, LL and PF weights, the balance between three element results,
 * the mean and standard deviation of a load's statistics rows, and twenty averages from the
 * scratch measurement table. The mean and deviation share one reader, Measures, which applies the
 * Options min and max limits. The averages send forty sum and count queries as one batch and place
 * them in RMeasurements order.
 */
#include "results/Statistics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "db/CDbConnection.h"
#include "db/SqlText.h"
#include "platform/TextUtil.h"
#include "results/ResultRow.h"

namespace tarvex {
namespace {

// The first n measures of a load's statistics rows, in the order they are taken;
// nothing when fewer than Options.min are there.
std::optional<std::vector<double>> Measures(CDbConnection& db, const std::string& load) {
    // The same quoted text filters both the count query and the measure query, so both see the
    // same rows.
    const std::string quoted = "\"" + SqlText(load) + "\"";
    CDbRecordset rs;
    long count = 0, lowest = 0, highest = 0;
    if (db.OpenQuery(rs, "SELECT COUNT(*) FROM temp WHERE load = " + quoted) == 0 && !rs.IsEOF()) {
        count = static_cast<long>(rs.GetFieldValue(0).AsInteger());
    }
    if (db.OpenQuery(rs, "SELECT min FROM Options") == 0 && !rs.IsEOF()) {
        lowest = static_cast<long>(rs.GetFieldValue(0).AsInteger());
    }
    if (db.OpenQuery(rs, "SELECT max FROM Options") == 0 && !rs.IsEOF()) {
        highest = static_cast<long>(rs.GetFieldValue(0).AsInteger());
    }
    // When the Options queries find nothing, lowest and highest stay 0: this check passes and n
    // comes out 0, so the result is an empty vector rather than nothing.
    if (count < lowest) {
        return std::nullopt;
    }
    // Gives at most Options.max values: with 40 rows and a max of 25, n is 25.
    const long n = highest < count ? highest : count;
    std::vector<double> values;
    if (n <= 0 || db.OpenQuery(rs, "SELECT measure, weight FROM temp WHERE load = " + quoted +
                                       " ORDER BY tempdate, temptime DESC") != 0) {
        return values;
    }
    // Only the measure column is kept, and reading stops after n rows or at the end of the set.
    for (; !rs.IsEOF() && static_cast<long>(values.size()) < n; rs.MoveNext()) {
        values.push_back(rs.GetFieldValue(0).AsDouble());
    }
    return values;
}

}  // namespace

std::optional<std::string> WeightedAverage(CDbConnection& db, int formId,
                                           const std::vector<std::string>& rows, bool asFound) {
    CDbRecordset rs;
    if (db.OpenQuery(rs,
                     "SELECT flWeight, llWeight, pfWeight FROM SelectLimit, testh WHERE "
                     "SelectLimit.LimitDescription = testh.selectlimits AND testh.formid = " +
                         std::to_string(formId)) != 0 ||
        rs.IsEOF()) {
        return std::nullopt;
    }
    const long weights[3] = {static_cast<long>(rs.GetFieldValue(0).AsInteger()),
                             static_cast<long>(rs.GetFieldValue(1).AsInteger()),
                             static_cast<long>(rs.GetFieldValue(2).AsInteger())};
    double sum = 0;
    long total = 0;
    for (const auto& text : rows) {
        const auto row = ParseRow(text);
        // A row counts only when its As Left column holds text, even when the As Found figures are
        // being averaged.
        if (row[ResultColumns::kElement] != "All Element" ||
            Trim(row[ResultColumns::kAsLeft]).empty()) {
            continue;
        }
        const double x =
            std::atof(row[asFound ? ResultColumns::kAsFound : ResultColumns::kAsLeft].c_str());
        const auto& load = row[ResultColumns::kLoad];
        // Rows with any other load are skipped. For weights FL 4, LL 1, PF 1 and results 100.2,
        // 99.8, 100.0, the sum is 600.6 over a total of 6, giving "100.10".
        const int which = load == "FL" ? 0 : load == "LL" ? 1 : load == "PF" ? 2 : -1;
        if (which >= 0) {
            sum += static_cast<double>(weights[which]) * x;
            total += weights[which];
        }
    }
    if (total == 0) {
        return std::nullopt;
    }
    return FormatNumber("%3.2lf", sum / static_cast<double>(total));
}

std::optional<std::string> ElementBalance(const std::array<double, 3>& v) {
    // A result of exactly 0 counts as not measured.
    const int zeros = (v[0] == 0) + (v[1] == 0) + (v[2] == 0);
    if (zeros >= 2) {
        return std::nullopt;
    }
    // Each difference that involves an unmeasured element is set to 0. For {100.2, 0, 99.5}, only
    // left minus right remains, so the balance is 0.7 and prints as "0.700000".
    double leftCenter = v[0] - v[1], centerRight = v[1] - v[2], leftRight = v[0] - v[2];
    if (v[0] == 0) {
        leftCenter = leftRight = 0;
    }
    if (v[1] == 0) {
        leftCenter = centerRight = 0;
    }
    if (v[2] == 0) {
        centerRight = leftRight = 0;
    }
    const double balance =
        std::max({std::fabs(leftCenter), std::fabs(centerRight), std::fabs(leftRight)});
    return balance == 0 ? std::string("0") : FormatNumber("%lf", balance);
}

std::string ComputeXBar(CDbConnection& db, const std::string& load) {
    const auto values = Measures(db, load);
    if (!values || values->empty()) {
        return "0";
    }
    double s1 = 0;
    for (const double x : *values) {
        s1 += x;
    }
    return s1 == 0 ? "0" : FormatNumber("%3.3lf", s1 / static_cast<double>(values->size()));
}

std::string ComputeSigma(CDbConnection& db, const std::string& load) {
    const auto values = Measures(db, load);
    // A deviation needs two values at least.
    if (!values || values->size() < 2) {
        return "0";
    }
    double s1 = 0, s2 = 0;
    for (const double x : *values) {
        s1 += x;
        s2 += x * x;
    }
    const auto n = static_cast<double>(values->size());
    // Rounding can make a spread of equal values come out a hair below 0.
    const double radicand = std::max(0.0, (n * s2 - s1 * s1) / (n * (n - 1)));
    return FormatNumber("%3.3lf", std::sqrt(radicand));
}

std::array<double, 20> ComputeMeasurementAverages(CDbConnection& db) {
    struct Case {
        const char* element;
        const char* load;
        bool demand;
    };
    // The column order of RMeasurements; the queries run FL, LL, PF for all
    // elements, and RMeasurements lists FL, PF, LL.
    static const Case kCases[10] = {
        {"All Element", "FL", false},    {"All Element", "PF", false},
        {"All Element", "LL", false},    {"Left Element", "FL", false},
        {"Left Element", "PF", false},   {"Center Element", "FL", false},
        {"Center Element", "PF", false}, {"Right Element", "FL", false},
        {"Right Element", "PF", false},  {"All Element", "FL", true},
    };
    // Each case's sum query and count query, in the order they have always run;
    // they go to the database together.
    std::vector<std::string> queries;
    // Forty queries: for As Found and then As Left, each of the ten cases adds its SUM and then
    // its COUNT, so case i of half h sits at (h·10 + i)·2 and its count directly after.
    for (int half = 0; half < 2; ++half) {
        const char* column = half == 0 ? "asfound" : "asleft";
        for (const Case& c : kCases) {
            const std::string where = std::string(" FROM tmeasure WHERE element = \"") + c.element +
                                      "\" AND load = \"" + c.load + "\" AND type " +
                                      (c.demand ? "=" : "<>") + " \"Dmnd\"";
            queries.push_back(std::string("SELECT SUM(") + column + ")" + where);
            queries.push_back(std::string("SELECT COUNT(") + column + ")" + where);
        }
    }
    std::vector<CDbRecordset> answers(queries.size());
    // Any query whose result code is not 0 counts as 0 for its sum or count below.
    const auto results = db.OpenQueries(answers, queries);
    std::array<double, 20> averages{};
    for (int half = 0; half < 2; ++half) {
        for (int i = 0; i < 10; ++i) {
            const size_t sum = static_cast<size_t>((half * 10 + i) * 2), count = sum + 1;
            const double total = results[sum] == 0 ? answers[sum].GetFieldValue(0).AsDouble() : 0.0;
            const long long counted =
                results[count] == 0 ? answers[count].GetFieldValue(0).AsInteger() : 0;
            // RMeasurements takes the nine As Found, the nine As Left, then the two
            // demand averages.
            const int position = i < 9 ? half * 9 + i : 18 + half;
            // A zero count or a zero sum gives 0, which also keeps a count of 0 out of the
            // division.
            averages[static_cast<size_t>(position)] =
                counted == 0 || total == 0 ? 0 : total / static_cast<double>(counted);
        }
    }
    return averages;
}

}  // namespace tarvex
