// The station's log writing: where logs go, how values are cleaned and encoded,
// and appending whole blocks while other stations append too.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <fstream>
#include <sstream>

#include "platform/Clock.h"
#include "platform/LogFile.h"
#include "platform/Profile.h"
#include "platform/TextUtil.h"
#include "testsupport/FileText.h"
#include "testsupport/ScopedEnv.h"
#include "testsupport/TempDir.h"

namespace tarvex {
namespace {

// The operator's desktop may use a decimal comma; the station's texts never do.
class DecimalCommaLocale {
  public:
    DecimalCommaLocale() {
        // setlocale's returned text may be overwritten by the next call, so it is copied before
        // the locale changes.
        previous_ = std::setlocale(LC_ALL, nullptr);
        // False when de_DE.UTF-8 is not installed; the test then stops instead of passing without
        // a comma locale.
        active_ = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    }
    ~DecimalCommaLocale() { std::setlocale(LC_ALL, previous_.c_str()); }
    bool Active() const { return active_; }

  private:
    std::string previous_;
    bool active_ = false;
};

TEST(Texts, DatesTimesAndNumbersWhateverTheLocale) {
    struct Case {
        int year, month, day, hour, minute, second;
        const char *date, *time, *compact;
    };
    // Dates are month/day/year, and the compact form drops the century: 2106-10-04 gives "100406",
    // and 2000-02-29 gives "022900".
    const Case cases[] = {
        {2026, 12, 5, 8, 3, 9, "12/05/2026", "08:03:09", "120526"},
        {2026, 1, 1, 0, 0, 0, "01/01/2026", "00:00:00", "010126"},       // midnight, new year
        {2026, 12, 31, 23, 59, 59, "12/31/2026", "23:59:59", "123126"},  // year end
        {2000, 2, 29, 12, 0, 7, "02/29/2000", "12:00:07", "022900"},
        {2106, 10, 4, 9, 9, 9, "10/04/2106", "09:09:09", "100406"},
    };
    DecimalCommaLocale comma;
    ASSERT_TRUE(comma.Active()) << "the de_DE.UTF-8 locale is not installed (locales-all)";
    // Confirms that the C library really formats with a comma here, so the checks below prove the
    // station's texts ignore it.
    ASSERT_EQ(std::string(std::localeconv()->decimal_point), ",");
    for (const auto& c : cases) {
        std::tm t{};
        t.tm_year = c.year - 1900;
        t.tm_mon = c.month - 1;
        t.tm_mday = c.day;
        t.tm_hour = c.hour;
        t.tm_min = c.minute;
        t.tm_sec = c.second;
        EXPECT_EQ(DateText(t), c.date);
        EXPECT_EQ(TimeText(t), c.time);
        EXPECT_EQ(CompactDateText(t), c.compact);
    }
    // FormatNumber switches to the C locale itself: 120 in "%10.2f" pads to ten characters, "
    // 120.00", with a point.
    EXPECT_EQ(FormatNumber("%10.2f", 120), "    120.00");
    EXPECT_EQ(FormatNumber("%lf", -0.5), "-0.500000");
    EXPECT_EQ(FormatNumber("%3.3lf", 99.98), "99.980");
    // The live clock is checked only for its shape: ten characters with '/' at index 2.
    const auto date = SystemClock().DateText();
    EXPECT_EQ(date.size(), 10u);
    EXPECT_EQ(date[2], '/');
}

TEST(LogValues, TypedValuesCannotSplitARecordAndBytesAreWindows1252) {
    const std::pair<std::string, std::string> cleaned[] = {
        {"plain text", "plain text"},
        {"a,b;c", "a b c"},
        {"line\r\nbreak", "line break"},
        {"cr\rlf\nboth\r\n\r\n", "cr lf both  "},
        {"  blanks kept  ", "  blanks kept  "},
        {"\"quoted\" 'text' -- ok", "\"quoted\" 'text' -- ok"},
    };
    // A CR LF pair becomes one blank, and a lone CR or LF becomes one blank each, so the trailing
    // "\r\n\r\n" gives two blanks. Commas and semicolons also turn into blanks, while quotes and
    // blanks at either end stay.
    for (const auto& [value, expected] : cleaned) {
        EXPECT_EQ(CleanLogValue(value), expected) << value;
    }
    const std::pair<std::string, std::string> encoded[] = {
        {"ASCII 123", "ASCII 123"},
        {"Z\xC3\xBCrich \xC3\xA9t\xC3\xA9", "Z\xFCrich \xE9t\xE9"},        // Latin-1 letters
        {"5 \xE2\x82\xAC \xE2\x80\x93 \xE2\x84\xA2", "5 \x80 \x96 \x99"},  // euro, dash, TM
        {"\xE2\x86\x92 \xF0\x9F\x98\x80", "? ?"},  // an arrow and an emoji: not in the set
        {"bad \xFF byte \xC3", "bad ? byte ?"},    // not UTF-8
    };
    // A character outside Windows-1252 becomes one '?' however many bytes it has, and so does each
    // byte that is not valid UTF-8.
    for (const auto& [utf8, bytes] : encoded) {
        EXPECT_EQ(ToWindows1252(utf8), bytes) << utf8;
    }
}

TEST(LogFolder, TheProfileKeyElseTheUsersDataFolder) {
    test::TempDir home;
    // XDG_CONFIG_HOME and HOME both point into the temporary folder, so the profile written below
    // is the test's own.
    test::ScopedEnv config("XDG_CONFIG_HOME", home.Path().string());
    test::ScopedEnv homeVar("HOME", home.Path().string());
    {
        // An empty XDG_DATA_HOME is not absolute, so the folder comes from HOME.
        test::ScopedEnv data("XDG_DATA_HOME", "");
        EXPECT_EQ(LogFolder(Profile()), home / ".local/share/Tarvex");
    }
    test::ScopedEnv data("XDG_DATA_HOME", (home / "data").string());
    EXPECT_EQ(LogFolder(Profile()), home / "data/Tarvex");
    Profile().WriteProfileString("Settings", "LogPath", (home / "shop logs").string());
    EXPECT_EQ(LogFolder(Profile()), home / "shop logs");
    // A relative folder belongs to the profile, whatever folder a program runs in.
    Profile().WriteProfileString("Settings", "LogPath", "logs");
    // A relative LogPath is taken from the profile's folder, $XDG_CONFIG_HOME/Tarvex, not from the
    // current folder.
    EXPECT_EQ(LogFolder(Profile()), home / "Tarvex" / "logs");
}

TEST(AppendToLog, TheHeaderOnceAndAFailedWriteTakenBack) {
    test::TempDir folder;
    const auto path = folder / "new folder/data.log";
    // The missing "new folder" is made on the way, and the header goes in only with the first
    // block.
    EXPECT_EQ(AppendToLog(path, "#header\r\n", "block 1\r\n"), "");
    EXPECT_EQ(AppendToLog(path, "#header\r\n", "block 2\r\n"), "");
    EXPECT_EQ(test::FileText(path), "#header\r\nblock 1\r\nblock 2\r\n");

    // A file-size limit (ulimit -f) cuts the next write short: the program goes on,
    // and nothing of the block stays.
    const auto before = test::FileText(path);
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    ::signal(SIGXFSZ, SIG_DFL);
    struct rlimit small = old;
    // The limit leaves room for only 10 more bytes, so the 200-byte block is cut short and has to
    // be taken back out.
    small.rlim_cur = before.size() + 10;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const auto failure = AppendToLog(path, "#header\r\n", std::string(200, 'x'));
    ::setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_NE(failure.find("could not be written"), std::string::npos) << failure;
    EXPECT_EQ(test::FileText(path), before);

    // A folder that cannot be made is told.
    const auto blocked = folder / "file";
    // A plain file named "file" stands where the log's folder would have to be made, so the folder
    // cannot be created.
    std::ofstream(blocked) << "x";
    EXPECT_NE(AppendToLog(blocked / "data.log", "", "x"), "");
}

TEST(AppendToLog, TwoStationsAppendingAtOnceWriteOneHeaderAndWholeBlocks) {
    test::TempDir folder;
    const auto path = folder / "data.log";
    // Each child appends 300 blocks of 42 lines, about 8 KB each: 40 lines of 204 bytes between an
    // H and an E line.
    constexpr int kBlocks = 300;
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
        children[c] = ::fork();
        ASSERT_GE(children[c], 0);
        if (children[c] == 0) {
            for (int i = 0; i < kBlocks; ++i) {
                // Large enough that one write of it is not atomic by chance.
                std::string block = "H," + std::to_string(c) + "," + std::to_string(i) + "\r\n";
                for (int line = 0; line < 40; ++line) {
                    block += "T," + std::string(200, static_cast<char>('a' + c)) + "\r\n";
                }
                block += "E," + std::to_string(c) + "," + std::to_string(i) + "\r\n";
                // _exit leaves the child without running the parent's test teardown; a nonzero
                // status marks a failed append.
                if (!AppendToLog(path, "#one header\r\n", block).empty()) {
                    ::_exit(1);
                }
            }
            ::_exit(0);
        }
    }
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::istringstream lines(test::FileText(path));
    std::string line;
    // Exactly one header line, though both children pass it with every block.
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ(line, "#one header\r");
    int blocks = 0;
    while (std::getline(lines, line)) {
        ASSERT_EQ(line.rfind("H,", 0), 0u) << "block " << blocks;
        const std::string id = line.substr(2);
        // The digit after "H," is the writing child's number, which fixes the letter its T lines
        // must carry, so bytes of the two children mixed inside a block fail here.
        const char letter = static_cast<char>('a' + (id[0] - '0'));
        for (int i = 0; i < 40; ++i) {
            ASSERT_TRUE(std::getline(lines, line));
            ASSERT_EQ(line, "T," + std::string(200, letter) + "\r") << "block " << blocks;
        }
        ASSERT_TRUE(std::getline(lines, line));
        ASSERT_EQ(line, "E," + id);
        ++blocks;
    }
    // Every block of both children is present, none lost or cut.
    EXPECT_EQ(blocks, 2 * kBlocks);
}

}  // namespace
}  // namespace tarvex
