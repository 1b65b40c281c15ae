#include "uiruntime/engine/entry_point.h"

namespace uiruntime {

std::string_view entryPointSymbol(EntryPointName entry) {
  switch (entry) {
    case EntryPointName::Main:
      return "app_main";
    case EntryPointName::OverlayMain:
      return "app_overlay_main";
    case EntryPointName::TourCardMain:
      break;
  }
  return "app_tour_card_main";
}

}  // namespace uiruntime
