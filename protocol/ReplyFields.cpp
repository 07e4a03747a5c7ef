/*
 * Reads one base-16 number at the position and moves past it.
 */
#include "protocol/ReplyFields.h"

#include <cstdlib>

namespace norvik {

unsigned long ReplyFields::Number() {
    char* end = nullptr;
    const unsigned long value = std::strtoul(position_, &end, 16);
    position_ = end;
    return value;
}

}  // namespace norvik
