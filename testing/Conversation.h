#pragma once

#include <deque>
#include <string>

namespace tarvex {

// The main screen's one conversation with the test set. The test set answers in
// the order it was asked and each answer carries its command's code, so every
// reply can be matched to the request it answers. The dispatch asks `Accept`
// before it acts on a reply; the screen tells `Sent` of every command.
//
// - At most one poll ("0031;" to "35;") is live at a time (`PollOutstanding`).
// - A set-up, an end command and a reset make every request in flight stale: the
//   answers to them belong to what ran before and are dropped when they come.
// - Once the run's END is handled (`EndHandled`), the closing readings are those
//   asked for afterwards; a result is taken only when two consecutive closing
//   readings (flags, then energy asked after them) agree exactly, since the test
//   set's counts are frozen after its END and a clean line repeats them.
class Conversation {
  public:
    // What one closing cycle read: the raw flags and energy replies.
    struct Closing {
        std::string flags, real, reactive;
    };

    // The station wrote `command` (as sent, with its ";").
    void Sent(const std::string& command);
    enum class Verdict {
        Use,      // act on it
        Drop,     // an answer to a stale request, a poll answer nobody asked for,
                  // or the acknowledgement of an end command
        Garbled,  // the answer to the live poll, but not of the shape it must have
    };
    // What the dispatch does with `reply` (without its ";").
    Verdict Accept(const std::string& reply);
    // An end command waits for its acknowledgement.
    bool EndCommandOutstanding() const;
    // A live poll waits for its answer.
    bool PollOutstanding() const;
    // The code ("33") of the live poll; "" when none.
    std::string OutstandingPoll() const;
    // The live poll is overdue and is about to be asked again: its answer, should
    // it still come, stands for the new one; the count of polls given up in a row
    // goes up.
    int GiveUpOutstanding();
    // Polls given up since the test set last answered one.
    int Unanswered() const { return unanswered_; }

    // The run's END was handled: what was asked before it is stale, and closing
    // readings are collected from here.
    void EndHandled();
    bool InClosing() const { return closing_; }
    // The latest closing cycle equals the one before it; `reactive` when the
    // result needs the reactive energy as well.
    bool ClosingAgree(bool reactive) const;

    // The line was opened again or the run stopped: nothing is in flight.
    void Reset();
    // Requests in flight, live or stale (for the figures of the tests).
    std::size_t InFlight() const { return inFlight_.size(); }

  private:
    struct Request {
        std::string code;       // two upper-case characters: "33", "21", "28"
        bool stale = false;     // asked before a set-up, an end or a reset
        bool afterEnd = false;  // asked after this run's END was handled
        bool givenUp = false;   // overdue and asked again: a late answer still counts once
    };

    void MakeStale();
    // Takes the requests up to the first one of `code` off the line; false when
    // none of that code is in flight.
    bool Pop(const std::string& code, Request& answered);

    std::deque<Request> inFlight_;
    bool closing_ = false;
    Closing current_, previous_;
    int unanswered_ = 0;
};

// The two-character code of a command or reply: the last two characters of its
// first field, upper case ("0033;" and "33;" are both "33").
std::string CommandCode(const std::string& text);

}  // namespace tarvex
