#pragma once

#include <optional>
#include <string>

#include "results/StoredTestExport.h"

namespace tarvex {

// tarvex-export's command line.
struct ExportArguments {
    StoredTestFilter filter;
    std::string formNumber;  // --form: resolved to the form's ID on the database
    StoredTestOrder order = StoredTestOrder::NewestFirst;
    ExportFormat format = ExportFormat::Csv;
    std::string output;    // "" for standard output
    std::string database;  // "" for the profile's "DBPath"
    bool help = false;
};

const char* ExportUsage();

// The arguments, or nothing with `error` saying what is wrong.
std::optional<ExportArguments> ParseExportArguments(int argc, const char* const* argv,
                                                    std::string& error);

}  // namespace tarvex
