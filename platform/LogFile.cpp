/*
 * Prepares values for the station's logs and appends whole records to a log file that several
 * processes share. CleanLogValue removes field and record separators, and ToWindows1252 decodes
 * UTF-8 and maps each character through ToByte. AppendToLog opens the file for appending and takes
 * an exclusive flock. Under that lock it reads the size to decide on the header, writes header and
 * block, and cuts the file back to its earlier size if a write fails. AppendOnce callbacks let a
 * caller skip or confirm the write while the lock is held.
 */
#include "platform/LogFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "platform/Profile.h"
#include "platform/ProfileKeys.h"
#include "platform/ProgramFolder.h"
#include "platform/TextUtil.h"

namespace tarvex {
namespace {

// The characters Windows-1252 keeps at 0x80 to 0x9F; 0 where it has none.
constexpr char32_t kHighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char ToByte(char32_t c) {
    // Below 0x80, and from 0xA0 to 0xFF, the code point is the byte itself; only 0x80 to 0x9F
    // needs the table, where the byte is 0x80 plus the entry's index.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
        return static_cast<char>(c);
    }
    for (int i = 0; i < 32; ++i) {
        if (kHighControls[i] != 0 && kHighControls[i] == c) {
            return static_cast<char>(0x80 + i);
        }
    }
    return '?';
}

std::string ErrorText(int error) {
    return std::strerror(error);
}

// Whether the file's first `size` bytes hold `block` anywhere.
bool FileHolds(int fd, off_t size, std::string_view block) {
    // pread reads from offset 0 without moving the append position; a read error or an early end
    // of file gives false, so the block is written.
    std::string text(static_cast<size_t>(size), '\0');
    size_t read = 0;
    while (read < text.size()) {
        const ssize_t n =
            ::pread(fd, text.data() + read, text.size() - read, static_cast<off_t>(read));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        read += static_cast<size_t>(n);
    }
    return text.find(block) != std::string::npos;
}

}  // namespace

std::filesystem::path LogFolder(const Profile& profile) {
    const auto configured = Trim(profile.GetProfileString(keys::kSettings, keys::kLogPath, ""));
    if (!configured.empty()) {
        // A relative folder is the profile's neighbour, whichever program reads it.
        const std::filesystem::path folder = configured;
        return folder.is_relative() ? profile.Path().parent_path() / folder : folder;
    }
    return UserDataFolder();
}

std::string CleanLogValue(std::string_view value) {
    std::string clean;
    clean.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        // A CR LF pair is one break and becomes one blank: "a,b\r\nc" gives "a b c".
        if (c == '\r' && i + 1 < value.size() && value[i + 1] == '\n') {
            ++i;
            clean += ' ';
        } else if (c == ',' || c == ';' || c == '\r' || c == '\n') {
            clean += ' ';
        } else {
            clean += c;
        }
    }
    return clean;
}

std::string ToWindows1252(std::string_view utf8) {
    std::string bytes;
    bytes.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        // The lead byte gives the sequence length: 110xxxxx two bytes, 1110xxxx three, 11110xxx
        // four; a continuation byte or 0xF8 and above gives 0.
        int length = lead < 0x80         ? 1
                     : (lead >> 5) == 6  ? 2
                     : (lead >> 4) == 14 ? 3
                     : (lead >> 3) == 30 ? 4
                                         : 0;
        if (length == 0 || i + static_cast<size_t>(length) > utf8.size()) {
            bytes += '?';
            ++i;
            continue;
        }
        // The mask keeps the lead's payload bits: for "é", C3 A9, length 2 masks C3 with 0x1F to
        // 0x03, and the continuation adds 0x29, giving 0xE9.
        char32_t c = length == 1 ? lead : lead & (0x7F >> length);
        bool valid = true;
        for (int k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(utf8[i + static_cast<size_t>(k)]);
            if ((next & 0xC0) != 0x80) {
                valid = false;
                break;
            }
            c = (c << 6) | (next & 0x3F);
        }
        if (!valid) {
            // Only the lead byte is consumed, so the bytes after it are examined again, and each
            // stray one becomes its own "?".
            bytes += '?';
            ++i;
            continue;
        }
        bytes += ToByte(c);
        i += static_cast<size_t>(length);
    }
    return bytes;
}

// With SIGXFSZ ignored, a write past the file-size limit fails with EFBIG instead of ending the
// process.
void TakeFileSizeLimitAsAnError() {
    ::signal(SIGXFSZ, SIG_IGN);
}

std::string AppendToLog(const std::filesystem::path& path, std::string_view header,
                        std::string_view block) {
    return AppendToLog(path, header, block, AppendOnce{});
}

std::string AppendToLog(const std::filesystem::path& path, std::string_view header,
                        std::string_view block, const AppendOnce& once) {
    TakeFileSizeLimitAsAnError();  // EFBIG is told like a full disk
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    if (error) {
        return "The log folder " + path.parent_path().string() +
               " could not be made: " + error.message();
    }
    // O_APPEND puts every write at the file's current end, even after another process has just
    // lengthened it.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        return "The log " + path.string() + " could not be opened: " + ErrorText(errno);
    }
    std::string failure;
    // Held from the length test to the end of the write: a second station waits.
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    // The size is taken only once the lock is held, so another station's finished append is
    // counted and the header goes only into a file that is really empty.
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        failure = "The log " + path.string() + " could not be read: " + ErrorText(errno);
    } else if (once.wanted && !once.wanted()) {
        // another process wrote it
    } else if (once.alreadyThere && FileHolds(fd, status.st_size, block)) {
        if (once.done) {
            once.done();
        }
    } else {
        std::string whole;
        if (status.st_size == 0) {
            whole.append(header);
        }
        whole.append(block);
        size_t written = 0;
        while (written < whole.size()) {
            const ssize_t n = ::write(fd, whole.data() + written, whole.size() - written);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                // A write of zero bytes sets no errno, so it is reported as ENOSPC.
                failure = "The log " + path.string() +
                          " could not be written: " + ErrorText(n < 0 ? errno : ENOSPC);
                // No half block stays behind for a reader to trip over.
                if (::ftruncate(fd, status.st_size) != 0) {
                    failure += " (part of a record may remain)";
                }
                break;
            }
            written += static_cast<size_t>(n);
        }
        // done runs only once the whole block is in; after a failure the caller gets the message
        // instead.
        if (failure.empty() && once.done) {
            once.done();
        }
    }
    ::close(fd);  // releases the lock
    return failure;
}

}  // namespace tarvex
