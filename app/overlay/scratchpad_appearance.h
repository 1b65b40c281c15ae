#pragma once
// The scratchpad's appearance from its stored or transmitted name: the
// member whose name matches exactly (letter case included), else solid.
#include <optional>
#include <string_view>

#include "app/store/enums/overlay_enums.h"

namespace app {

inline constexpr std::string_view kScratchpadAppearancePreference = "ovelin_dareduziv_scratchpad_appearance_v1";

ScratchpadAppearance scratchpadAppearanceFromName(std::optional<std::string_view> name);

// The pad window's opacity while dictation runs with the pad open: solid
// the most opaque, glass the least.
double scratchpadAppearanceOpacity(ScratchpadAppearance appearance);

}  // namespace app
