#include "app/overlay/scratchpad_appearance.h"

namespace app {

ScratchpadAppearance scratchpadAppearanceFromName(std::optional<std::string_view> name) {
  if (!name) return ScratchpadAppearance::solid;
  return memberByName<ScratchpadAppearance>(*name).value_or(ScratchpadAppearance::solid);
}

}  // namespace app
