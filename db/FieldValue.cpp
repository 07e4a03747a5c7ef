/*
 * Turns a tagged field value into a number or into its display text, choosing by the type tag.
 * AsInteger returns integer tags as they are and sends every other tag through AsDouble, then
 * rounds. FieldText holds a CNumericScope for the whole call while it formats each tag with its
 * own printf format.
 */
#include "FieldValue.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/TextUtil.h"

namespace tarvex {

double FieldValue::AsDouble() const {
    switch (type) {
        case FieldType::Short:
        case FieldType::Long:
        case FieldType::YesNo:
            return static_cast<double>(integer);
        case FieldType::Single:
        case FieldType::Double:
        case FieldType::Currency:
            return real;
        case FieldType::Text:
        case FieldType::Date:
            // Text, or a Date whose text is empty (then its number in real is used): strtod reads
            // only the leading number, so "12abc" gives 12 and "abc" gives 0.
            return text.empty() ? real : std::strtod(text.c_str(), nullptr);
        default:
            return 0;
    }
}

long long FieldValue::AsInteger() const {
    switch (type) {
        case FieldType::Short:
        case FieldType::Long:
        case FieldType::YesNo:
            return integer;
        default:
            // nearbyint follows the current rounding mode; under the default, halves go to the
            // even neighbour, so 2.5 gives 2 and 3.5 gives 4.
            return static_cast<long long>(std::nearbyint(AsDouble()));
    }
}

std::string FieldText(const FieldValue& value) {
    const CNumericScope c;
    char text[64];
    switch (value.type) {
        case FieldType::Null:
            return "";
        case FieldType::Short:
        case FieldType::Long:
            std::snprintf(text, sizeof text, "%d", static_cast<int>(value.integer));
            return text;
        case FieldType::Single:
        case FieldType::Double:
            // The width of 10 pads on the left: 3.14159 becomes "      3.14", six spaces then four
            // characters.
            std::snprintf(text, sizeof text, "%10.2f", value.real);
            return text;
        case FieldType::Currency:
            std::snprintf(text, sizeof text, "%.2f", value.real);
            return text;
        case FieldType::Date:
            if (!value.text.empty()) {
                return value.text;
            }
            // A Date held only as a number prints with %g, so 45000.5 becomes "45000.5".
            std::snprintf(text, sizeof text, "%g", value.real);
            return text;
        case FieldType::Text:
            return value.text;
        case FieldType::YesNo:
            return value.integer != 0 ? "TRUE" : "FALSE";
        default:
            // The text ends with a newline, and the tag is printed as its enum number.
            std::snprintf(text, sizeof text, "Unk type %d\n", static_cast<int>(value.type));
            return text;
    }
}

}  // namespace tarvex
