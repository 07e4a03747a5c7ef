/*
 * Exercises Profile, a settings file of named sections and entries, against real files in
 * temporary folders. The tests cover where the default file lives, defaults for missing files and
 * entries, reads after writes, refused values and refused file contents, and two processes writing
 * at once.
 */
#include "platform/Profile.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "testsupport/FileText.h"
#include "testsupport/ScopedEnv.h"
#include "testsupport/TempDir.h"

namespace tarvex {
namespace {

// The inner scope ends the XDG_CONFIG_HOME setting before the second check, so both branches are
// seen with the same HOME.
TEST(Profile, DefaultPathFollowsXdgConfigHomeThenHome) {
    test::ScopedEnv home("HOME", "/home/op");
    {
        test::ScopedEnv xdg("XDG_CONFIG_HOME", "/tmp/xdg");
        EXPECT_EQ(Profile::DefaultPath(), "/tmp/xdg/Tarvex/Tarvex.ini");
    }
    // An empty XDG_CONFIG_HOME counts as unset: the path falls back to HOME plus .config.
    test::ScopedEnv emptyXdg("XDG_CONFIG_HOME", "");
    EXPECT_EQ(Profile::DefaultPath(), "/home/op/.config/Tarvex/Tarvex.ini");
}

TEST(Profile, MissingFileAndEntriesGiveDefaults) {
    test::TempDir dir;
    // Neither the folder nor the file exists, so each read returns the default it was given.
    const Profile profile(dir / "none" / "Tarvex.ini");
    EXPECT_EQ(profile.GetProfileInt("Settings", "FormID", 76), 76);
    EXPECT_EQ(profile.GetProfileString("Settings", "DBPath", "x"), "x");
}

TEST(Profile, WritesCreateTheFolderAndReadBack) {
    test::TempDir dir;
    Profile profile(dir / "Tarvex" / "Tarvex.ini");
    ASSERT_TRUE(profile.WriteProfileString("Settings", "DBPath", "/srv/station/qen1.mdb"));
    ASSERT_TRUE(profile.WriteProfileInt("Settings", "MachineState", -27));
    EXPECT_EQ(profile.GetProfileString("Settings", "DBPath"), "/srv/station/qen1.mdb");
    EXPECT_EQ(profile.GetProfileInt("Settings", "MachineState", 0), -27);
    // A second Profile on the same path, asked with lower-case names, still finds the value: it
    // was written to the file, and section and entry names match without regard to case.
    EXPECT_EQ(Profile(profile.Path()).GetProfileInt("settings", "machinestate", 0), -27);
}

TEST(Profile, IntegerReadsRefuseTextThatIsNotAWholeNumber) {
    test::TempDir dir;
    Profile profile(dir / "Tarvex.ini");
    // Each text is stored as a string and read as an integer; empty text, trailing letters, a
    // number too large for an int and a decimal all return the default 7, and the streamed text
    // names the case that failed.
    for (const char* text : {"", "abc", "12abc", "99999999999", "1.5"}) {
        ASSERT_TRUE(profile.WriteProfileString("Settings", "FormID", text));
        EXPECT_EQ(profile.GetProfileInt("Settings", "FormID", 7), 7) << text;
    }
}

TEST(Profile, ValueWithALineBreakIsRefusedAndChangesNothing) {
    test::TempDir dir;
    Profile profile(dir / "Tarvex.ini");
    ASSERT_TRUE(profile.WriteProfileString("Settings", "DBPath", "/a"));
    // A value with a line break could add lines of its own, such as the [Evil] section here; the
    // write returns false, and the next two checks show the old value kept and no section added.
    EXPECT_FALSE(profile.WriteProfileString("Settings", "DBPath", "/b\n[Evil]\nx=1"));
    EXPECT_EQ(profile.GetProfileString("Settings", "DBPath"), "/a");
    EXPECT_EQ(profile.GetProfileString("Evil", "x", "none"), "none");
}

// What an editor may leave in a profile: a byte-order mark and CR LF are read;
// a file with bytes no profile holds is refused by file and line, never rewritten.
TEST(Profile, AByteOrderMarkAndCrLfAreReadAndUnreadableBytesRefused) {
    test::TempDir dir;
    const auto path = dir / "Tarvex.ini";
    const auto write = [&](const std::string& text) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    };
    // Starts with a UTF-8 byte-order mark and ends each line with CR LF.
    write("\xEF\xBB\xBF[Settings]\r\nDBPath=/srv/qen1.mdb\r\nFormID=12\r\n");
    Profile profile(path);
    EXPECT_EQ(profile.Problem(), "");
    EXPECT_EQ(profile.GetProfileString("Settings", "DBPath"), "/srv/qen1.mdb");
    EXPECT_EQ(profile.GetProfileInt("Settings", "FormID", 0), 12);
    EXPECT_TRUE(profile.HasEntry("settings", "dbpath"));
    EXPECT_FALSE(profile.HasEntry("Settings", "LogPath"));
    // A write rewrites the file: the mark is dropped, so the section header sits at offset 0, and
    // the entry is updated inside the one section instead of a second section being added.
    ASSERT_TRUE(profile.WriteProfileInt("Settings", "FormID", 13));
    EXPECT_EQ(test::FileText(path).find("[Settings]"), 0u);  // one section, the mark gone
    EXPECT_EQ(test::FileText(path).find("[Settings]", 1), std::string::npos);

    // Each bad text is paired with the reason Problem() must give; the explicit lengths keep the
    // embedded NUL bytes inside the strings.
    const std::pair<std::string, std::string> unreadable[] = {
        {std::string("[Settings]\nDBPath=/srv/q\0en1.mdb\n", 31), "line 2 holds a NUL byte"},
        {"[Settings]\nFormID=1\n\x01\x02\n", "line 3 holds a control character"},
        {std::string("\xFF\xFE[\0S\0]\0", 9), "line 1 holds a NUL byte"},  // UTF-16
    };
    // The profile was built before these files were written, so Problem() reflects the file as it
    // is when asked.
    for (const auto& [text, why] : unreadable) {
        write(text);
        EXPECT_EQ(profile.Problem(),
                  "The profile " + path.string() + " cannot be read: " + why + ".");
        // A refused write returns false and leaves the file byte for byte as it was.
        EXPECT_FALSE(profile.WriteProfileString("Settings", "DBPath", "/elsewhere"));
        EXPECT_EQ(test::FileText(path), text);
    }
}

TEST(Profile, WriteLeavesNoTemporaryFileBehind) {
    test::TempDir dir;
    Profile profile(dir / "Tarvex.ini");
    ASSERT_TRUE(profile.WriteProfileInt("Settings", "CalID", 1));
    // Only the profile and its lock file may remain after a write.
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        EXPECT_TRUE(entry.path().filename() == "Tarvex.ini" ||
                    entry.path().filename() == "Tarvex.ini.lock")
            << entry.path();
    }
}

TEST(Profile, TwoProcessesWritingDifferentKeysBothKeepTheirValues) {
    test::TempDir dir;
    const auto file = dir / "Tarvex.ini";
    constexpr int kKeys = 40;
    pid_t children[2];
    for (int child = 0; child < 2; ++child) {
        // Each child writes its own 40 keys into the same file while the other runs, so a write
        // that dropped the other process's entries would show in the final reads.
        children[child] = fork();
        ASSERT_GE(children[child], 0);
        if (children[child] == 0) {
            Profile profile(file);
            bool ok = true;
            for (int i = 0; i < kKeys; ++i) {
                // &= keeps ok false once any write has failed.
                ok &= profile.WriteProfileInt(
                    "Settings", "P" + std::to_string(child) + "_" + std::to_string(i), i);
            }
            // _exit ends the child without running exit handlers or flushing buffers copied from
            // the parent; the status tells whether every write succeeded.
            _exit(ok ? 0 : 1);
        }
    }
    for (pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        // A child that crashed, or whose write failed, fails the test here.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // A fresh Profile reads the file after both children ended; every key must hold its index, and
    // -1 means it was lost.
    const Profile profile(file);
    for (int child = 0; child < 2; ++child) {
        for (int i = 0; i < kKeys; ++i) {
            EXPECT_EQ(profile.GetProfileInt(
                          "Settings", "P" + std::to_string(child) + "_" + std::to_string(i), -1),
                      i);
        }
    }
}

}  // namespace
}  // namespace tarvex
