#include "NamedSemaphore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace tarvex {
namespace {

thread_local std::string lastFailure;

// Nothing in the folder is followed through a link, and only our own plain files
// are used.
int OpenLockFile(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        lastFailure = "Cannot open " + file.string() + ": " + std::strerror(errno);
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) {
        ::close(fd);
        lastFailure = file.string() + " is not a file of this user: refused.";
        errno = EPERM;
        return -1;
    }
    return fd;
}

// The folder holds the locks every statement takes: in a shared temporary folder
// another user could plant it, so it must be ours alone, as we make it.
bool PrivateFolder(const std::filesystem::path& folder) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        lastFailure = "Cannot make " + folder.string() + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) {
        lastFailure = "Cannot use " + folder.string() + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0) {
        char text[64];
        std::snprintf(text, sizeof text, " (owner %u, mode %04o)", static_cast<unsigned>(st.st_uid),
                      static_cast<unsigned>(st.st_mode & 07777));
        lastFailure = "The semaphore folder " + folder.string() +
                      " is not a private folder of this user" + text + ": refused.";
        errno = EPERM;
        return false;
    }
    return true;
}

bool Lock(int fd, int operation) {
    while (::flock(fd, operation) != 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    return true;
}

// The counts end with a line break, so a file cut short by a crash is told from a
// whole one.
bool WriteCounts(int fd, int counts) {
    const std::string text = std::to_string(counts) + "\n";
    return ::ftruncate(fd, 0) == 0 &&
           ::pwrite(fd, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size());
}

// The counts of a whole file; 0 for a half-made one.
int ReadCounts(int fd) {
    char text[16] = {};
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    if (n < 2 || text[n - 1] != '\n') {
        return 0;
    }
    return std::atoi(text);
}

}  // namespace

std::filesystem::path NamedSemaphore::Folder() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        return std::filesystem::path(runtime) / "tarvex";
    }
    return std::filesystem::temp_directory_path() / ("tarvex-" + std::to_string(::getuid()));
}

std::optional<NamedSemaphore> NamedSemaphore::Open(const std::string& name, int counts) {
    lastFailure.clear();
    const auto folder = Folder();
    if (!PrivateFolder(folder)) {
        return std::nullopt;
    }
    const auto base = folder / name;
    const int fd = OpenLockFile(base.string() + ".sem");
    if (fd < 0) {
        return std::nullopt;
    }
    const auto fail = [fd] {
        const int error = errno;
        ::close(fd);
        errno = error;
        return std::nullopt;
    };
    // A creator that died while writing the counts leaves a half-made file; whoever
    // finds one makes it anew. Bounded, in case something else keeps it broken.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        // An exclusive lock is free only while no process has the semaphore open:
        // then this opener creates it and fixes the counts.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            if (!WriteCounts(fd, counts) || !Lock(fd, LOCK_SH)) {
                lastFailure = "Cannot write " + base.string() + ".sem: " + std::strerror(errno);
                return fail();
            }
        } else if (!Lock(fd, LOCK_SH)) {
            lastFailure = "Cannot lock " + base.string() + ".sem: " + std::strerror(errno);
            return fail();
        }
        const int found = ReadCounts(fd);
        if (found > 0) {
            return NamedSemaphore(base, fd, found);
        }
        ::flock(fd, LOCK_UN);
        std::this_thread::yield();
    }
    lastFailure = base.string() + ".sem stays half-made: refused.";
    errno = EAGAIN;
    return fail();
}

const std::string& NamedSemaphore::LastFailure() {
    return lastFailure;
}

NamedSemaphore::NamedSemaphore(NamedSemaphore&& other) noexcept
    : base_(std::move(other.base_)),
      handle_(std::exchange(other.handle_, -1)),
      counts_(other.counts_),
      held_(std::exchange(other.held_, -1)) {}

NamedSemaphore& NamedSemaphore::operator=(NamedSemaphore&& other) noexcept {
    if (this != &other) {
        this->~NamedSemaphore();
        base_ = std::move(other.base_);
        handle_ = std::exchange(other.handle_, -1);
        counts_ = other.counts_;
        held_ = std::exchange(other.held_, -1);
    }
    return *this;
}

NamedSemaphore::~NamedSemaphore() {
    Release();
    if (handle_ >= 0) {
        ::close(handle_);
        handle_ = -1;
    }
}

NamedSemaphore* NamedSemaphore::OpenShared(const std::string& name, int counts) {
    static std::mutex mutex;
    static std::map<std::filesystem::path, std::unique_ptr<NamedSemaphore>> open;
    const std::lock_guard lock(mutex);
    const auto key = Folder() / name;
    if (const auto it = open.find(key); it != open.end()) {
        lastFailure.clear();
        return it->second.get();
    }
    auto semaphore = Open(name, counts);
    if (!semaphore) {
        return nullptr;
    }
    auto& kept = open[key];
    kept = std::make_unique<NamedSemaphore>(std::move(*semaphore));
    return kept.get();
}

NamedSemaphore::Count::~Count() {
    if (fd_ >= 0) {
        ::close(fd_);  // closing drops the lock
    }
}

NamedSemaphore::Count NamedSemaphore::Take() const {
    // Each count is a lock on a file description of its own, so two threads of
    // this process never hold the same count.
    for (int slot = 0; slot < counts_; ++slot) {
        const int fd = OpenLockFile(base_.string() + "." + std::to_string(slot));
        if (fd < 0) {
            return Count();
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            return Count(fd);
        }
        ::close(fd);
    }
    errno = EAGAIN;
    return Count();
}

bool NamedSemaphore::TryAcquire() {
    if (held_ >= 0) {
        return false;  // one count per handle, as each statement takes one
    }
    for (int slot = 0; slot < counts_; ++slot) {
        const int fd = OpenLockFile(base_.string() + "." + std::to_string(slot));
        if (fd < 0) {
            return false;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            held_ = fd;
            return true;
        }
        ::close(fd);
    }
    errno = EAGAIN;
    return false;
}

bool NamedSemaphore::Release() {
    if (held_ < 0) {
        return false;
    }
    ::close(held_);  // closing drops the lock
    held_ = -1;
    return true;
}

}  // namespace tarvex
