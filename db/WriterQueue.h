#pragma once

#include <chrono>
#include <string>

namespace tarvex {

// Writers of one database file, in every process of every station, take turns
// through an exclusive lock on a file beside it ("<database>-writers"). A writer
// that waits sleeps in the kernel until the lock is free, instead of polling as
// the engine's own busy wait does, so no station loses its statements to a
// faster one. A station that dies gives its turn back at once.
class WriterQueue {
  public:
    WriterQueue() = default;
    ~WriterQueue() { Close(); }
    WriterQueue(const WriterQueue&) = delete;
    WriterQueue& operator=(const WriterQueue&) = delete;

    // Opens (creates when missing) the lock file of `databasePath`. Where it cannot
    // be made (a read-only folder), writers go without turns.
    void Open(const std::string& databasePath);
    void Close();

    // Waits for this connection's turn; false when it did not come within `timeout`.
    // Turns nest: a holder that asks again has it at once.
    bool Enter(std::chrono::milliseconds timeout);
    void Leave();

    bool Holding() const { return depth_ > 0; }

  private:
    int fd_ = -1;
    int depth_ = 0;
};

// One turn, held while it lives.
class WriterTurn {
  public:
    WriterTurn(WriterQueue& queue, std::chrono::milliseconds timeout)
        : queue_(queue), held_(queue.Enter(timeout)) {}
    ~WriterTurn() {
        if (held_) {
            queue_.Leave();
        }
    }
    WriterTurn(const WriterTurn&) = delete;
    WriterTurn& operator=(const WriterTurn&) = delete;

    bool Held() const { return held_; }

  private:
    WriterQueue& queue_;
    bool held_;
};

}  // namespace tarvex
