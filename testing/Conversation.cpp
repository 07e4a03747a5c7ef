#include "testing/Conversation.h"

#include <algorithm>
#include <cctype>

namespace tarvex {
namespace {

// The polls, with the number of four-digit fields their answers hold.
struct Poll {
    const char* code;
    std::size_t fields;
};
constexpr Poll kPolls[] = {{"33", 9}, {"31", 15}, {"32", 15}, {"34", 15}, {"35", 15}};

const Poll* FindPoll(const std::string& code) {
    for (const auto& poll : kPolls) {
        if (code == poll.code) {
            return &poll;
        }
    }
    return nullptr;
}

bool IsSetup(const std::string& code) {
    return code == "21" || code == "22" || code == "23";
}

// Every field four hexadecimal digits, and as many as the decoder reads (any
// number when `fields` is 0).
bool WellFormed(const std::string& reply, std::size_t fields) {
    std::size_t count = 0;
    std::size_t start = 0;
    for (;;) {
        const auto comma = reply.find(',', start);
        const auto end = comma == std::string::npos ? reply.size() : comma;
        if (end - start != 4) {
            return false;
        }
        ++count;
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    return fields == 0 || count == fields;
}

// The test set's own reports stop a run: one that line noise made up from
// another reply's bytes (a field cut or doubled) is not taken for one.
bool ReportShapeHolds(const std::string& code, const std::string& reply) {
    if (code == "28") {
        return WellFormed(reply, 1) || WellFormed(reply, 2);
    }
    if (code == "38") {
        return WellFormed(reply, 2);
    }
    if (code == "1F" || code == "2F" || code == "39" || code == "3F") {
        // A report is a word or two, never the many words of a reading whose code
        // the noise changed.
        return WellFormed(reply, 0) && std::count(reply.begin(), reply.end(), ',') < 4;
    }
    return true;
}

}  // namespace

std::string CommandCode(const std::string& text) {
    std::string first = text.substr(0, text.find_first_of(",;"));
    if (first.size() > 2) {
        first = first.substr(first.size() - 2);
    }
    for (auto& c : first) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return first;
}

void Conversation::MakeStale() {
    for (auto& request : inFlight_) {
        request.stale = true;
    }
}

void Conversation::Sent(const std::string& command) {
    const std::string code = CommandCode(command);
    if (FindPoll(code) != nullptr) {
        inFlight_.push_back({code, false, closing_});
        return;
    }
    if (IsSetup(code)) {
        // A new run: whatever was asked belongs to the one before.
        MakeStale();
        closing_ = false;
        current_ = previous_ = {};
        inFlight_.push_back({code, false, false});
        return;
    }
    if (code == "28" || code == "17") {
        MakeStale();
        inFlight_.push_back({code, false, false});
        return;
    }
    if (code == "14") {
        inFlight_.push_back({code, false, false});
    }
}

bool Conversation::Pop(const std::string& code, Request& answered) {
    const auto it = std::find_if(inFlight_.begin(), inFlight_.end(),
                                 [&](const Request& r) { return r.code == code; });
    if (it == inFlight_.end()) {
        return false;
    }
    // The test set answers in order: what was asked before this one and is
    // still waiting was lost on the line.
    answered = *it;
    inFlight_.erase(inFlight_.begin(), it + 1);
    return true;
}

Conversation::Verdict Conversation::Accept(const std::string& reply) {
    if (reply.size() < 4) {
        return Verdict::Use;  // no code: the dispatch finds no type word for it
    }
    const std::string code = CommandCode(reply.substr(0, 4));
    Request answered;
    if (const Poll* poll = FindPoll(code)) {
        if (!Pop(code, answered) || answered.stale) {
            return Verdict::Drop;
        }
        if (answered.givenUp) {
            // A late answer to a poll asked again: it answers the new one, whose
            // own answer, should it come too, is then nobody's.
            const auto again = std::find_if(
                inFlight_.begin(), inFlight_.end(),
                [&](const Request& r) { return r.code == code && !r.stale && !r.givenUp; });
            if (again == inFlight_.end()) {
                return Verdict::Drop;
            }
            answered = *again;
            again->stale = true;
        }
        unanswered_ = 0;
        if (!WellFormed(reply, poll->fields)) {
            return Verdict::Garbled;
        }
        if (closing_ && answered.afterEnd) {
            if (code == "33") {
                previous_ = std::move(current_);
                current_ = {reply, {}, {}};
            } else if (code == "31" && !current_.flags.empty()) {
                current_.real = reply;
            } else if (code == "32" && !current_.flags.empty()) {
                current_.reactive = reply;
            }
        }
        return Verdict::Use;
    }
    if (!ReportShapeHolds(code, reply)) {
        return Verdict::Drop;
    }
    if (code == "28") {
        // The acknowledgement of an end command, when one was sent; otherwise the
        // test set's report that its run ended.
        if (reply == "0028" && Pop("28", answered)) {
            return Verdict::Drop;
        }
        // An END before the newest set-up was acknowledged ended the run before it.
        const bool fenced = std::any_of(inFlight_.begin(), inFlight_.end(), [](const Request& r) {
            return !r.stale && IsSetup(r.code);
        });
        return fenced ? Verdict::Drop : Verdict::Use;
    }
    if (code == "14") {
        // The test set's revision changes what the station takes it for: only one
        // that was asked for counts.
        return Pop(code, answered) ? Verdict::Use : Verdict::Drop;
    }
    if (IsSetup(code) || code == "17") {
        // An acknowledgement moves a run on: only one of a command that was sent.
        return Pop(code, answered) ? Verdict::Use : Verdict::Drop;
    }
    return Verdict::Use;
}

bool Conversation::EndCommandOutstanding() const {
    return std::any_of(inFlight_.begin(), inFlight_.end(),
                       [](const Request& r) { return !r.stale && r.code == "28"; });
}

bool Conversation::PollOutstanding() const {
    return !OutstandingPoll().empty();
}

std::string Conversation::OutstandingPoll() const {
    for (const auto& request : inFlight_) {
        if (!request.stale && !request.givenUp && FindPoll(request.code) != nullptr) {
            return request.code;
        }
    }
    return {};
}

int Conversation::GiveUpOutstanding() {
    for (auto& request : inFlight_) {
        if (!request.stale && !request.givenUp && FindPoll(request.code) != nullptr) {
            request.givenUp = true;
            ++unanswered_;
        }
    }
    return unanswered_;
}

void Conversation::EndHandled() {
    MakeStale();
    closing_ = true;
    current_ = previous_ = {};
}

bool Conversation::ClosingAgree(bool reactive) const {
    const bool flags = !current_.flags.empty() && current_.flags == previous_.flags;
    const bool real = !current_.real.empty() && current_.real == previous_.real;
    const bool imaginary =
        !reactive || (!current_.reactive.empty() && current_.reactive == previous_.reactive);
    return flags && real && imaginary;
}

void Conversation::Reset() {
    inFlight_.clear();
    closing_ = false;
    current_ = previous_ = {};
    unanswered_ = 0;
}

}  // namespace tarvex
