#pragma once

namespace tarvex::keys {

// Section "Settings" of the per-user profile and its entries.
inline constexpr const char* kSettings = "Settings";
inline constexpr const char* kDBPath = "DBPath";
inline constexpr const char* kFormID = "FormID";
inline constexpr const char* kCalID = "CalID";
inline constexpr const char* kMeterPlanID = "MeterPlanID";
inline constexpr const char* kMachineState = "MachineState";
// The shop's name and address on every page of a test report (section "Report").
inline constexpr const char* kReport = "Report";
inline constexpr const char* kShopName = "ShopName";
inline constexpr const char* kShopAddress = "ShopAddress";
inline constexpr const char* kLogPath = "LogPath";  // read only: the folder of the logs

}  // namespace tarvex::keys
