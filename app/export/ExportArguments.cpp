/*
 * Turns tarvex-export's command line into an ExportArguments, reading options from left to right
 * into the filter, order, format, output and database fields. Each option that takes a value
 * consumes the next argument. The first bad option, bad value or missing value stops parsing with
 * `error` set. Two checks run only after all options are read, because each involves a pair: a
 * form given both by number and by ID, and a --from later than --to. ExportUsage holds the text
 * printed with an error or for --help.
 */
#include "app/export/ExportArguments.h"

#include <cctype>
#include <cstring>

#include "db/SqlText.h"

namespace tarvex {
namespace {

// "YYYY-MM-DD" of a real calendar day.
bool IsDay(const std::string& text) {
    // The layout is checked before any std::stoi, so every conversion below sees only digits.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') {
        return false;
    }
    for (const int i : {0, 1, 2, 3, 5, 6, 8, 9}) {
        if (!std::isdigit(static_cast<unsigned char>(text[static_cast<size_t>(i)]))) {
            return false;
        }
    }
    const int year = std::stoi(text.substr(0, 4));
    const int month = std::stoi(text.substr(5, 2));
    const int day = std::stoi(text.substr(8, 2));
    // February is listed as 29 and lowered to 28 below for years that are not leap years.
    static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Under the Gregorian rule 2024 and 2000 are leap years and 1900 is not, so "1900-02-29" fails
    // while "2000-02-29" passes.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // The month range is tested first, so kDays is only indexed with months 1 to 12.
    return month >= 1 && month <= 12 && day >= 1 &&
           day <= (month == 2 && !leap ? 28 : kDays[month - 1]);
}

}  // namespace

const char* ExportUsage() {
    return R"(Usage: tarvex-export [--meter-id TEXT] [--secondary-id TEXT]
                     [--from YYYY-MM-DD] [--to YYYY-MM-DD] [--form NUMBER | --form-id N]
                     [--plan NAME] [--operator NAME] [--verdict pass|fail|any]
                     [--history] [--order newest|meter-id] [--format csv|json]
                     [--output FILE] [--database PATH|URI]

Writes the station's stored tests and their result rows, for a shop's own systems.
It reads the station database the profile names ("DBPath") and changes nothing.

  --meter-id TEXT       tests whose Meter ID contains TEXT (whatever its case)
  --secondary-id TEXT   tests of this Secondary ID
  --from, --to DAY      tests made on or after, on or before this day
  --form NUMBER         tests made on the form of this number ("16")
  --form-id N           tests made on the form of this ID
  --plan NAME           tests made with this plan
  --operator NAME       tests made by this operator
  --verdict pass|fail|any
                        tests whose every row passed, or with a failed row
  --history             the earlier tests of each meter too (those a retest
                        replaced), each with its visit number
  --order newest|meter-id
                        newest first (the default), or by Meter ID with a meter's
                        earlier visits before its latest test
  --format csv|json     CSV (the default): RFC 4180, UTF-8, a header line, then one
                        line per result row with its test's fields repeated; JSON:
                        an array of tests, each with its "rows"
  --output FILE         write FILE (made whole or not at all) instead of standard
                        output
  --database PATH|URI   another station database (a file or a postgresql:// URI)
  --help                this text

Exit status: 0 written, 2 not written (bad arguments, a database or file error;
the message says which).
)";
}

std::optional<ExportArguments> ParseExportArguments(int argc, const char* const* argv,
                                                    std::string& error) {
    ExportArguments args;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        // Takes the next argument by advancing the loop's i, so the loop does not read it again as
        // an option. It returns null with `error` set when no argument follows or the text is too
        // long.
        const auto value = [&]() -> const char* {
            if (i + 1 >= argc) {
                error = option + " needs a value";
                return nullptr;
            }
            const char* text = argv[++i];
            // The length limit is kTextColumnLength and applies to every value, days and words
            // included.
            if (std::strlen(text) > static_cast<size_t>(kTextColumnLength)) {
                error = option + " takes at most 255 characters";
                return nullptr;
            }
            return text;
        };
        // Copies a value into its field only when one was read. On false the caller returns
        // nothing, with `error` already set by value().
        const auto take = [&](std::string& into) {
            const char* text = value();
            if (text != nullptr) {
                into = text;
            }
            return text != nullptr;
        };
        if (option == "--help") {
            // --help only sets a flag and the remaining arguments are still parsed, so a bad
            // option after it still fails.
            args.help = true;
        } else if (option == "--history") {
            args.filter.history = true;
        } else if (option == "--meter-id") {
            // A repeated option overwrites the earlier value, so the last one given wins.
            if (!take(args.filter.meterIdContains)) {
                return std::nullopt;
            }
        } else if (option == "--secondary-id") {
            if (!take(args.filter.secondaryId)) {
                return std::nullopt;
            }
        } else if (option == "--from" || option == "--to") {
            std::string day;
            if (!take(day)) {
                return std::nullopt;
            }
            if (!IsDay(day)) {
                error = option + " takes a day as YYYY-MM-DD, not \"" + day + "\"";
                return std::nullopt;
            }
            (option == "--from" ? args.filter.fromDay : args.filter.toDay) = day;
        } else if (option == "--form") {
            if (!take(args.formNumber)) {
                return std::nullopt;
            }
        } else if (option == "--form-id") {
            std::string id;
            if (!take(id)) {
                return std::nullopt;
            }
            // The bounds 1 to 2147483647 keep the number within an int, so the std::stoi below
            // fits. "0" is below the bound and is refused.
            const auto number = SqlWholeNumber(id, 1, 2147483647LL);
            if (!number) {
                error = "--form-id takes a form's number above 0, not \"" + id + "\"";
                return std::nullopt;
            }
            args.filter.formId = std::stoi(*number);
        } else if (option == "--plan") {
            if (!take(args.filter.plan)) {
                return std::nullopt;
            }
        } else if (option == "--operator") {
            if (!take(args.filter.operatorId)) {
                return std::nullopt;
            }
        } else if (option == "--verdict" || option == "--order" || option == "--format") {
            std::string word;
            if (!take(word)) {
                return std::nullopt;
            }
            using V = StoredTestFilter::Verdict;
            // Each word is checked only against the option it belongs to, so "--order json" falls
            // through to the shared error below.
            if (option == "--verdict" && (word == "pass" || word == "fail" || word == "any")) {
                args.filter.verdict = word == "pass" ? V::Pass : word == "fail" ? V::Fail : V::Any;
            } else if (option == "--order" && (word == "newest" || word == "meter-id")) {
                args.order =
                    word == "newest" ? StoredTestOrder::NewestFirst : StoredTestOrder::MeterId;
            } else if (option == "--format" && (word == "csv" || word == "json")) {
                args.format = word == "csv" ? ExportFormat::Csv : ExportFormat::Json;
            } else {
                error = option + " does not take \"" + word + "\"";
                return std::nullopt;
            }
        } else if (option == "--output") {
            if (!take(args.output)) {
                return std::nullopt;
            }
        } else if (option == "--database") {
            if (!take(args.database)) {
                return std::nullopt;
            }
        } else {
            error = "unknown option \"" + option + "\"";
            return std::nullopt;
        }
    }
    // --form-id only ever stores 1 or more, so a nonzero form ID together with a form number means
    // the form was named twice. The number itself is resolved to an ID later, against the
    // database.
    if (!args.formNumber.empty() && args.filter.formId != 0) {
        error = "--form and --form-id name the form twice: give one";
        return std::nullopt;
    }
    // Both days have the fixed YYYY-MM-DD layout, so comparing them as strings orders them by
    // date: "2024-01-31" > "2024-01-05". Equal days are accepted.
    if (!args.filter.fromDay.empty() && !args.filter.toDay.empty() &&
        args.filter.fromDay > args.filter.toDay) {
        error = "--from " + args.filter.fromDay + " is after --to " + args.filter.toDay;
        return std::nullopt;
    }
    return args;
}

}  // namespace tarvex
