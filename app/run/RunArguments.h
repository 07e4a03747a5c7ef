#pragma once

#include <optional>
#include <string>

namespace tarvex {

// What tarvex-run was asked to do.
struct RunArguments {
    std::string user, password;
    bool passwordGiven = false;
    std::string group;
    std::string formName;
    std::optional<int> formId;
    int planId = 0;
    std::optional<int> calId;
    std::string meterId, secondaryId;
    std::optional<int> port;
    bool store = false;
    bool json = false;
    std::optional<bool> answer;  // --yes / --no
    std::optional<std::string> demandReading, registerReading;
    std::optional<std::string> failureCode;  // the code a failed meter is stored with
    bool help = false;
};

// Reads the command line; nothing and `error` set when it is not one tarvex-run
// takes.
std::optional<RunArguments> ParseRunArguments(int argc, const char* const* argv,
                                              std::string& error);

// The --help text.
const char* RunUsage();

}  // namespace tarvex
