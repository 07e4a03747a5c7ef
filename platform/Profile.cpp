/*
 * Reads and writes the station's INI profile at a per-user path. Reads go through a per-path cache
 * that parses the file again only when stat shows another inode, size or modification time. Each
 * write takes an exclusive lock on a side file and parses the file from disk under it. It then
 * applies only the entries whose value differs and replaces the file by renaming a temporary copy
 * over it. That rename gives the file a new inode, which refreshes every cache.
 */
#include "Profile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>

#include "IniDocument.h"

namespace tarvex {
namespace {

std::string ReadWholeFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    // A file that cannot be opened streams nothing in, which gives empty text.
    text << in.rdbuf();
    return text.str();
}

// The profile as last read, per file: read again only when the file is another
// one or has changed (every write replaces the file, so its inode changes).
struct CachedProfile {
    dev_t device = 0;
    ino_t inode = 0;
    // A size of -1 matches no file, so the first lookup of a path always reads it.
    off_t size = -1;
    timespec modified{};
    std::shared_ptr<const IniDocument> document = std::make_shared<IniDocument>();
};

std::shared_ptr<const IniDocument> ReadDocument(const std::filesystem::path& file) {
    static std::mutex cacheMutex;
    static std::map<std::string, CachedProfile> cache;
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) {
        // A missing file reads as an empty profile and leaves the cache as it was.
        return std::make_shared<IniDocument>();
    }
    std::lock_guard lock(cacheMutex);
    // The cache is keyed by the path's text, so two spellings of one file are cached apart.
    auto& cached = cache[file.string()];
    if (cached.device != info.st_dev || cached.inode != info.st_ino ||
        cached.size != info.st_size || cached.modified.tv_sec != info.st_mtim.tv_sec ||
        cached.modified.tv_nsec != info.st_mtim.tv_nsec) {
        cached = {info.st_dev, info.st_ino, info.st_size, info.st_mtim,
                  std::make_shared<IniDocument>(ReadWholeFile(file))};
    }
    // Callers share the document; a later reread replaces the cache entry, while the copy a caller
    // holds stays alive.
    return cached.document;
}

bool WriteAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        // write may take only part of the text; the loop goes on from where it stopped.
        text.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// Holds an exclusive lock on "<profile>.lock" for one read-modify-write.
class ProfileLock {
  public:
    explicit ProfileLock(const std::filesystem::path& file) {
        // The lock lives on a separate file because the profile itself is replaced by rename: a
        // lock on the profile's old inode would not bind the next writer.
        const auto lockFile = file.string() + ".lock";
        fd_ = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ >= 0) {
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    ~ProfileLock() {
        if (fd_ >= 0) {
            ::close(fd_);  // releases the lock
        }
    }
    ProfileLock(const ProfileLock&) = delete;
    ProfileLock& operator=(const ProfileLock&) = delete;
    // False when the lock file cannot be opened; the write is then refused.
    bool Held() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
};

bool ReplaceFile(const std::filesystem::path& file, const std::string& text) {
    const auto temp = file.string() + ".tmp";  // only ever written under the lock
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    // The data is synced before the rename, so the name points either at the whole old file or at
    // the whole new one.
    const bool written = WriteAll(fd, text) && ::fsync(fd) == 0;
    ::close(fd);
    if (!written || ::rename(temp.c_str(), file.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace

Profile::Profile() : Profile(DefaultPath()) {}

Profile::Profile(std::filesystem::path file) : file_(std::move(file)) {}

std::filesystem::path Profile::DefaultPath() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    // Asked at every profile lookup: the path is worked out again only when the
    // environment it comes from has changed.
    static std::mutex mutex;
    // Starts as a value that neither an unset nor an empty variable gives, so the first call
    // always works the path out.
    static std::string lastXdg = "\n";
    static std::string lastHome = "\n";
    static std::filesystem::path last;
    std::lock_guard lock(mutex);
    if (lastXdg != (xdg ? xdg : "") || lastHome != (home ? home : "")) {
        lastXdg = xdg ? xdg : "";
        lastHome = home ? home : "";
        std::filesystem::path base;
        if (!lastXdg.empty()) {
            base = lastXdg;
        } else if (!lastHome.empty()) {
            base = std::filesystem::path(lastHome) / ".config";
        } else {
            base = ".config";
        }
        // XDG_CONFIG_HOME=/x gives /x/Tarvex/Tarvex.ini; with only HOME=/home/u it is
        // /home/u/.config/Tarvex/Tarvex.ini; with neither, the path is relative to the working
        // folder.
        last = base / "Tarvex" / "Tarvex.ini";
    }
    return last;
}

std::string Profile::Problem() const {
    const auto& problem = ReadDocument(file_)->Problem();
    return problem.empty() ? std::string()
                           : "The profile " + file_.string() + " cannot be read: " + problem + ".";
}

bool Profile::HasEntry(std::string_view section, std::string_view key) const {
    return ReadDocument(file_)->Get(section, key).has_value();
}

int Profile::GetProfileInt(std::string_view section, std::string_view key, int defaultValue) const {
    const auto text = ReadDocument(file_)->Get(section, key);
    if (!text) {
        return defaultValue;
    }
    int value = 0;
    const char* end = text->data() + text->size();
    const auto [ptr, ec] = std::from_chars(text->data(), end, value);
    // The whole text must be the number: "42" gives 42, while "42x", "+42", an empty value or one
    // outside int's range gives the default.
    return ec == std::errc() && ptr == end ? value : defaultValue;
}

std::string Profile::GetProfileString(std::string_view section, std::string_view key,
                                      std::string_view defaultValue) const {
    return ReadDocument(file_)->Get(section, key).value_or(std::string(defaultValue));
}

namespace {

// The count of profile writes, one for the whole process. The protocol library
// carries its own copy of this code, so the first copy to ask makes the counter
// and leaves its address, with the process's number, in the environment; the
// other copy finds it there. A child process sees another number and makes its
// own.
std::atomic<unsigned>& ProcessWrites() {
    static std::atomic<unsigned>* const shared = [] {
        constexpr const char* kName = "TARVEX_PROFILE_WRITES";
        const std::string self = std::to_string(::getpid()) + ":";
        // The variable holds "<pid>:<hex address>"; only a value that starts with this process's
        // own number is taken, so one inherited from a parent is passed over.
        if (const char* value = std::getenv(kName);
            value != nullptr && std::string_view(value).substr(0, self.size()) == self) {
            return reinterpret_cast<std::atomic<unsigned>*>(
                std::strtoull(value + self.size(), nullptr, 16));
        }
        // Never deleted, so the address left in the environment stays valid for the life of the
        // process.
        auto* counter = new std::atomic<unsigned>(0);
        char address[32];
        std::snprintf(address, sizeof address, "%llx",
                      static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(counter)));
        ::setenv(kName, (self + address).c_str(), 1);
        return counter;
    }();
    return *shared;
}

}  // namespace

unsigned Profile::WritesInThisProcess() {
    return ProcessWrites().load(std::memory_order_acquire);
}

bool Profile::WriteProfileInt(std::string_view section, std::string_view key, int value) {
    return WriteProfileString(section, key, std::to_string(value));
}

bool Profile::WriteProfileString(std::string_view section, std::string_view key,
                                 std::string_view value) {
    return WriteEntries(section, {{key, std::string(value)}});
}

bool Profile::WriteProfileInts(std::string_view section,
                               std::initializer_list<std::pair<std::string_view, int>> values) {
    std::vector<std::pair<std::string_view, std::string>> entries;
    for (const auto& [key, value] : values) {
        entries.emplace_back(key, std::to_string(value));
    }
    return WriteEntries(section, entries);
}

bool Profile::WriteEntries(std::string_view section,
                           const std::vector<std::pair<std::string_view, std::string>>& entries) {
    for (const auto& entry : entries) {
        // A line break in a value would split its entry over several lines of the file, so such a
        // write is refused before anything is locked.
        if (entry.second.find_first_of("\r\n") != std::string::npos) {
            return false;
        }
    }
    std::error_code ignored;
    std::filesystem::create_directories(file_.parent_path(), ignored);
    ProfileLock lock(file_);
    if (!lock.Held()) {
        return false;
    }
    // The file is read afresh under the lock rather than from the cache, so entries another
    // process wrote just before are kept.
    const std::string before = ReadWholeFile(file_);
    IniDocument document(before);
    if (!document.Problem().empty()) {
        return false;  // what could not be read is not written over
    }
    bool changed = false;
    for (const auto& [key, value] : entries) {
        // A missing key compares unequal and is written; a key that already holds the value leaves
        // the file untouched.
        if (document.Get(section, key) != value) {
            document.Set(section, key, value);
            changed = true;
        }
    }
    if (!changed) {
        return true;  // nothing to write: no disk sync for it
    }
    const bool replaced = ReplaceFile(file_, document.Text());
    ProcessWrites().fetch_add(1, std::memory_order_acq_rel);
    return replaced;
}

}  // namespace tarvex
