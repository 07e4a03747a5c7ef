/*
 * Reads a form's pass limits from the database into a LimitSet and picks the band that applies to
 * a result row. Each single-precision limit is turned back into the decimal it was typed as.
 */
#include "results/LimitSet.h"

#include <charconv>
#include <cstdlib>

#include "db/CDbConnection.h"

namespace tarvex {
namespace {

// A single-precision limit as the decimal it was typed as: widened bit for bit,
// 102.1 would become 102.09999847 and a result of 102.1 would fail it.
double TypedLimit(double stored) {
    char text[32];
    // to_chars of a float gives the shortest text that reads back as that float; one byte is kept
    // free for the terminator.
    const auto [end, ec] = std::to_chars(text, text + sizeof text - 1, static_cast<float>(stored));
    if (ec != std::errc()) {
        return stored;
    }
    *end = '\0';
    return std::strtod(text, nullptr);
}

}  // namespace

std::optional<LimitBand> LimitSet::For(const std::string& type, const std::string& elementName,
                                       const std::string& load) const {
    // Only FL, LL and PF loads have a band; any other load gets none.
    if (load != "FL" && load != "LL" && load != "PF") {
        return std::nullopt;
    }
    // A demand row takes the demand band, even for a single element.
    if (type == "Dmnd") {
        return demand;
    }
    if (elementName == "Left Element" || elementName == "Center Element" ||
        elementName == "Right Element") {
        return element;
    }
    return load == "FL" ? fl : load == "LL" ? ll : pf;
}

std::optional<LimitSet> ReadLimitSet(CDbConnection& db, int formId) {
    CDbRecordset rs;
    // A nonzero result from OpenQuery, or no matching row, means the form names no limit set.
    if (db.OpenQuery(rs,
                     "SELECT flLower, flUpper, llLower, llUpper, pfLower, pfUpper, elementLower, "
                     "elementUpper, demandLower, demandUpper FROM SelectLimit, testh WHERE "
                     "SelectLimit.LimitDescription = testh.selectlimits AND testh.formid = " +
                         std::to_string(formId)) != 0 ||
        rs.IsEOF()) {
        return std::nullopt;
    }
    const auto band = [&](int first) {
        return LimitBand{TypedLimit(rs.GetFieldValue(first).AsDouble()),
                         TypedLimit(rs.GetFieldValue(first + 1).AsDouble())};
    };
    // Each band reads a lower and upper column pair, in the SELECT's order.
    return LimitSet{band(0), band(2), band(4), band(6), band(8)};
}

}  // namespace tarvex
