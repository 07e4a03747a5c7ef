#pragma once

#include <string>

#include "protocol/NorvikDLL.h"

namespace norvik {

// Shows a message through the installed handler, or on standard error.
void ShowLibraryMessage(const std::string& text, MessageStyle style);

}  // namespace norvik
