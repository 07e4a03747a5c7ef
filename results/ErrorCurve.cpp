/*
 * Turns the results list's rows into an ErrorCurve. Each row is parsed into columns, and rows are
 * grouped into load points in the order they first appear; each point's elements are spread over a
 * fixed share of its width. A row's As Found and As Left values become points in series keyed by
 * element and column, and capped values are listed as not drawn. The limit set gives one band per
 * load point and element, and the y range is set from every point and band, with a margin.
 */
#include "results/ErrorCurve.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <set>

#include "platform/TextUtil.h"
#include "results/MeterVerdict.h"
#include "results/ResultRow.h"

namespace tarvex {
namespace {

using C = ResultColumns;

constexpr const char* kElements[] = {"All Element", "Left Element", "Center Element",
                                     "Right Element"};
// The share of a load point's width its points spread over.
constexpr double kSpread = 0.6;

// The index into kElements gives plot order 0 to 3; every other name shares 4, and so one series.
int ElementOrder(const std::string& element) {
    for (int i = 0; i < 4; ++i) {
        if (element == kElements[i]) {
            return i;
        }
    }
    return 4;  // an element of another name comes last
}

std::optional<double> Number(const std::string& shown) {
    const auto text = Trim(shown);
    double value = 0;
    const auto* end = text.data() + text.size();
    // from_chars must consume the whole trimmed text and rejects a leading '+'; isfinite then
    // rejects "inf" and "nan".
    const auto [at, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || at != end || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::string LoadPointName(const ResultColumns& row, bool severalEnergies) {
    // Demand rows get their own load point: "Dmnd FL" stays apart from "FL".
    std::string name = row[C::kType] == "Dmnd" ? "Dmnd " : "";
    if (severalEnergies) {
        name += row[C::kEnergy] + " ";
    }
    return name + row[C::kLoad];
}

}  // namespace

std::string ErrorCurve::Series::Name() const {
    return element + (asLeft ? " As Left" : " As Found");
}

// With notDrawn {3, 7} and a limit set named, the note reads "Rows 3, 7 read no usable values."
std::string ErrorCurve::Note() const {
    std::string note;
    if (!notDrawn.empty()) {
        note = notDrawn.size() == 1 ? "Row " : "Rows ";
        for (size_t i = 0; i < notDrawn.size(); ++i) {
            note += (i == 0 ? "" : ", ") + std::to_string(notDrawn[i]);
        }
        note += notDrawn.size() == 1 ? " read no usable value." : " read no usable values.";
    }
    if (!limitSetNamed) {
        note += std::string(note.empty() ? "" : " ") + "The plan names no limit set: no pass band.";
    }
    return note;
}

ErrorCurve MakeErrorCurve(const std::vector<std::string>& rows, bool percentError,
                          const std::optional<LimitSet>& limits) {
    ErrorCurve curve;
    curve.percentError = percentError;
    curve.limitSetNamed = limits.has_value();
    std::vector<ResultColumns> parsed;
    std::set<std::string> energies;
    for (const auto& text : rows) {
        parsed.push_back(ParseRow(text));
        // Collects the distinct energies, so load point names carry the energy only when there is
        // more than one.
        energies.insert(parsed.back()[C::kEnergy]);
    }
    // Load points in the order the plan reaches them; each with its elements.
    std::map<std::string, int> pointOf;
    std::vector<std::set<int>> elementsAt;
    std::vector<int> pointOfRow;
    for (const auto& row : parsed) {
        const auto name = LoadPointName(row, energies.size() > 1);
        // The new index is the current count, so load points keep the order in which they first
        // appear.
        const auto [at, added] = pointOf.emplace(name, static_cast<int>(curve.loadPoints.size()));
        if (added) {
            curve.loadPoints.push_back(name);
            elementsAt.emplace_back();
        }
        elementsAt[static_cast<size_t>(at->second)].insert(ElementOrder(row[C::kElement]));
        pointOfRow.push_back(at->second);
    }
    // An element's place within its load point: the elements there, spread evenly.
    const auto xOf = [&](int point, int element) {
        const auto& here = elementsAt[static_cast<size_t>(point)];
        const auto slot = std::distance(here.begin(), here.find(element));
        const auto count = static_cast<double>(here.size());
        // With three elements at point 1, slots 0, 1 and 2 land at 0.8, 1.0 and 1.2; a lone
        // element sits at the point itself.
        return point + kSpread * ((static_cast<double>(slot) + 0.5) / count - 0.5);
    };
    // Only the band is shifted, by -100 in percent error: limits of 98 to 102 become -2 to 2.
    const double offset = percentError ? -100 : 0;

    // Keyed by element order, then asLeft, so for each element its As Found series comes before
    // its As Left series.
    std::map<std::pair<int, bool>, ErrorCurve::Series> series;
    std::map<std::pair<int, int>, LimitBand> bandOf;  // (load point, element) -> band
    double low = INFINITY, high = -INFINITY;
    for (size_t i = 0; i < parsed.size(); ++i) {
        const auto& row = parsed[i];
        const int n = static_cast<int>(i) + 1;
        const int element = ElementOrder(row[C::kElement]);
        const double x = xOf(pointOfRow[i], element);
        bool capped = false;
        for (const bool asLeft : {false, true}) {
            const auto& shown = row[asLeft ? C::kAsLeft : C::kAsFound];
            // A capped result lists the row in notDrawn, yet the row's other column may still be
            // drawn. Text that is neither capped nor a number is skipped without a note.
            if (CappedResult(shown)) {
                capped = true;
                continue;
            }
            if (const auto value = Number(shown)) {
                auto& s = series[{element, asLeft}];
                s.element = row[C::kElement];
                s.asLeft = asLeft;
                s.points.push_back({x, *value, n});
                low = std::min(low, *value);
                high = std::max(high, *value);
            }
        }
        if (capped) {
            curve.notDrawn.push_back(n);
        }
        if (limits) {
            if (const auto band = limits->For(row[C::kType], row[C::kElement], row[C::kLoad])) {
                // emplace keeps the first row's band for a given (load point, element) pair.
                bandOf.emplace(std::pair{pointOfRow[i], element}, *band);
            }
        }
    }
    for (auto& [key, s] : series) {
        curve.series.push_back(std::move(s));
    }
    // The band steps at the midpoints between a load point's elements and fills
    // the load point's width, so it reads as one band along the curve.
    for (const auto& [key, band] : bandOf) {
        const auto& [point, element] = key;
        const auto& here = elementsAt[static_cast<size_t>(point)];
        const auto at = here.find(element);
        const double x = xOf(point, element);
        const double step = kSpread / static_cast<double>(here.size());
        // The outer edges reach the load point's half-width: three elements at point 1 give steps
        // 0.5–0.9, 0.9–1.1 and 1.1–1.5.
        const double from = at == here.begin() ? point - 0.5 : x - step / 2;
        const double to = std::next(at) == here.end() ? point + 0.5 : x + step / 2;
        curve.band.push_back({from, to, band.lower + offset, band.upper + offset});
        low = std::min(low, band.lower + offset);
        high = std::max(high, band.upper + offset);
    }
    // low stays at +∞ only when no value and no band were seen.
    if (low > high) {  // nothing to draw: the axis around the ideal
        low = high = percentError ? 0 : 100;
    }
    // The margin is 15% of the span but at least 0.1: values from 99 to 101 give 98.7 to 101.3,
    // and the ideal 100 alone gives 99.9 to 100.1.
    const double margin = std::max((high - low) * 0.15, 0.1);
    curve.yLow = low - margin;
    curve.yHigh = high + margin;
    return curve;
}

}  // namespace tarvex
