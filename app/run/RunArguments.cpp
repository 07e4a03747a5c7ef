/*
 * Turns tarvex-run's command line into a RunArguments and supplies its help text.
 * ParseRunArguments walks argv once. The flags stand alone, and every other option takes the next
 * argument as its value, which is length-checked and then checked as a number where the option
 * needs one. The first bad argument stops parsing with a message in error; after the loop, a help
 * request returns at once, and otherwise the required combinations are checked.
 */
#include "app/run/RunArguments.h"

#include <string_view>

#include "db/SqlText.h"

namespace tarvex {

// Printed for --help; the exit statuses it lists are the values RunPlan leaves in
// RunOutcome::status.
const char* RunUsage() {
    return R"(Usage: tarvex-run [--user NAME --password TEXT] [--group NAME]
                  (--form NAME | --form-id N) [--plan N] [--cal-id N]
                  --meter-id TEXT [--secondary-id TEXT] [--port N] [--store] [--json]
                  [--yes | --no] [--demand-reading KW] [--register-reading KWH]
                  [--failure-code CODE]

Runs one meter through a plan on the test set, exactly as the station's main screen
does, without a window. It reads the station's profile and database ("DBPath") and
opens the port the Options name.

  --user NAME --password TEXT   log in; without a user the run is refused
  --group NAME                  the plan group to select first
  --form NAME                   the form (or plan) by name
  --form-id N                   the form by number
  --plan N                      the meter plan of the form (default 0)
  --cal-id N                    the calibration set (default: the profile's "CalID")
  --meter-id TEXT               the meter under test (required)
  --secondary-id TEXT           its secondary ID
  --port N                      the test set's port instead of the Options' one
  --store                       store the results at the end, as Automatic Save "On"
                                does (with the logs); without it nothing is stored
  --json                        one JSON document on standard output
  --yes | --no                  the answer to every yes/no question of the run
  --demand-reading KW           the meter's demand reading, for demand subtests
  --register-reading KWH        the meter's register reading (Register As Found)
  --failure-code CODE           the failure code a failed meter is stored with (one
                                of the station's error codes); without it a failed
                                meter is not stored
  --help                        this text

Standard output: each subtest's row with its result and verdict, then the averages.
Standard error: progress and every message the operator would have seen.
Exit status: 0 every row passed, 1 a row failed, 2 the plan could not run or its
results could not be stored (a question without an answer, no test set, bad
arguments, a database error), 3 the meter was stored but a log could not be
written (the log is named; its block is written at the next store or start).
SIGINT or SIGTERM stops the run as Stop does.
)";
}

std::optional<RunArguments> ParseRunArguments(int argc, const char* const* argv,
                                              std::string& error) {
    RunArguments args;
    // Checks the text through SqlWholeNumber against int's limits before calling stoi, so stoi
    // only sees text that check accepted; on refusal, error names both the option and the text.
    const auto whole = [&](const std::string& option, const char* text) -> std::optional<int> {
        const auto number = SqlWholeNumber(text, -2147483648LL, 2147483647LL);
        if (!number) {
            error = option + " takes a whole number, not \"" + text + "\"";
            return std::nullopt;
        }
        return std::stoi(*number);
    };
    // argv[0] is the program's name, so reading starts at 1.
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const auto flag = [&](bool& target) { target = true; };
        if (option == "--help" || option == "-h") {
            flag(args.help);
            continue;
        }
        if (option == "--store") {
            flag(args.store);
            continue;
        }
        if (option == "--json") {
            flag(args.json);
            continue;
        }
        // Repeating the same answer is allowed; only --yes together with --no is refused, in
        // either order.
        if (option == "--yes" || option == "--no") {
            if (args.answer && *args.answer != (option == "--yes")) {
                error = "--yes and --no cannot both be given";
                return std::nullopt;
            }
            args.answer = option == "--yes";
            continue;
        }
        // Every other argument needs a value after it. A last argument with none is reported as a
        // missing value if it starts with "--", else as unknown, e.g. "--meter-id" alone versus
        // "x".
        if (i + 1 >= argc) {
            error = option.rfind("--", 0) == 0 ? option + " needs a value"
                                               : "unknown argument \"" + option + "\"";
            return std::nullopt;
        }
        // The value is taken before the option is known, so an unknown option followed by a word
        // is reported only after that word has been consumed.
        const char* value = argv[++i];
        // Every value is held to the text column length, the same limit the station's text fields
        // keep.
        if (std::string_view(value).size() > static_cast<size_t>(kTextColumnLength)) {
            error = option + " holds at most " + std::to_string(kTextColumnLength) + " characters";
            return std::nullopt;
        }
        // A repeated option keeps its last value.
        if (option == "--user") {
            args.user = value;
        } else if (option == "--password") {
            args.password = value;
            args.passwordGiven = true;
        } else if (option == "--group") {
            args.group = value;
        } else if (option == "--form") {
            args.formName = value;
        } else if (option == "--meter-id") {
            args.meterId = value;
        } else if (option == "--secondary-id") {
            args.secondaryId = value;
        } else if (option == "--failure-code") {
            args.failureCode = value;
        } else if (option == "--demand-reading" || option == "--register-reading") {
            // The reading is kept as the text given, once SqlNumber accepts it.
            if (!SqlNumber(value)) {
                error = option + " takes a number, not \"" + value + "\"";
                return std::nullopt;
            }
            (option == "--demand-reading" ? args.demandReading : args.registerReading) = value;
        } else if (option == "--form-id" || option == "--plan" || option == "--cal-id" ||
                   option == "--port") {
            const auto number = whole(option, value);
            if (!number) {
                return std::nullopt;
            }
            if (option == "--form-id") {
                args.formId = number;
            } else if (option == "--plan") {
                args.planId = *number;
            } else if (option == "--cal-id") {
                args.calId = number;
            } else if (*number < 1 || *number > 20) {
                error = "--port takes a port from 1 to 20";
                return std::nullopt;
            } else {
                args.port = number;
            }
        } else {
            error = "unknown argument \"" + option + "\"";
            return std::nullopt;
        }
    }
    // --help skips the checks below, so "tarvex-run --help" on its own succeeds.
    if (args.help) {
        return args;
    }
    // Exactly one of --form and --form-id must be given: the two sides are equal when both or
    // neither are given. An empty --form "" counts as not given.
    if (args.formName.empty() == !args.formId.has_value()) {
        error = "give the plan's form with --form NAME or --form-id N (one of them)";
        return std::nullopt;
    }
    if (args.meterId.empty()) {
        error = "--meter-id is required";
        return std::nullopt;
    }
    // --password "" still counts as given, which is why passwordGiven is checked rather than an
    // empty password; --password without --user is accepted.
    if (!args.user.empty() && !args.passwordGiven) {
        error = "--user needs --password";
        return std::nullopt;
    }
    return args;
}

}  // namespace tarvex
