/*
 * Turns the simulator's command-line words into SimOptions and holds the help text that main
 * prints for --help. Options are read left to right and most set one field, so a repeated option
 * keeps its last value, while each --corrupt adds one more corruption. Plain numbers go through
 * one helper that checks the whole word is a number within a range; per-phase percentages go
 * through a parser that takes one value for all three phases or three separate ones. A bad or
 * unknown option returns nothing with error set; --help returns nothing with error empty, which is
 * how main tells the two apart.
 */
#include "sim/SimOptions.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace tarvex::sim {

// Printed by main when ParseSimOptions returns nothing with an empty error.
const char* const kSimHelp = R"(usage: testset-sim [options]

Stands in for a three-phase meter test set with a meter mounted in it. It opens a
pseudo-terminal (or a real serial line), prints the terminal's name on standard
output, greets with "0011,0011,0011,0011" and answers the station's commands.
Point the station's port at it: key COM<n> of section [Ports] in the profile
(~/.config/Tarvex/Tarvex.ini) names the device, for example COM1=/tmp/testset.

The line
  --link PATH          make PATH a symlink to the pseudo-terminal (an existing
                       symlink is replaced; removed again on exit)
  --tty DEVICE         use a real serial line (9600 baud, 8N1) instead, for a
                       null-modem cable to a station
  --pace               send at the pace of 9600 baud, 8N1 (1.04 ms a byte)
  --noise RATE         drop, garble, double or add a byte for this share of the
                       bytes sent (0 to 1)
  --seed N             seed of the line noise and the jitter (default 1)
  --latency MS[,JITTER]  send every reply MS milliseconds of real time late, and
                       up to JITTER more, always in the order asked (what the
                       station sees of a slow test set or a busy machine)
  --corrupt CODE,N,POS,CHAR  change the character at POS (from 0) of the N-th
                       reply of code CODE to CHAR, e.g. 31,3,7,4 (may be repeated)

The test set
  --db PATH            station database with the range and factor tables
                       (default: qen1.mdb beside this program, else the copy
                       delivered with it)
  --model N            model number reported in the revision record (default 64)
  --hz 60|50           mains frequency; the time base counts Hz x 1440 a second
  --volts-error PCT    how far the voltage outputs are off their set points
                       (what sampling test sets correct for; default 0)
  --standard-error A[,B,C]  percent by which the test set's own reference
                       standard misreads real and reactive energy, per phase
                       (what a calibration corrects; default 0); the meter
                       under test still registers what the outputs deliver
  --cal-seconds S      how long a calibration point is measured: a measure
                       set-up for form 61, 62 or 63 of the calibration kind is
                       gated for S seconds of the test set's time (default 10)
  --speedup N          run the test set's time N times faster than real time
  --deterministic      no randomness but the seeded noise and jitter: the same
                       commands give
                       the same replies

The meter under test
  --registration A[,B,C]  percent registration of the meter, per element
                       (phases A, B, C); 100.25 is a meter 0.25% fast
  --registers wh|varh|vah  what its disk and pulse output register (default wh)
  --kh X               watt-hours per revolution (default: the form's Kh in the
                       station database, found by the form number of the set-up)
  --flags-per-rev N    marks on its disk that the test set counts (default 1);
                       a register test counts N to each kWh its register shows
  --pulses-per-rev N   output pulses per revolution (default 1)
  --creep RPM          revolutions a minute the disk creeps with voltage and no
                       current (default 0)
  --not-installed      the meter is not properly installed: tests end at once
                       with "0028,0002"
  --demand-reading KW  what its demand register shows (printed when a demand
                       test ends)

The operator's panel
  --control PATH       listen on a Unix socket at PATH for panel commands
  --press PATH COMMAND  (alone) press COMMAND on the panel of the simulator
                       listening at PATH, and end
  --no-stdin           do not read panel commands from standard input
  --verbose            log every command and reply on standard error
  --help               this text

Panel commands, one a line (standard input or the control socket):
  start                the start/stop switch ("0038,0404")
  jog                  the jog switch ("0038,0101")
  volts-off            the voltage switched off at the test set ("0038,0200")
  barcode TEXT         a bar-code scan of TEXT (code 3A, one character a field)
  startup-error        a start-up error report ("001F,0001")
  test-error           an error during the test ("002F,0001")
  distortion           a distortion report ("0039,0001")
  noise RATE           line noise from now on
  unplug, plug         pull the cable out and put it back
  registration A[,B,C] change the meter's registration
  standard-error A[,B,C]  change the reference standard's error
  not-installed on|off
  creep RPM
  status               one line on the test set's state, its demand register among it
  quit                 end the simulator
)";

// Reads one or three comma-separated numbers, each from low to high; a single one goes to all
// three phases and two are refused. For example, "100.25" gives 100.25 for A, B and C, and "1,2,3"
// gives 1, 2 and 3.
bool ParsePerPhase(const std::string& text, double (&perPhase)[3], double low, double high) {
    double values[3];
    const char* at = text.c_str();
    int count = 0;
    while (count < 3) {
        char* end = nullptr;
        values[count] = std::strtod(at, &end);
        // end == at means there is no number at this point, as in "" or ",5"; the negated range
        // test also refuses NaN, because any comparison with NaN is false.
        if (end == at || !(values[count] >= low && values[count] <= high)) {
            return false;
        }
        ++count;
        // The text ending right after a number ends the list; anything after it other than a comma
        // is refused.
        if (*end == '\0') {
            break;
        }
        if (*end != ',') {
            return false;
        }
        at = end + 1;
    }
    if (count == 2) {
        return false;
    }
    // perPhase is written only here, so after a failure the caller's values stay as they were.
    for (int p = 0; p < 3; ++p) {
        perPhase[p] = values[count == 1 ? 0 : p];
    }
    return true;
}

bool ParseRegistration(const std::string& text, double (&registration)[3]) {
    double values[3];
    // ParsePerPhase allows 0, so a zero in any phase is refused here; registration is copied out
    // only when all three pass.
    if (!ParsePerPhase(text, values, 0, 1e6) || values[0] <= 0 || values[1] <= 0 ||
        values[2] <= 0) {
        return false;
    }
    std::copy(values, values + 3, registration);
    return true;
}

bool ParseStandardError(const std::string& text, double (&percent)[3]) {
    // Each phase may be from -50 to 50 percent, and percent is written only when the whole text
    // parses.
    return ParsePerPhase(text, percent, -50, 50);
}

std::optional<SimOptions> ParseSimOptions(const std::vector<std::string>& args,
                                          std::string& error) {
    SimOptions options;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Takes the next word as a number from low to high and advances i past it; strtod must use
        // up the whole word. The message prints the bounds with to_string's six decimals, e.g.
        // "--noise takes a number from 0.000000 to 1.000000".
        auto value = [&](double& out, double low, double high) {
            if (i + 1 >= args.size()) {
                error = arg + " needs a value";
                return false;
            }
            char* end = nullptr;
            out = std::strtod(args[++i].c_str(), &end);
            if (*end != '\0' || out < low || out > high) {
                error = arg + " takes a number from " + std::to_string(low) + " to " +
                        std::to_string(high);
                return false;
            }
            return true;
        };
        // Takes the next word as it stands, even an empty one, and advances i past it.
        auto text = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                error = arg + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        // number holds whole-number options before they are cast, and the casts drop any fraction,
        // so "--model 7.9" gives 7.
        double number = 0;
        auto& meter = options.device.meter;
        if (arg == "--help" || arg == "-h") {
            // Clearing error is what tells main that help was asked for rather than that parsing
            // failed.
            error.clear();
            return std::nullopt;
        } else if (arg == "--db") {
            if (!text(options.dbPath))
                return std::nullopt;
        } else if (arg == "--link") {
            if (!text(options.linkPath))
                return std::nullopt;
        } else if (arg == "--tty") {
            if (!text(options.ttyPath))
                return std::nullopt;
        } else if (arg == "--control") {
            if (!text(options.controlPath))
                return std::nullopt;
        } else if (arg == "--pace") {
            options.pace = true;
        } else if (arg == "--deterministic") {
            options.deterministic = true;
        } else if (arg == "--verbose") {
            options.verbose = true;
        } else if (arg == "--no-stdin") {
            options.readStdin = false;
        } else if (arg == "--noise") {
            if (!value(options.noise, 0, 1))
                return std::nullopt;
        } else if (arg == "--latency") {
            std::string latency;
            if (!text(latency))
                return std::nullopt;
            char* end = nullptr;
            // "250,40" gives 250 ms of latency and 40 ms of jitter; without a comma the jitter
            // keeps its default. Both must be non-negative and their sum at most 60000.
            options.latencyMs = std::strtod(latency.c_str(), &end);
            if (*end == ',') {
                options.jitterMs = std::strtod(end + 1, &end);
            }
            if (*end != '\0' || options.latencyMs < 0 || options.jitterMs < 0 ||
                options.latencyMs + options.jitterMs > 60000) {
                error = "--latency takes MS or MS,JITTER, 0 to 60000";
                return std::nullopt;
            }
        } else if (arg == "--corrupt") {
            std::string wanted;
            if (!text(wanted))
                return std::nullopt;
            SimOptions::Corruption corruption;
            // code has room for the two characters and the null that sscanf writes.
            char code[3] = {};
            char character = 0;
            unsigned long position = 0;
            int used = 0;
            // The format takes a code of one or two digits or capital hex letters, the reply
            // count, the position and one character. %n records how many characters were used, and
            // comparing it with the length refuses trailing text; "31,3,7,4" gives code "31", the
            // 3rd reply, position 7 and character '4'.
            if (std::sscanf(wanted.c_str(), "%2[0-9A-F],%d,%lu,%c%n", code, &corruption.nth,
                            &position, &character, &used) != 4 ||
                static_cast<std::size_t>(used) != wanted.size() || corruption.nth < 1) {
                error = "--corrupt takes CODE,N,POS,CHAR, e.g. 31,3,7,4";
                return std::nullopt;
            }
            corruption.code = code;
            corruption.position = position;
            corruption.character = character;
            options.corruptions.push_back(corruption);
        } else if (arg == "--seed") {
            // Up to 4e9, which fits in a 32-bit unsigned seed.
            if (!value(number, 0, 4e9))
                return std::nullopt;
            options.seed = static_cast<unsigned>(number);
        } else if (arg == "--model") {
            if (!value(number, 1, 99))
                return std::nullopt;
            options.device.model = static_cast<int>(number);
        } else if (arg == "--hz") {
            // The range check alone would let 55 through, so only exactly 50 or 60 pass, and this
            // message replaces the one the helper wrote.
            if (!value(number, 50, 60) || (number != 50 && number != 60)) {
                error = "--hz takes 50 or 60";
                return std::nullopt;
            }
            options.device.mainsHz = number;
        } else if (arg == "--volts-error") {
            if (!value(options.device.voltsErrorPercent, -50, 50))
                return std::nullopt;
        } else if (arg == "--standard-error") {
            std::string percent;
            if (!text(percent))
                return std::nullopt;
            if (!ParseStandardError(percent, options.device.standardErrorPercent)) {
                error = "--standard-error takes one percentage or three (A,B,C), -50 to 50";
                return std::nullopt;
            }
        } else if (arg == "--cal-seconds") {
            // A calibration point lasts from 0.01 s to one day (86400 s) of the test set's time.
            if (!value(options.device.calSeconds, 0.01, 86400))
                return std::nullopt;
        } else if (arg == "--speedup") {
            if (!value(options.speedup, 0.001, 100000))
                return std::nullopt;
        } else if (arg == "--registration") {
            std::string registration;
            if (!text(registration))
                return std::nullopt;
            if (!ParseRegistration(registration, meter.registration)) {
                error = "--registration takes one percentage or three (A,B,C), above 0";
                return std::nullopt;
            }
        } else if (arg == "--registers") {
            std::string what;
            if (!text(what))
                return std::nullopt;
            if (what == "wh") {
                meter.registers = Registers::WattHours;
            } else if (what == "varh") {
                meter.registers = Registers::VarHours;
            } else if (what == "vah") {
                meter.registers = Registers::VaHours;
            } else {
                error = "--registers takes wh, varh or vah";
                return std::nullopt;
            }
        } else if (arg == "--kh") {
            if (!value(meter.kh, 0.0001, 100000))
                return std::nullopt;
        } else if (arg == "--flags-per-rev") {
            if (!value(number, 1, 1000))
                return std::nullopt;
            meter.flagsPerRev = static_cast<int>(number);
        } else if (arg == "--pulses-per-rev") {
            if (!value(number, 1, 1000))
                return std::nullopt;
            meter.pulsesPerRev = static_cast<int>(number);
        } else if (arg == "--creep") {
            if (!value(meter.creepRevsPerMinute, 0, 1000))
                return std::nullopt;
        } else if (arg == "--not-installed") {
            meter.notInstalled = true;
        } else if (arg == "--demand-reading") {
            if (!value(meter.demandReading, 0, 1e9))
                return std::nullopt;
        } else {
            error = "unknown option " + arg + " (see --help)";
            return std::nullopt;
        }
    }
    // Checked after the loop, so the order of the two options does not matter.
    if (!options.ttyPath.empty() && !options.linkPath.empty()) {
        error = "--tty and --link do not go together";
        return std::nullopt;
    }
    return options;
}

}  // namespace tarvex::sim
