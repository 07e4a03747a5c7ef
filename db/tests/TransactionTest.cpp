// A change of several statements is stored whole or not at all.
#include "db/DbTransaction.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "testsupport/EngineDb.h"

namespace tarvex {
namespace {

class Transaction : public test::EngineDbTest {
  protected:
    void SetUp() override {
        test::EngineDbTest::SetUp();
        if (!IsSkipped()) {
            ASSERT_EQ(db.Open(database, true), 1);
        }
    }
    long Users() {
        CDbConnection other;
        EXPECT_EQ(other.Open(database, true), 1);
        CDbRecordset rs;
        other.OpenQuery(rs, "SELECT COUNT(*) FROM l");
        return static_cast<long>(rs.GetFieldValue(0).AsInteger());
    }
    int Add(const std::string& name) {
        return db.Execute("INSERT INTO l (name, password, accesslevel) VALUES (\"" + name +
                          "\", \"x\", 1)");
    }
    CDbConnection db;
};

TEST_P(Transaction, AllStatementsOrNone) {
    const long before = Users();
    {
        DbTransaction change(db);
        ASSERT_TRUE(change.Active());
        EXPECT_EQ(Add("ann"), 0);
        EXPECT_EQ(Add("bob"), 0);
        EXPECT_EQ(Users(), before);  // not yet, for anyone else
        EXPECT_EQ(change.Commit(), 0);
    }
    EXPECT_EQ(Users(), before + 2);
    {
        DbTransaction change(db);
        EXPECT_EQ(Add("cid"), 0);
        EXPECT_EQ(Add("ann"), 3022);  // a failure part-way: the change is dropped
    }
    EXPECT_EQ(Users(), before + 2);
    EXPECT_EQ(messages.Texts().front(), "ERROR:  Inserting a duplicate value");
}

TEST_P(Transaction, NestingIsRefusedAndAnotherStationWaitsItsTurn) {
    DbTransaction change(db);
    ASSERT_TRUE(change.Active());
    ASSERT_EQ(db.Execute("UPDATE Options SET querytime = 2"), 0);
    DbTransaction inner(db);
    EXPECT_FALSE(inner.Active());
    EXPECT_NE(inner.Result(), 0);
    // Another station's statement, and another change, get no turn while this one
    // lasts (here with a short wait, to fail fast).
    CDbConnection::SetLockTimeout(std::chrono::milliseconds(100));
    CDbConnection other;
    ASSERT_EQ(other.Open(database, true), 1);
    EXPECT_EQ(other.Execute("UPDATE Options SET querytime = 1"), 3261);
    DbTransaction second(other);
    EXPECT_EQ(second.Result(), 3261);
    EXPECT_EQ(change.Commit(), 0);
    EXPECT_EQ(other.Execute("UPDATE Options SET querytime = 1"), 0);
    CDbConnection::SetLockTimeout(CDbConnection::kDefaultLockTimeout);
}

TEST_P(Transaction, AChangeTheEngineRolledBackIsNotTakenForStored) {
    if (GetParam() != test::Engine::File) {
        GTEST_SKIP() << "the file's engine only";
    }
    const long before = Users();
    DbTransaction change(db);
    EXPECT_EQ(Add("dee"), 0);
    // As a full disk or an I/O error would have it.
    sqlite3_exec(db.SqliteHandle(), "ROLLBACK", nullptr, nullptr, nullptr);
    EXPECT_NE(change.Commit(), 0);
    EXPECT_EQ(Users(), before);
}

INSTANTIATE_TEST_SUITE_P(Engines, Transaction,
                         ::testing::Values(test::Engine::File, test::Engine::Server),
                         test::EngineName);

}  // namespace
}  // namespace tarvex
