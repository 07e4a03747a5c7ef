/*
 * Checks NamedSemaphore, a counting semaphore that processes share by name. The first opener fixes
 * the number of counts. Counts are taken without waiting and come back on Release or when their
 * holder dies. The semaphore's folder comes from XDG_RUNTIME_DIR, else from TMPDIR as
 * tarvex-<uid>. There it must be a private folder of this user, and no file in it is followed
 * through a link. The fixtures point these variables at temporary folders.
 */
#include "platform/NamedSemaphore.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <optional>

#include <vector>

#include "testsupport/ChildProcess.h"
#include "testsupport/ScopedEnv.h"
#include "testsupport/TempDir.h"

namespace tarvex {
namespace {

class NamedSemaphoreTest : public ::testing::Test {
  protected:
    test::TempDir runtime;
    test::ScopedEnv xdg{"XDG_RUNTIME_DIR", runtime.Path().string()};
};

TEST_F(NamedSemaphoreTest, WhoeverOpensItFirstFixesTheCounts) {
    {
        auto first = NamedSemaphore::Open("tarvex", 5);
        ASSERT_TRUE(first);
        auto second = NamedSemaphore::Open("tarvex", 500);
        ASSERT_TRUE(second);
        EXPECT_EQ(first->Counts(), 5);
        // The second opener's 500 is ignored.
        EXPECT_EQ(second->Counts(), 5);
    }
    // Nobody has it open any more: the next opener creates it anew.
    auto third = NamedSemaphore::Open("tarvex", 500);
    ASSERT_TRUE(third);
    EXPECT_EQ(third->Counts(), 500);
}

TEST_F(NamedSemaphoreTest, CountsAreTakenWithoutWaitingAndGivenBack) {
    std::vector<NamedSemaphore> holders;
    for (int i = 0; i < 3; ++i) {
        holders.push_back(*NamedSemaphore::Open("tarvex", 3));
        EXPECT_TRUE(holders.back().TryAcquire());
    }
    auto late = NamedSemaphore::Open("tarvex", 3);
    ASSERT_TRUE(late);
    // All three counts are held, so a fourth take fails at once instead of blocking.
    EXPECT_FALSE(late->TryAcquire());
    EXPECT_TRUE(holders[1].Release());
    // A second Release by the same holder fails: a holder gives back only the count it took.
    EXPECT_FALSE(holders[1].Release());
    EXPECT_TRUE(late->TryAcquire());
}

TEST_F(NamedSemaphoreTest, AKilledHolderGivesItsCountsBack) {
    test::HoldingChild child([] {
        // Static, so the taken counts outlive the lambda and stay held in the child.
        static std::vector<NamedSemaphore> held;  // kept until the process dies
        for (int i = 0; i < 2; ++i) {
            auto s = NamedSemaphore::Open("tarvex", 2);
            if (!s || !s->TryAcquire()) {
                return false;
            }
            held.push_back(std::move(*s));
        }
        return true;
    });
    ASSERT_TRUE(child.Ready());
    auto mine = NamedSemaphore::Open("tarvex", 500);
    ASSERT_TRUE(mine);
    // The total comes from the child's open with 2, not from this 500.
    EXPECT_EQ(mine->Counts(), 2);
    EXPECT_FALSE(mine->TryAcquire());
    child.Kill();
    // The killed child's two counts came back without being released.
    EXPECT_TRUE(mine->TryAcquire());
}

// Without XDG_RUNTIME_DIR the folder is made in the shared temporary folder, where
// another user may have been first.
class SharedTemporaryFolder : public ::testing::Test {
  protected:
    // With XDG_RUNTIME_DIR gone, the folder is $TMPDIR/tarvex-<uid>, and the fixture points TMPDIR
    // at its own temporary folder.
    SharedTemporaryFolder() { ::unsetenv("XDG_RUNTIME_DIR"); }
    ~SharedTemporaryFolder() override {
        if (saved_) {
            ::setenv("XDG_RUNTIME_DIR", saved_->c_str(), 1);
        }
    }
    std::filesystem::path Folder() const {
        return tmp.Path() / ("tarvex-" + std::to_string(::getuid()));
    }

    test::TempDir tmp;
    test::ScopedEnv tmpdir{"TMPDIR", tmp.Path().string()};

  private:
    // Member initialisers run before the constructor body's unsetenv, so this keeps the caller's
    // value for the destructor to restore.
    std::optional<std::string> saved_ = [] {
        const char* value = std::getenv("XDG_RUNTIME_DIR");
        return value ? std::optional<std::string>(value) : std::nullopt;
    }();
};

TEST_F(SharedTemporaryFolder, AFolderOfOurOwnIsMadePrivate) {
    ASSERT_EQ(NamedSemaphore::Folder(), Folder());
    auto semaphore = NamedSemaphore::Open("tarvex", 5);
    ASSERT_TRUE(semaphore);
    struct stat st {};
    ASSERT_EQ(::lstat(Folder().c_str(), &st), 0);
    // Only the owner may read, write or enter it: 0700, with no set-id or sticky bits.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
}

TEST_F(SharedTemporaryFolder, AFolderPlantedByAnotherIsRefused) {
    const auto elsewhere = tmp.Path() / "elsewhere";
    std::filesystem::create_directory(elsewhere);
    using Plant = std::function<void()>;
    const std::pair<const char*, Plant> plants[] = {
        {"open to all", [&] { ::mkdir(Folder().c_str(), 0777), ::chmod(Folder().c_str(), 0777); }},
        {"a link", [&] { std::filesystem::create_directory_symlink(elsewhere, Folder()); }},
        {"another owner",
         [&] {
             ::mkdir(Folder().c_str(), 0700);
             // As root, the folder is handed to uid 65534; otherwise, group access makes it no
             // longer this user's alone.
             if (::getuid() == 0) {
                 [[maybe_unused]] int r = ::chown(Folder().c_str(), 65534, 65534);
             } else {
                 ::chmod(Folder().c_str(), 0750);  // not ours alone either
             }
         }},
    };
    for (const auto& [what, plant] : plants) {
        // Each plant starts from no folder at all.
        std::filesystem::remove_all(Folder());
        plant();
        EXPECT_FALSE(NamedSemaphore::Open("tarvex", 5)) << what;
        EXPECT_NE(NamedSemaphore::LastFailure().find("is not a private folder of this user"),
                  std::string::npos)
            << what << ": " << NamedSemaphore::LastFailure();
        // Nothing was created through the link inside elsewhere.
        EXPECT_TRUE(std::filesystem::is_empty(elsewhere)) << what;
    }
}

TEST_F(SharedTemporaryFolder, NothingInTheFolderIsFollowedThroughALink) {
    ::mkdir(Folder().c_str(), 0700);
    const auto victim = tmp.Path() / "victim";
    { std::ofstream(victim) << "keep me"; }
    std::filesystem::create_symlink(victim, Folder() / "tarvex.sem");
    // Opening fails rather than following the link, and the victim's text stays unchanged.
    EXPECT_FALSE(NamedSemaphore::Open("tarvex", 5));
    std::ifstream in(victim);
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "keep me");
}

// A creator killed between making the count file and writing its counts: a
// process waiting to open it meanwhile must not see 0 counts.
TEST_F(NamedSemaphoreTest, AHalfMadeCountFileIsMadeAnew) {
    const auto sem = NamedSemaphore::Folder() / "tarvex.sem";
    std::filesystem::create_directory(NamedSemaphore::Folder());
    ::chmod(NamedSemaphore::Folder().c_str(), 0700);
    test::HoldingChild creator([&] {
        // The creator holds the count file's lock and leaves the file empty, as a creator would if
        // it died before writing its counts.
        const int fd = ::open(sem.c_str(), O_RDWR | O_CREAT, 0600);
        return fd >= 0 && ::flock(fd, LOCK_EX) == 0 && ::ftruncate(fd, 0) == 0;
    });
    ASSERT_TRUE(creator.Ready());
    const pid_t opener = fork();
    ASSERT_GE(opener, 0);
    if (opener == 0) {
        const auto semaphore = NamedSemaphore::Open("tarvex", 5);
        // The exit status carries the opener's count total, or 0 when opening failed.
        _exit(semaphore ? semaphore->Counts() : 0);
    }
    // Once the opener waits for the creator's lock on that file, the creator dies.
    struct stat st {};
    ASSERT_EQ(::stat(sem.c_str(), &st), 0);
    // /proc/locks names the file as major:minor:inode, and a lock request that is waiting shows
    // "->".
    const std::string inode = ":" + std::to_string(st.st_ino) + " ";
    // Spins until the opener's flock on this file is listed as waiting, so the kill happens while
    // it is blocked.
    for (bool waiting = false; !waiting;) {
        std::ifstream locks("/proc/locks");
        for (std::string line; std::getline(locks, line);) {
            waiting = waiting || (line.find("->") != std::string::npos &&
                                  line.find(inode) != std::string::npos);
        }
    }
    // Killing the creator drops its lock; the opener then finds an empty file and has to write its
    // own 5 counts.
    creator.Kill();
    int status = 0;
    waitpid(opener, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 5);
}

}  // namespace
}  // namespace tarvex
