#pragma once

#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace tarvex::test {

// The simulator program, started deterministic on a link in the test's folder,
// its panel reachable through a control socket there.
class SimulatorProcess {
  public:
    SimulatorProcess(const std::string& program, const std::filesystem::path& link,
                     const std::filesystem::path& db, std::vector<std::string> extra = {})
        : control_(link.string() + ".panel") {
        std::vector<std::string> args = {program,     "--link",     link.string(),     "--db",
                                         db.string(), "--no-stdin", "--deterministic", "--control",
                                         control_};
        args.insert(args.end(), extra.begin(), extra.end());
        int out[2];
        if (::pipe(out) != 0) {
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            // A test that dies takes its simulator with it: nothing is left holding
            // the test runner's output.
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            ::dup2(out[1], STDOUT_FILENO);
            ::close(out[0]);
            std::vector<char*> argv;
            for (auto& a : args) {
                argv.push_back(a.data());
            }
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            _exit(127);
        }
        ::close(out[1]);
        // Its first line names the terminal: it is ready.
        char c;
        while (::read(out[0], &c, 1) == 1 && c != '\n') {
            name_ += c;
        }
        ::close(out[0]);
    }
    ~SimulatorProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    SimulatorProcess(const SimulatorProcess&) = delete;
    SimulatorProcess& operator=(const SimulatorProcess&) = delete;

    const std::string& Name() const { return name_; }

    // One command on the operator's panel ("volts-off", "barcode Y712345678").
    bool Panel(const std::string& command, std::string* answer = nullptr) const {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            return false;
        }
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, control_.c_str(), sizeof address.sun_path - 1);
        bool connected = false;
        for (int i = 0; i < 200 && !connected; ++i) {
            connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
            if (!connected) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        const std::string line = command + "\n";
        const bool sent =
            connected && ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
        if (sent && answer != nullptr) {
            // The panel answers with one line.
            char c;
            while (::read(fd, &c, 1) == 1 && c != '\n') {
                *answer += c;
            }
        }
        ::close(fd);
        return sent;
    }
    // The panel's "status" line ("model 64, outputs on, ...").
    std::string Status() const {
        std::string answer;
        Panel("status", &answer);
        return answer;
    }

  private:
    pid_t pid_ = -1;
    std::string name_;
    std::string control_;
};

}  // namespace tarvex::test
