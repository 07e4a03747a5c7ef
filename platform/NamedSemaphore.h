#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

namespace tarvex {

// A counting semaphore shared by every process of the same user, named like the
// station's "tarvex". Counts are taken without waiting. A process that dies while
// holding a count gives it back, because each count is a lock held by the process.
//
// As with a named kernel semaphore, whoever opens it while no process has it open
// creates it and fixes its number of counts; later openers share that number.
class NamedSemaphore {
  public:
    // Opens (creating if nobody has it open) the semaphore; nothing on failure,
    // with errno set and LastFailure() saying why. The folder must be a private
    // folder of this user; nothing in it is followed through a link.
    static std::optional<NamedSemaphore> Open(const std::string& name, int counts);
    // Why the last Open on this thread failed, for the operator; empty after success.
    static const std::string& LastFailure();

    // Where the user's semaphores live: $XDG_RUNTIME_DIR/tarvex, else
    // /tmp/tarvex-<uid>.
    static std::filesystem::path Folder();

    NamedSemaphore(NamedSemaphore&& other) noexcept;
    NamedSemaphore& operator=(NamedSemaphore&& other) noexcept;
    NamedSemaphore(const NamedSemaphore&) = delete;
    NamedSemaphore& operator=(const NamedSemaphore&) = delete;
    ~NamedSemaphore();

    int Counts() const { return counts_; }

    // The semaphore this process keeps open for its whole life, opened at the first
    // call for the name in the current folder: taking a count then writes nothing
    // and creates nothing. Nothing when it cannot be opened (LastFailure says why).
    // Thread-safe; the semaphore lives until the process ends.
    static NamedSemaphore* OpenShared(const std::string& name, int counts);

    // One count, held while it lives; taken by Take.
    class Count {
      public:
        explicit Count(int fd = -1) : fd_(fd) {}
        Count(Count&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
        Count& operator=(Count&&) = delete;
        Count(const Count&) = delete;
        ~Count();
        bool Held() const { return fd_ >= 0; }

      private:
        int fd_;
    };
    // Takes a free count without waiting; an empty Count when none is free. Any
    // number of threads may take counts of one semaphore.
    Count Take() const;

    // Takes one count if one is free, without waiting.
    bool TryAcquire();
    // Gives the count taken by TryAcquire back. False when none was held.
    bool Release();

  private:
    NamedSemaphore(std::filesystem::path base, int handle, int counts)
        : base_(std::move(base)), handle_(handle), counts_(counts) {}

    std::filesystem::path base_;
    int handle_ = -1;  // shared lock on the semaphore's file while open
    int counts_ = 0;
    int held_ = -1;  // exclusive lock on one count's file while a count is held
};

}  // namespace tarvex
