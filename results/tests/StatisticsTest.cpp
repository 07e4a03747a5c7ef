// The figures drawn from the results: weighted averages, element balances, and the
// running mean and deviation of the statistics rows.
#include "results/Statistics.h"

#include <gtest/gtest.h>

#include "testsupport/StationDb.h"

namespace tarvex {
namespace {

class Statistics : public test::StationDbTest {
  protected:
    Statistics() { EXPECT_EQ(db.Open(dbPath.string(), true), 1); }
    void Sql(const std::string& sql) { ASSERT_EQ(db.Execute(sql), 0) << sql; }
    // A statistics row of `load`, dated so that the rows come in the order made.
    void AddMeasure(const std::string& load, double measure, int second) {
        char time[16];
        std::snprintf(time, sizeof time, "08:00:%02d", second);
        Sql("INSERT INTO temp (load, tempdate, temptime, measure) VALUES (\"" + load +
            "\", \"12/05/2026\", \"" + time + "\", " + std::to_string(measure) + ")");
    }
    CDbConnection db;
};

TEST_F(Statistics, TheWeightedAverageTakesAllElementRowsWithAResult) {
    Sql("UPDATE SelectLimit SET flWeight = 3, llWeight = 1, pfWeight = 1");
    const std::vector<std::string> rows = {
        "1\tDisk\tWH\tAll Element\tFL\t10\t100.100\t\tNA\t\t100.200\t\tPASS",
        "2\tDisk\tWH\tAll Element\tLL\t2\t99.800\t\tNA\t\t99.800\t\tPASS",
        "3\tDisk\tWH\tAll Element\tPF\t5\t100.000\t\tNA\t\t100.000\t\tPASS",
        "4\tDisk\tWH\tLeft Element\tFL\t5\t90.000\t\tNA\t\t90.000\t\tFAIL",  // never counts
        "5\tDisk\tWH\tAll Element\tFL\t5",                                   // no result yet
    };
    EXPECT_EQ(WeightedAverage(db, 76, rows, false), "100.08");  // (300.6 + 99.8 + 100) / 5
    EXPECT_EQ(WeightedAverage(db, 76, rows, true), "100.02");   // As Found: FL 100.1
    Sql("UPDATE SelectLimit SET flWeight = 0, llWeight = 0, pfWeight = 0");
    EXPECT_EQ(WeightedAverage(db, 76, rows, false), std::nullopt);   // the text stays
    EXPECT_EQ(WeightedAverage(db, 999, rows, false), std::nullopt);  // no limit set
}

TEST_F(Statistics, TheBalanceComparesTheElementsMeasured) {
    const std::pair<std::array<double, 3>, std::optional<std::string>> cases[] = {
        {{100.10, 0, 99.95}, "0.150000"},  // only left - right counts
        {{100.10, 99.90, 100.00}, "0.200000"},
        {{100.0, 100.0, 100.0}, "0"},
        {{100.10, 0, 0}, std::nullopt},  // one element alone: untouched
        {{0, 0, 0}, std::nullopt},
    };
    for (const auto& [values, balance] : cases) {
        EXPECT_EQ(ElementBalance(values), balance) << values[0] << " " << values[1];
    }
}

TEST_F(Statistics, XBarAndSigmaUseTheRowsTheOptionsAllow) {
    Sql("UPDATE Options SET min = 3, max = 5");
    AddMeasure("FL", 100.0, 1);
    AddMeasure("FL", 100.2, 2);
    EXPECT_EQ(ComputeXBar(db, "FL"), "0");  // fewer than min
    EXPECT_EQ(ComputeSigma(db, "FL"), "0");
    for (int i = 3; i <= 8; ++i) {
        AddMeasure("FL", 100.0 + i, i);
    }
    // Eight rows, five used: the latest times first (108, 107, 106, 105, 104).
    EXPECT_EQ(ComputeXBar(db, "FL"), "106.000");
    EXPECT_EQ(ComputeSigma(db, "FL"), "1.581");
    // One row: no deviation; and a maximum of 0 uses none.
    Sql("UPDATE Options SET min = 1");
    AddMeasure("PF", 99.5, 1);
    EXPECT_EQ(ComputeXBar(db, "PF"), "99.500");
    EXPECT_EQ(ComputeSigma(db, "PF"), "0");
    Sql("UPDATE Options SET max = 0");
    EXPECT_EQ(ComputeXBar(db, "FL"), "0");
    EXPECT_EQ(ComputeSigma(db, "FL"), "0");
    // Equal values never give a root of a negative number.
    Sql("UPDATE Options SET max = 10");
    Sql("DELETE * FROM temp");
    for (int i = 1; i <= 3; ++i) {
        AddMeasure("LL", 99.9, i);
    }
    EXPECT_EQ(ComputeSigma(db, "LL"), "0.000");
}

}  // namespace
}  // namespace tarvex
