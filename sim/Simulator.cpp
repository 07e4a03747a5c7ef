/*
 * Drives a simulated test set over a serial line. Start opens a pseudo-terminal or a real line,
 * and Run polls the line, standard input, a Unix control socket and its clients in one loop. Bytes
 * from the line are gathered into ';'-terminated commands for TestSetDevice. Its replies go
 * through Reply, which applies the configured corruptions and may hold them in a time-ordered
 * queue for latency. Panel lines from stdin or the socket change the device, its meter or the line
 * and get a text answer. Each pass also sends due late replies and asks the device for ended runs,
 * with all device times in simulated seconds from Now.
 */
#include "sim/Simulator.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <vector>

namespace tarvex::sim {
namespace {

// Written only by OnSignal and read in the condition of Run's loop, so a signal ends the loop at
// the top of the next pass.
volatile std::sig_atomic_t signalled = 0;

void OnSignal(int) {
    signalled = 1;
}

// Opens a listening Unix stream socket at path and returns its descriptor, or -1 with error set.
int ListenOn(const std::string& path, std::string& error) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path needs room for the terminating NUL, so a path exactly its size is refused as well.
    if (fd < 0 || path.size() >= sizeof address.sun_path) {
        error = "cannot make the control socket " + path;
        return -1;
    }
    std::strcpy(address.sun_path, path.c_str());
    ::unlink(path.c_str());
    // The path is unlinked just above because bind fails on an existing file; the backlog of 4
    // bounds clients waiting to be accepted.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 4) != 0) {
        error = "cannot listen on " + path + ": " + std::strerror(errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

// Splits complete lines off `buffer`.
std::vector<std::string> Lines(std::string& buffer) {
    // Example: buffer "a\r\nb\nc" gives "a" and "b" and keeps "c" for the next read; the trailing
    // CR is dropped so CRLF input works.
    std::vector<std::string> lines;
    size_t end;
    while ((end = buffer.find('\n')) != std::string::npos) {
        std::string line = buffer.substr(0, end);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
        buffer.erase(0, end + 1);
    }
    return lines;
}

}  // namespace

Simulator::Simulator(SimOptions options, TestSetDevice device)
    : options_(std::move(options)), device_(std::move(device)) {}

// Simulated seconds since Start are wall time times speedup, e.g. 2 s of wall time at speedup 10
// gives 20.
double Simulator::Now() const {
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - started_;
    return wall.count() * options_.speedup;
}

bool Simulator::Start(std::string& error) {
    // A real serial line is used when ttyPath is set, else a pseudo-terminal, optionally linked at
    // linkPath.
    const bool opened = options_.ttyPath.empty()
                            ? line_.OpenPseudoTerminal(options_.linkPath, error)
                            : line_.AttachTty(options_.ttyPath, error);
    if (!opened) {
        return false;
    }
    line_.SetPacing(options_.pace);
    line_.SetNoise(options_.noise, options_.seed);
    // The jitter draws use the same seed as the line noise, so runs with the same options repeat
    // their delays.
    random_.seed(options_.seed);
    started_ = std::chrono::steady_clock::now();
    // The line's name goes to stdout and is flushed at once, so a process reading a pipe sees it
    // without waiting for the buffer to fill.
    std::printf("%s\n", line_.Name().c_str());
    std::fflush(stdout);
    Reply(TestSetDevice::kGreeting);
    return true;
}

void Simulator::Log(const char* direction, const std::string& text) const {
    if (options_.verbose) {
        std::fprintf(stderr, "[%10.3f] %s %s\n", Now(), direction, text.c_str());
    }
}

void Simulator::Reply(const std::string& reply) {
    std::string text = reply;
    // The code is the reply's third and fourth characters, e.g. "0031,..." gives "31"; replies
    // shorter than four characters share the empty code.
    const std::string code = text.size() >= 4 ? text.substr(2, 2) : std::string();
    // Replies are counted per code from 1, so a corruption with nth 2 changes only the second
    // reply of its code; a position past the end of the text is ignored.
    const int nth = ++repliesOfCode_[code];
    for (const auto& corruption : options_.corruptions) {
        if (corruption.code == code && corruption.nth == nth && corruption.position < text.size()) {
            text[corruption.position] = corruption.character;
        }
    }
    Log("<-", text);
    // With neither latency nor jitter the reply goes out at once, terminated by ';'.
    if (options_.latencyMs <= 0 && options_.jitterMs <= 0) {
        line_.Send(text + ";");
        return;
    }
    std::uniform_real_distribution<double> jitter(0, options_.jitterMs);
    // The due time is the latency plus a uniform draw in [0, jitterMs], in real milliseconds, not
    // simulated time.
    auto due =
        std::chrono::steady_clock::now() +
        std::chrono::microseconds(static_cast<long>((options_.latencyMs + jitter(random_)) * 1000));
    // Late, but never out of order.
    if (!late_.empty() && due < late_.back().due) {
        // Example: latency 100 ms and jitter 50 ms; if the previous reply is due at +140 ms and
        // this draw gives +110 ms, this one also waits until +140.
        due = late_.back().due;
    }
    late_.push_back({due, text + ";"});
}

// Sends the late replies whose time has come; the milliseconds until the next.
int Simulator::SendLateReplies() {
    // Returns -1 when nothing is queued, which Run takes as no deadline from the late replies.
    const auto now = std::chrono::steady_clock::now();
    while (!late_.empty() && late_.front().due <= now) {
        line_.Send(late_.front().text);
        late_.pop_front();
    }
    if (late_.empty()) {
        return -1;
    }
    const auto wait =
        std::chrono::duration_cast<std::chrono::milliseconds>(late_.front().due - now).count();
    // duration_cast truncates, so 2.7 ms left gives 2; the added millisecond makes it 3, so poll
    // does not wake just before the reply is due.
    return static_cast<int>(wait) + 1;
}

void Simulator::OnLineBytes(const std::string& bytes) {
    // Whitespace, line ends included, is dropped; each ';' ends one command, which goes to the
    // device with the current simulated time, and its replies are sent in order. Characters past
    // 1024 in one command are discarded until the next ';'.
    for (const char c : bytes) {
        if (c == ';') {
            Log("->", pending_);
            for (const auto& reply : device_.Command(pending_, Now())) {
                Reply(reply);
            }
            pending_.clear();
        } else if (!std::isspace(static_cast<unsigned char>(c)) && pending_.size() < 1024) {
            pending_ += c;
        }
    }
}

std::string Simulator::Panel(const std::string& line) {
    // The first word is the command, and the rest of the line, with its leading spaces skipped, is
    // its argument, e.g. "barcode AB 12" gives "AB 12".
    std::istringstream words(line);
    std::string command;
    words >> command;
    std::string argument;
    std::getline(words >> std::ws, argument);
    auto& meter = device_.Config().meter;
    // A blank line answers with nothing: Run prints nothing on stderr for it, but still writes a
    // bare newline to a socket client.
    if (command.empty()) {
        return "";
    }
    // Button and error commands send the device's unsolicited reply over the line through Reply,
    // so latency and corruptions apply to them too.
    if (command == "start") {
        Reply(device_.PressStartStop());
    } else if (command == "jog") {
        Reply(device_.PressJog());
    } else if (command == "volts-off") {
        Reply(device_.SwitchVoltsOff());
    } else if (command == "barcode") {
        if (argument.empty()) {
            return "error: barcode needs the scanned text";
        }
        Reply(TestSetDevice::Barcode(argument));
    } else if (command == "startup-error") {
        Reply(device_.StartUpError());
    } else if (command == "test-error") {
        Reply(device_.TestError());
    } else if (command == "distortion") {
        Reply(device_.DistortionReport());
    } else if (command == "noise") {
        char* end = nullptr;
        const double rate = std::strtod(argument.c_str(), &end);
        // end equal to the start means strtod read no number, e.g. "noise x"; the new rate reuses
        // the seed from the options.
        if (end == argument.c_str() || rate < 0 || rate > 1) {
            return "error: noise takes a rate from 0 to 1";
        }
        line_.SetNoise(rate, options_.seed);
    } else if (command == "unplug") {
        line_.SetPlugged(false);
    } else if (command == "plug") {
        line_.SetPlugged(true);
    } else if (command == "registration") {
        // Registration and standard error are written straight into the device's configuration, so
        // they change the next revolution and energy readings.
        if (!ParseRegistration(argument, meter.registration)) {
            return "error: registration takes one percentage or three (A,B,C)";
        }
    } else if (command == "standard-error") {
        if (!ParseStandardError(argument, device_.Config().standardErrorPercent)) {
            return "error: standard-error takes one percentage or three (A,B,C), -50 to 50";
        }
    } else if (command == "not-installed") {
        if (argument != "on" && argument != "off") {
            return "error: not-installed takes on or off";
        }
        meter.notInstalled = argument == "on";
    } else if (command == "creep") {
        char* end = nullptr;
        const double rpm = std::strtod(argument.c_str(), &end);
        if (end == argument.c_str() || rpm < 0) {
            return "error: creep takes revolutions a minute";
        }
        meter.creepRevsPerMinute = rpm;
    } else if (command == "status") {
        // Apart from a blank line, status is the only command whose answer is neither "ok" nor an
        // error.
        return device_.Status(Now());
    } else if (command == "quit") {
        // Only a flag is set; the loop ends when its condition is next checked, after the rest of
        // this pass.
        quit_ = true;
    } else {
        return "error: unknown command " + command + " (see --help)";
    }
    return "ok";
}

int Simulator::Run() {
    struct sigaction action {};
    // sa_flags is left zero, with no SA_RESTART, so a signal makes poll fail with EINTR and the
    // loop re-checks signalled at once.
    action.sa_handler = OnSignal;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    ::signal(SIGPIPE, SIG_IGN);

    // SIGPIPE is ignored just above, so a write to a client that has gone fails with an error
    // instead of ending the process.
    std::string error;
    // A control socket is opened only when a path was given; failing to open it ends Run with
    // status 1 before any polling.
    const int listener = options_.controlPath.empty() ? -1 : ListenOn(options_.controlPath, error);
    if (!options_.controlPath.empty() && listener < 0) {
        std::fprintf(stderr, "testset-sim: %s\n", error.c_str());
        return 1;
    }
    // Each control client keeps its own partial line between reads.
    struct Client {
        int fd;
        std::string buffer;
    };
    std::vector<Client> clients;
    bool readStdin = options_.readStdin;
    std::string stdinBuffer;

    while (!quit_ && signalled == 0) {
        // The poll list is rebuilt each pass in a fixed order (line, stdin, listener, clients),
        // and the reads below walk it with at in that same order.
        std::vector<pollfd> fds = {{line_.Fd(), POLLIN, 0}};
        if (readStdin) {
            fds.push_back({STDIN_FILENO, POLLIN, 0});
        }
        if (listener >= 0) {
            fds.push_back({listener, POLLIN, 0});
        }
        for (const auto& client : clients) {
            fds.push_back({client.fd, POLLIN, 0});
        }
        int timeout = -1;
        if (const auto next = device_.NextEventTime()) {
            // Simulated seconds to the device's next event become wall milliseconds: 30 s ahead at
            // speedup 10 gives 3000. The value is rounded up and clamped to 0..60000, so a past
            // event polls without waiting and a far one wakes the loop at least once a minute.
            const double wait = (*next - Now()) / options_.speedup * 1000;
            timeout = static_cast<int>(std::clamp(std::ceil(wait), 0.0, 60000.0));
        }
        // Due late replies are sent before waiting, and the earlier of the two deadlines wins; -1
        // from both means poll blocks until input.
        if (const int late = SendLateReplies(); late >= 0) {
            timeout = timeout < 0 ? late : std::min(timeout, late);
        }
        // EINTR from a signal just carries on; any other poll error ends the loop, and Run still
        // returns 0.
        if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) {
            break;
        }
        size_t at = 0;
        if (fds[at++].revents != 0) {
            OnLineBytes(line_.Receive());
        }
        if (readStdin) {
            if (fds[at++].revents != 0) {
                char buffer[256];
                const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
                if (n <= 0) {
                    readStdin = false;  // end of input: keep serving the line
                } else {
                    stdinBuffer.append(buffer, static_cast<size_t>(n));
                    // Panel answers for stdin go to stderr, one per complete line; a partial line
                    // waits in stdinBuffer.
                    for (const auto& line : Lines(stdinBuffer)) {
                        const auto answer = Panel(line);
                        if (!answer.empty()) {
                            std::fprintf(stderr, "%s\n", answer.c_str());
                        }
                    }
                }
            }
        }
        if (listener >= 0 && fds[at++].revents != 0) {
            // A client accepted here gets no pollfd until the next pass; the at < fds.size() check
            // below keeps it from being read now.
            const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) {
                clients.push_back({client, {}});
            }
        }
        for (size_t c = 0; c < clients.size() && at < fds.size(); ++c, ++at) {
            if (fds[at].revents == 0) {
                continue;
            }
            char buffer[256];
            const ssize_t n = ::read(clients[c].fd, buffer, sizeof buffer);
            // On end of file or a read error the client is closed and marked -1 rather than
            // erased, so c stays in step with at for the rest of this loop; erase_if removes it
            // afterwards.
            if (n <= 0) {
                ::close(clients[c].fd);
                clients[c].fd = -1;
                continue;
            }
            clients[c].buffer.append(buffer, static_cast<size_t>(n));
            for (const auto& line : Lines(clients[c].buffer)) {
                // Every answer, empty ones included, is written back with a newline, and the
                // write's result is not checked.
                const auto answer = Panel(line) + "\n";
                [[maybe_unused]] auto written =
                    ::write(clients[c].fd, answer.data(), answer.size());
            }
        }
        std::erase_if(clients, [](const Client& c) { return c.fd < 0; });
        // Runs whose end time has passed are reported after input is handled, and each reply goes
        // through Reply like any other.
        for (const auto& reply : device_.Advance(Now())) {
            Reply(reply);
            if (device_.Config().meter.demandReading > 0) {
                std::fprintf(stderr, "demand register reads %.4f kW\n",
                             device_.Config().meter.demandReading);
            }
        }
    }
    // On leaving, the clients and the listener are closed and the socket file is removed.
    for (const auto& client : clients) {
        ::close(client.fd);
    }
    if (listener >= 0) {
        ::close(listener);
        ::unlink(options_.controlPath.c_str());
    }
    return 0;
}

}  // namespace tarvex::sim
