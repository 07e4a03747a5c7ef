#pragma once

#include <random>
#include <string>

namespace tarvex::sim {

// The simulator's end of the serial line: a pseudo-terminal it makes, or a real
// tty it attaches to. Sends whole replies, at 9600 baud when paced, through the
// line noise when there is any, and nothing while the cable is pulled.
class Line {
  public:
    Line() = default;
    ~Line();
    Line(const Line&) = delete;
    Line& operator=(const Line&) = delete;

    // A new pseudo-terminal; its name is Name(). A symlink at `link` (if not
    // empty) points at it until the line is closed.
    bool OpenPseudoTerminal(const std::string& link, std::string& error);
    bool AttachTty(const std::string& device, std::string& error);

    int Fd() const { return fd_; }
    const std::string& Name() const { return name_; }

    void SetPacing(bool pace) { pace_ = pace; }
    void SetNoise(double rate, unsigned seed);
    void SetPlugged(bool plugged) { plugged_ = plugged; }
    bool Plugged() const { return plugged_; }

    void Send(const std::string& bytes);
    // Reads what has arrived; empty when nothing (or the cable is pulled).
    std::string Receive();

  private:
    int fd_ = -1;
    int slave_ = -1;  // kept open so the line survives stations coming and going
    std::string name_;
    std::string link_;
    bool pace_ = false;
    bool plugged_ = true;
    double noise_ = 0;
    std::mt19937 random_;
};

}  // namespace tarvex::sim
