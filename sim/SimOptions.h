#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sim/TestSetDevice.h"

namespace tarvex::sim {

struct SimOptions {
    std::string dbPath;       // empty: qen1.mdb beside the program
    std::string linkPath;     // a symlink made to the pseudo-terminal
    std::string ttyPath;      // a real serial line instead of a pseudo-terminal
    std::string controlPath;  // a socket taking panel commands
    double speedup = 1;
    bool deterministic = false;
    bool pace = false;
    bool verbose = false;
    bool readStdin = true;
    double noise = 0;
    unsigned seed = 1;
    double latencyMs = 0;  // every reply this much later (real time), in order
    double jitterMs = 0;   // and up to this much more, drawn from the seed
    // One character of the n-th reply of a code changed on its way out.
    struct Corruption {
        std::string code;  // "31"
        int nth = 1;       // counted from 1
        std::size_t position = 0;
        char character = '0';
    };
    std::vector<Corruption> corruptions;
    DeviceConfig device;
};

// Reads the command line; nothing with `error` set when it is wrong, and with
// `error` empty when help was asked for.
std::optional<SimOptions> ParseSimOptions(const std::vector<std::string>& args, std::string& error);

extern const char* const kSimHelp;

// Reads "100.25" or "100.25,99.8,100.1" into the three elements' registration.
bool ParseRegistration(const std::string& text, double (&registration)[3]);
// Reads "0.5" or "0.5,-0.2,0" into the reference standard's error per phase.
bool ParseStandardError(const std::string& text, double (&percent)[3]);

}  // namespace tarvex::sim
