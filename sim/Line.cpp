/*
 * Serves the simulator's end of a serial line, either the master side of a new pseudo-terminal or
 * a real tty, both set raw at 9600 baud. The descriptor used for sending and receiving is
 * nonblocking, so Receive takes what is waiting and returns, and Send waits on poll when the line
 * is full. Send first passes the reply through optional seeded noise, then writes it whole, or one
 * byte at a time when paced. The plugged flag silences both directions without closing anything,
 * and the destructor removes the symlink it made and closes both ends.
 */
#include "sim/Line.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace tarvex::sim {
namespace {

// Raw mode with no modem control lines (CLOCAL) and the receiver on (CREAD); if the attributes
// cannot be read, the descriptor is left as it is.
void MakeRaw(int fd) {
    termios tio{};
    if (::tcgetattr(fd, &tio) == 0) {
        cfmakeraw(&tio);
        cfsetispeed(&tio, B9600);
        cfsetospeed(&tio, B9600);
        tio.c_cflag |= CLOCAL | CREAD;
        ::tcsetattr(fd, TCSANOW, &tio);
    }
}

}  // namespace

Line::~Line() {
    if (!link_.empty()) {
        ::unlink(link_.c_str());
    }
    if (slave_ >= 0) {
        ::close(slave_);
    }
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool Line::OpenPseudoTerminal(const std::string& link, std::string& error) {
    // grantpt and unlockpt must succeed before the slave side can be opened by its name.
    fd_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0 || ::grantpt(fd_) != 0 || ::unlockpt(fd_) != 0) {
        error = std::string("cannot make a pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    char name[128];
    if (::ptsname_r(fd_, name, sizeof name) != 0) {
        error = "cannot name the pseudo-terminal";
        return false;
    }
    name_ = name;
    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0) {
        error = std::string("cannot open ") + name + ": " + std::strerror(errno);
        return false;
    }
    // The raw settings are made on the slave, the side a station opens by name.
    MakeRaw(slave_);
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
    if (!link.empty()) {
        struct stat info {};
        // lstat looks at the link itself, not its target: an existing symlink is replaced, while
        // any other file is left alone and the open fails.
        if (::lstat(link.c_str(), &info) == 0) {
            if (!S_ISLNK(info.st_mode)) {
                error = link + " exists and is not a symlink: not replaced";
                return false;
            }
            ::unlink(link.c_str());
        }
        if (::symlink(name, link.c_str()) != 0) {
            error = "cannot make the link " + link + ": " + std::strerror(errno);
            return false;
        }
        link_ = link;
    }
    return true;
}

bool Line::AttachTty(const std::string& device, std::string& error) {
    // A real tty is opened nonblocking from the start; O_NOCTTY keeps it from becoming the
    // controlling terminal.
    fd_ = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
        error = "cannot open " + device + ": " + std::strerror(errno);
        return false;
    }
    MakeRaw(fd_);
    name_ = device;
    return true;
}

void Line::SetNoise(double rate, unsigned seed) {
    noise_ = rate;
    // Reseeding makes the same seed give the same noise.
    random_.seed(seed);
}

void Line::Send(const std::string& bytes) {
    if (!plugged_) {
        return;
    }
    std::string out;
    std::uniform_real_distribution<double> chance(0, 1);
    for (const char c : bytes) {
        // Each byte is faulty with probability noise_, and a second draw picks one of four equally
        // likely faults. An added byte is one of the 18 listed characters and goes before the
        // original; a flip toggles one of bits 0 to 6.
        if (noise_ > 0 && chance(random_) < noise_) {
            const double kind = chance(random_);
            if (kind < 0.25) {
                continue;  // dropped
            }
            if (kind < 0.5) {
                out += c;  // doubled
            } else if (kind < 0.75) {
                out += "0123456789ABCDEF,;"[static_cast<int>(chance(random_) * 18) % 18];  // added
            } else {
                out +=
                    static_cast<char>(c ^ (1 << static_cast<int>(chance(random_) * 7)));  // flipped
                continue;
            }
        }
        out += c;
    }
    for (size_t i = 0; i < out.size();) {
        // Paced, each write carries one byte followed by a pause of 1042 µs; otherwise a write
        // takes as much as the line accepts.
        const size_t chunk = pace_ ? 1 : out.size() - i;
        const ssize_t n = ::write(fd_, out.data() + i, chunk);
        if (n < 0) {
            // A full or interrupted write waits up to 100 ms for room and tries again; any other
            // error drops the rest of the reply.
            if (errno == EAGAIN || errno == EINTR) {
                pollfd fd{fd_, POLLOUT, 0};
                ::poll(&fd, 1, 100);
                continue;
            }
            return;
        }
        i += static_cast<size_t>(n);
        if (pace_) {
            // 10 bits a byte at 9600 baud.
            std::this_thread::sleep_for(std::chrono::microseconds(1042));
        }
    }
}

std::string Line::Receive() {
    std::string bytes;
    char buffer[512];
    ssize_t n;
    while ((n = ::read(fd_, buffer, sizeof buffer)) > 0) {
        bytes.append(buffer, static_cast<size_t>(n));
    }
    // Bytes are read even while unplugged and then thrown away, so nothing sent during that time
    // arrives after the cable is put back.
    return plugged_ ? bytes : std::string();
}

}  // namespace tarvex::sim
