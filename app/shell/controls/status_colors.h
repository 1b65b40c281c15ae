#pragma once
// The status colours of alert banners and snackbars: an accent and a tint
// per alert type, and the banner's mark picture.
#include <string_view>

#include <QColor>

#include "app/store/enums/shell_enums.h"

namespace app {

struct StatusPair {
  QColor accent;
  QColor tint;
};

struct StatusColors {
  StatusPair danger{QColor::fromRgb(0xBB1411), QColor::fromRgb(0xFEF1F1)};
  StatusPair warning{QColor::fromRgb(0xCC7A00), QColor::fromRgb(0xFFF5E5)};
  StatusPair success{QColor::fromRgb(0x479E4C), QColor::fromRgb(0xEDF7EE)};
  StatusPair info{QColor::fromRgb(0x1132EE), QColor::fromRgb(0xF1F3FE)};
  StatusPair neutral{QColor::fromRgb(0x666666), QColor::fromRgb(0xF2F2F2)};
  QColor surface = QColor::fromRgb(0xFFFFFF);
  QColor shadow = QColor::fromRgbF(0, 0, 0, 0.10f);
  QColor closeIcon = QColor::fromRgb(0x999999);

  const StatusPair& forType(AlertType type) const;
};

// "assets/check.svg" for success, "assets/alert.svg" for the others.
std::string_view alertMarkAsset(AlertType type);

}  // namespace app
