#pragma once

#include <array>
#include <string>

namespace tarvex {

// One row of the results list, split into its ten columns. The row's text is the
// truth: the logs and the stored results read it back, so its format never
// changes.
struct ResultColumns {
    enum Column {
        kNo,
        kType,
        kEnergy,
        kElement,
        kLoad,
        kRevs,
        kAsFound,
        kPrevious,
        kAsLeft,
        kPassFail
    };
    std::array<std::string, 10> text;

    std::string& operator[](Column c) { return text[c]; }
    const std::string& operator[](Column c) const { return text[c]; }
};

// Splits a row at its tabs (a double tab acts as one separator) into trimmed
// columns; columns missing at the end stay empty.
ResultColumns ParseRow(const std::string& row);

// The ten-column row: one tab between the first seven columns, two before
// Previous, AsLeft and P-F.
std::string FormatRow(const ResultColumns& columns);

// A row not yet run: its first six columns.
std::string FormatFreshRow(const ResultColumns& columns);

}  // namespace tarvex
