/*
 * Find first runs Current, which re-reads the profile's DBPath when this process has written the
 * profile or a second has passed, and watches the file anew if its path or identity differs; it
 * then compares the mapped change counter and drops every answer when it moved. Keep stores only
 * while a file is watched, and Forget unmaps the header and drops the answers.
 */
#include "protocol/LookupCache.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "db/CDbConnection.h"
#include "platform/Profile.h"

namespace norvik {
namespace {

constexpr std::size_t kHeaderBytes = 4096;
// Reaching the cap clears every answer rather than evicting some.
constexpr std::size_t kMostAnswers = 4096;  // a station asks far fewer questions
constexpr auto kIdentityCheck = std::chrono::seconds(1);

}  // namespace

LookupCache::~LookupCache() {
    Forget();
}

void LookupCache::Forget() {
    if (header_ != nullptr) {
        ::munmap(const_cast<unsigned char*>(header_), kHeaderBytes);
        header_ = nullptr;
    }
    watching_ = false;
    answers_.clear();
}

// The header's file change counter: bytes 24 to 27, big-endian.
std::uint32_t LookupCache::ChangeCounter() const {
    // The volatile read makes each call fetch the mapped bytes again.
    const volatile unsigned char* h = header_;
    return static_cast<std::uint32_t>(h[24]) << 24 | static_cast<std::uint32_t>(h[25]) << 16 |
           static_cast<std::uint32_t>(h[26]) << 8 | static_cast<std::uint32_t>(h[27]);
}

void LookupCache::Watch(const std::string& path) {
    Forget();
    path_ = path;
    if (tarvex::CDbConnection::NamesServer(path)) {
        return;  // a server's tables are asked every time
    }
    // A file that can't be opened leaves watching_ false, so nothing is kept.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    struct stat info {};
    // Files shorter than an SQLite header are not mapped, which leaves the cache off for them.
    if (::fstat(fd, &info) == 0 && info.st_size >= 100) {
        void* page = ::mmap(nullptr, kHeaderBytes, PROT_READ, MAP_SHARED, fd, 0);
        if (page != MAP_FAILED) {
            header_ = static_cast<const unsigned char*>(page);
            device_ = info.st_dev;
            inode_ = info.st_ino;
            counter_ = ChangeCounter();
            watching_ = true;
        }
    }
    ::close(fd);
}

bool LookupCache::Current() {
    const auto now = std::chrono::steady_clock::now();
    const unsigned writes = tarvex::Profile::WritesInThisProcess();
    // Example: with no profile write, a call 0.4 s after the last check skips the identity check
    // and only reads the counter.
    if (writes != profileWrites_ || now - checked_ >= kIdentityCheck) {
        profileWrites_ = writes;
        checked_ = now;
        const auto path = tarvex::Profile().GetProfileString("Settings", "DBPath");
        struct stat info {};
        if (path != path_ || !watching_ || ::stat(path.c_str(), &info) != 0 ||
            info.st_dev != device_ || info.st_ino != inode_) {
            Watch(path);
        }
    }
    if (!watching_) {
        return false;
    }
    // Any change of the counter, up or down, clears the answers.
    if (const auto counter = ChangeCounter(); counter != counter_) {
        counter_ = counter;
        answers_.clear();
    }
    return true;
}

const std::optional<tarvex::FieldValue>* LookupCache::Find(const std::string& sql) {
    if (!Current()) {
        return nullptr;
    }
    const auto it = answers_.find(sql);
    return it == answers_.end() ? nullptr : &it->second;
}

void LookupCache::Keep(const std::string& sql, std::optional<tarvex::FieldValue> answer) {
    if (!watching_) {
        return;
    }
    if (answers_.size() >= kMostAnswers) {
        answers_.clear();
    }
    answers_.emplace(sql, std::move(answer));
}

}  // namespace norvik
