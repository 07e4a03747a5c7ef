// tarvex-export: the station's stored tests as CSV or JSON, for a shop's systems.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <vector>

#include "app/export/ExportArguments.h"
#include "db/CDbConnection.h"
#include "platform/OperatorMessage.h"
#include "platform/Profile.h"
#include "platform/ProfileKeys.h"
#include "results/StoredTestExport.h"

namespace {

// Prints the reason on standard error and gives exit status 2, which every failure below returns
// through here.
int Fail(const std::string& why) {
    std::cerr << "tarvex-export: " << why << std::endl;
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string error;
    const auto args = tarvex::ParseExportArguments(argc, argv, error);
    if (!args) {
        // A parse error prints the usage text after the message. --help alone prints the usage to
        // standard output and exits 0.
        std::cerr << "tarvex-export: " << error << "\n\n" << tarvex::ExportUsage();
        return 2;
    }
    if (args->help) {
        std::cout << tarvex::ExportUsage();
        return 0;
    }
    // The database layer's messages go to standard error; nobody is asked anything.
    tarvex::SetMessageHandler([](const tarvex::OperatorMessage& m) {
        std::cerr << "tarvex-export: " << m.text << std::endl;
        // A yes/no question is answered No, so nothing that asks for an operator's consent goes
        // ahead.
        return m.buttons == tarvex::MessageButtons::YesNo ? tarvex::MessageAnswer::No
                                                          : tarvex::MessageAnswer::Ok;
    });
    // --database wins over the profile; the profile is read only when no --database was given.
    std::string database = args->database;
    if (database.empty()) {
        tarvex::Profile profile;
        if (const auto problem = profile.Problem(); !problem.empty()) {
            return Fail(problem);
        }
        database = profile.GetProfileString(tarvex::keys::kSettings, tarvex::keys::kDBPath);
        if (database.empty()) {
            return Fail("the profile names no station database (DBPath): give --database");
        }
    }
    tarvex::CDbConnection db;
    // The database is opened read-only, and any result other than 1 counts as failure.
    if (db.Open(database, false, tarvex::CDbConnection::Access::ReadOnly) != 1) {
        return Fail("the station database " + database + " cannot be opened");
    }
    auto filter = args->filter;
    if (!args->formNumber.empty()) {
        std::vector<int> ids;
        // Form numbers are compared as exact text, so "16" does not match "016". Both no match and
        // more than one match are refused.
        for (const auto& [id, number] : tarvex::FormNumbers(db)) {
            if (number == args->formNumber) {
                ids.push_back(id);
            }
        }
        if (ids.empty()) {
            return Fail("no form is numbered \"" + args->formNumber + "\"");
        }
        if (ids.size() > 1) {
            return Fail("several forms are numbered \"" + args->formNumber +
                        "\": name one with --form-id");
        }
        filter.formId = ids[0];
    }

    if (args->output.empty()) {
        // Unties the C++ streams from C stdio before the export writes through std::cout.
        std::ios::sync_with_stdio(false);
        if (!tarvex::ExportStoredTests(db, filter, args->order, args->format, std::cout, nullptr,
                                       error)) {
            return Fail(error);
        }
        return 0;
    }
    // Made beside the file and put in its place whole.
    const std::filesystem::path output = args->output;
    // The process ID in the name keeps two exports to the same file from sharing one partial file.
    const auto partial = std::filesystem::path(output.string() + ".partial-" +
                                               std::to_string(::getpid()));
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        if (!out) {
            return Fail("cannot write " + partial.string());
        }
        if (!tarvex::ExportStoredTests(db, filter, args->order, args->format, out, nullptr,
                                       error)) {
            out.close();
            std::filesystem::remove(partial);
            return Fail(error);
        }
        // Closing flushes the buffer, so the stream is checked again afterwards to catch a write
        // that failed only at the flush.
        out.close();
        if (!out) {
            std::filesystem::remove(partial);
            return Fail("cannot write " + partial.string());
        }
    }
    std::error_code renamed;
    // The rename puts the finished file under its name in one step; until then `output` is
    // untouched.
    std::filesystem::rename(partial, output, renamed);
    if (renamed) {
        std::filesystem::remove(partial);
        return Fail("cannot write " + output.string() + ": " + renamed.message());
    }
    return 0;
}
