#pragma once

#include <optional>
#include <string>
#include <vector>

#include "results/LimitSet.h"

namespace tarvex {

// The meter's error curve from its results list: each load point of the plan
// on the x axis (load point i at x = i), a series of points per element for As
// Found and for As Left, and the pass band each point is judged against. In
// percent registration, or percent error when the list shows that.
struct ErrorCurve {
    struct Point {
        double x = 0, y = 0;
        int row = 0;  // the results list's row number
        bool operator==(const Point&) const = default;
    };
    struct Series {
        std::string element;  // "All Element", "Left Element", ...
        bool asLeft = false;
        std::vector<Point> points;
        std::string Name() const;  // "All Element As Found"
        bool operator==(const Series&) const = default;
    };
    // The band over [from, to) on the x axis, in the curve's unit.
    struct BandStep {
        double from = 0, to = 0, lower = 0, upper = 0;
        bool operator==(const BandStep&) const = default;
    };

    bool percentError = false;
    std::vector<std::string> loadPoints;  // "FL", "LL", "PF"; "VARH FL" with several energies
    std::vector<Series> series;           // only those with a point
    std::vector<BandStep> band;           // empty without a limit set
    bool limitSetNamed = true;
    std::vector<int> notDrawn;  // rows whose result is no usable value (999.990)
    double yLow = 0, yHigh = 0;

    std::string YTitle() const { return percentError ? "Percent error" : "Percent registration"; }
    // What the plot cannot show: rows read no usable value, no limit set.
    std::string Note() const;
    bool operator==(const ErrorCurve&) const = default;
};

// Builds the curve from the results list's rows as shown (`percentError` says
// in which unit) and the form's limit set, if it names one.
ErrorCurve MakeErrorCurve(const std::vector<std::string>& rows, bool percentError,
                          const std::optional<LimitSet>& limits);

}  // namespace tarvex
