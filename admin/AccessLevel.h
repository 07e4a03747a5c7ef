#pragma once

namespace tarvex {

// Access levels of the logged-in operator.
inline constexpr int kNoUser = -1;
inline constexpr int kOperator = 1;
inline constexpr int kSupervisor = 2;
inline constexpr int kService = 3;

}  // namespace tarvex
