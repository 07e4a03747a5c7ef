#pragma once

#include <chrono>
#include <deque>
#include <map>
#include <random>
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
    int SendLateReplies();
    void OnLineBytes(const std::string& bytes);
    void Log(const char* direction, const std::string& text) const;

    SimOptions options_;
    TestSetDevice device_;
    Line line_;
    std::string pending_;  // a command being received
    std::chrono::steady_clock::time_point started_;
    bool quit_ = false;
    struct LateReply {
        std::chrono::steady_clock::time_point due;
        std::string text;
    };
    std::deque<LateReply> late_;                // replies held back by the latency
    std::map<std::string, int> repliesOfCode_;  // for the corruptions
    std::mt19937 random_{1};
};

}  // namespace tarvex::sim
