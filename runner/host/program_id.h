#pragma once
// Fixed texts of the desktop program.
#include <string_view>

namespace runner {

// The program id: the single-instance names, the update-in-progress lock's
// fallback stem and the desktop identity are built from it.
inline constexpr std::string_view kProgramId = "ovelin_dareduziv";

inline constexpr std::string_view kMainWindowTitle = "Ovelin Dareduziv";

}  // namespace runner
