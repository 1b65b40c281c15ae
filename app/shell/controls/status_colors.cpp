#include "app/shell/controls/status_colors.h"

namespace app {

const StatusPair& StatusColors::forType(AlertType type) const {
  switch (type) {
    case AlertType::danger:
      return danger;
    case AlertType::warning:
      return warning;
    case AlertType::success:
      return success;
    case AlertType::info:
      break;
  }
  return info;
}

std::string_view alertMarkAsset(AlertType type) {
  return type == AlertType::success ? "assets/check.svg" : "assets/alert.svg";
}

}  // namespace app
