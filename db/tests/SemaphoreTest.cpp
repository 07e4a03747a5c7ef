#include <gtest/gtest.h>

#include <vector>

#include "db/CDbConnection.h"
#include "platform/NamedSemaphore.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/StationDb.h"

namespace tarvex {
namespace {

class ExecutionSemaphore : public test::StationDbTest {};

TEST_F(ExecutionSemaphore, EveryCountTakenElsewhereGives666WithoutRunning) {
    test::HoldingChild child([] {
        static std::vector<NamedSemaphore> held;
        for (int i = 0; i < 5; ++i) {
            auto s = NamedSemaphore::Open("tarvex", 5);
            if (!s || !s->TryAcquire()) {
                return false;
            }
            held.push_back(std::move(*s));
        }
        return true;
    });
    ASSERT_TRUE(child.Ready());

    CDbConnection db;
    ASSERT_EQ(db.Open(dbPath.string(), true), 1);
    const std::string sql = "UPDATE Options SET querytime = 250";
    EXPECT_EQ(db.Execute(sql), 666);
    EXPECT_EQ(messages.Texts(),
              (std::vector<std::string>{"Semaphore timeout.  Could not excecute the following "
                                        "SQL\n\"UPDATE Options SET querytime = 250\""}));
    CDbRecordset rs;
    ASSERT_EQ(db.OpenQuery(rs, "SELECT querytime FROM Options"), 0);
    EXPECT_EQ(FieldText(rs.GetFieldValue(0)), "100");

    // The holder dies without giving its counts back; they come back all the same.
    child.Kill();
    EXPECT_EQ(db.Execute(sql), 0);
    ASSERT_EQ(db.OpenQuery(rs, "SELECT querytime FROM Options"), 0);
    EXPECT_EQ(FieldText(rs.GetFieldValue(0)), "250");
}

TEST_F(ExecutionSemaphore, NoSemaphoreMeansTheStatementIsNotRunAndSaysSo) {
    // The semaphores' folder cannot be made: a plain file stands in its way.
    test::ScopedEnv runtime("XDG_RUNTIME_DIR", dbPath.string());
    CDbConnection db;
    ASSERT_EQ(db.Open(dbPath.string(), true), 1);
    EXPECT_EQ(db.Execute("UPDATE Options SET querytime = 250"), 666);
    ASSERT_EQ(messages.All().size(), 1u);
    EXPECT_EQ(messages.Texts()[0].rfind("CreateSemaphore error: ", 0), 0u);
}

}  // namespace
}  // namespace tarvex
