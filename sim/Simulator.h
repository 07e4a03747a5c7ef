#pragma once

#include <chrono>
#include <string>

#include "sim/Line.h"
#include "sim/SimOptions.h"
#include "sim/TestSetDevice.h"

namespace tarvex::sim {

// The running simulator: the device, its line, its panel and its clock.
class Simulator {
  public:
    Simulator(SimOptions options, TestSetDevice device);

    // Opens the line and prints its name; false with `error` on failure.
    bool Start(std::string& error);
    // Runs until "quit", end of input with nothing else to serve, or a signal.
    int Run();

    // One panel command; the text for the operator.
    std::string Panel(const std::string& command);

  private:
    double Now() const;
    void Reply(const std::string& reply);
    void OnLineBytes(const std::string& bytes);
    void Log(const char* direction, const std::string& text) const;

    SimOptions options_;
    TestSetDevice device_;
    Line line_;
    std::string pending_;  // a command being received
    std::chrono::steady_clock::time_point started_;
    bool quit_ = false;
};

}  // namespace tarvex::sim
