#pragma once

#include <optional>
#include <string>

namespace tarvex {

class CDbConnection;

// The percent registrations a result must lie between, both inclusive.
struct LimitBand {
    double lower = 0;
    double upper = 0;
};

// A form's limit set: the load limits, the element limits for single elements
// and the demand limits.
struct LimitSet {
    LimitBand fl, ll, pf, element, demand;

    // The band a row is judged against: a "Dmnd" row takes the demand limits, a
    // Left, Center or Right Element the element limits, otherwise its Load's.
    // None for a load that is not FL, LL or PF.
    std::optional<LimitBand> For(const std::string& type, const std::string& elementName,
                                 const std::string& load) const;
};

// The limit set the form names, each limit as the decimal it was typed as; none
// when the form names none that exists.
std::optional<LimitSet> ReadLimitSet(CDbConnection& db, int formId);

}  // namespace tarvex
