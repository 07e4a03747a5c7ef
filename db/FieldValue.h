#pragma once

#include <string>

namespace tarvex {

// The type tag of a field value; the numbers are the ones "Unk type %d" shows.
enum class FieldType {
    Null = 1,
    Short = 2,  // 16-bit integer
    Long = 3,   // 32-bit integer
    Single = 4,
    Double = 5,
    Currency = 6,
    Date = 7,
    Text = 8,
    YesNo = 11,
    Binary = 17,
};

// One field of a query row, tagged by the column's declared kind (or, for an
// expression such as COUNT(*), by the value itself).
struct FieldValue {
    FieldType type = FieldType::Null;
    long long integer = 0;  // Short, Long, YesNo
    double real = 0;        // Single (already at single precision), Double, Currency, Date
    std::string text;       // Text, Date given as text

    bool IsNull() const { return type == FieldType::Null; }
    // The value as a number: integers and reals as they are, text read as a
    // number (0 when it is not one), null 0.
    double AsDouble() const;
    long long AsInteger() const;
};

// The display text of a field: "" for null, "%d" for integers, "%10.2f" for
// single and double, the text itself, "TRUE"/"FALSE" for yes/no, and
// "Unk type %d\n" for anything else.
std::string FieldText(const FieldValue& value);

}  // namespace tarvex
