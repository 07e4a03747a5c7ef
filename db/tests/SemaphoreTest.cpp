#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include <vector>

#include "db/ApplicationDatabase.h"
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
    ASSERT_EQ(messages.All().size(), 2u);
    EXPECT_EQ(messages.Texts()[0], "CreateSemaphore error: 20");  // not a directory
    EXPECT_EQ(messages.Texts()[1].rfind("Cannot make ", 0), 0u) << messages.Texts()[1];
}

// After the first statement of a process, statements write nothing to the
// semaphore's folder: no file is made, changed or replaced.
TEST_F(ExecutionSemaphore, StatementsLeaveTheSemaphoresFilesAsTheyAre) {
    CDbConnection db;
    ASSERT_EQ(db.Open(dbPath.string(), true), 1);
    ASSERT_EQ(db.Execute("UPDATE Options SET querytime = 250"), 0);
    const auto look = [] {
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(NamedSemaphore::Folder())) {
            struct stat info {};
            ::stat(entry.path().c_str(), &info);
            files.push_back(entry.path().filename().string() + " " + std::to_string(info.st_ino) +
                            " " + std::to_string(info.st_size) + " " +
                            std::to_string(info.st_mtim.tv_sec) + "." +
                            std::to_string(info.st_mtim.tv_nsec));
        }
        std::sort(files.begin(), files.end());
        return files;
    };
    const auto before = look();
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(db.Execute("UPDATE Options SET querytime = " + std::to_string(200 + i)), 0);
    }
    EXPECT_EQ(look(), before);
}

// A slot of the semaphore is held while its lock cannot be had.
bool SlotHeld(int slot) {
    const auto file = NamedSemaphore::Folder() / ("tarvex." + std::to_string(slot));
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return held;
}

TEST_F(ExecutionSemaphore, EachRunnerCreatesItWithItsOwnCounts) {
    const std::pair<bool, int> runners[] = {{false, 5}, {true, 500}};
    for (const auto& [application, counts] : runners) {
        // Another program holds the database, so the statement waits holding its count.
        // The child is made first: SQLite's locks must not cross a fork.
        int go[2];
        ASSERT_EQ(pipe(go), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            char byte = 0;
            if (read(go[0], &byte, 1) != 1) {
                _exit(2);
            }
            const std::string sql = "UPDATE Options SET querytime = 300";
            int result;
            if (application) {
                ApplicationDatabase app;
                app.Open(dbPath.string(), true);
                result = app.Execute(sql);
            } else {
                CDbConnection db;
                db.Open(dbPath.string(), true);
                result = db.Execute(sql);
            }
            _exit(result == 0 ? 0 : 1);
        }
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(dbPath.c_str(), &other), SQLITE_OK);
        // Writing, not yet committing: the child opens and reads, its statement waits.
        ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        ASSERT_EQ(write(go[1], "x", 1), 1);
        close(go[0]);
        close(go[1]);
        // Until the child's statement waits holding its count (or the child ended,
        // which the test then reports instead of waiting for ever).
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        bool held = false;
        // Any slot: a look takes a free slot's lock for a moment, so the child may
        // have found slot 0 taken just then and gone on to the next.
        const auto anyHeld = [] {
            for (int slot = 0; slot < 10; ++slot) {
                if (SlotHeld(slot)) {
                    return true;
                }
            }
            return false;
        };
        while (!(held = anyHeld()) && std::chrono::steady_clock::now() < deadline &&
               waitpid(child, nullptr, WNOHANG) == 0) {
            std::this_thread::yield();
        }
        ASSERT_TRUE(held) << "the child's statement never waited holding a count";
        auto semaphore = NamedSemaphore::Open("tarvex", 1);
        ASSERT_TRUE(semaphore.has_value());
        EXPECT_EQ(semaphore->Counts(), counts) << (application ? "application" : "connection");
        semaphore.reset();
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
}

}  // namespace
}  // namespace tarvex
