/*
 * Turns an appearance name into its enum member, with solid for a missing or unknown name, and a
 * member into a window opacity.
 */
#include "app/overlay/scratchpad_appearance.h"

namespace app {

ScratchpadAppearance scratchpadAppearanceFromName(std::optional<std::string_view> name) {
  if (!name) return ScratchpadAppearance::solid;
  return memberByName<ScratchpadAppearance>(*name).value_or(ScratchpadAppearance::solid);
}

double scratchpadAppearanceOpacity(ScratchpadAppearance appearance) {
  switch (appearance) {
    case ScratchpadAppearance::light:
      return 0.9;
    case ScratchpadAppearance::glass:
      return 0.75;
    case ScratchpadAppearance::solid:
      break;
  }
  // Solid leaves the switch to end here.
  return 1.0;
}

}  // namespace app
