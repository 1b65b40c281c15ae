#pragma once
// Fixed texts of the desktop program.
#include <string_view>

#include "platform/instance/update_in_progress.h"

namespace runner {

// The program id: the single-instance names, the update-in-progress lock's
// fallback stem and the desktop identity are built from it.
inline constexpr std::string_view kProgramId = platform::kProgramStem;

inline constexpr std::string_view kMainWindowTitle = "Ovelin Dareduziv";

}  // namespace runner
