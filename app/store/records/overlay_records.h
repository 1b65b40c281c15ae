#pragma once
// The overlay's notices, insets, placement and the recording bar's tour
// card, which cross the overlay channels as maps.
#include <cstdint>
#include <optional>

#include "app/store/enums/overlay_enums.h"
#include "app/store/records/record.h"

namespace app {

// A service notice shown in the overlay.
struct OverlayOutageNoticeFields {
  Text message{};
  bool isSevere = false;
  bool hasStatusPage = false;
};
APP_RECORD(OverlayOutageNotice, message, isSevere, hasStatusPage);

struct OverlayContentInsetsFields {
  double left = 0.0;
  double top = 0.0;
  double right = 0.0;
  double bottom = 0.0;
};
APP_RECORD(OverlayContentInsets, left, top, right, bottom);

// Where the overlay pill sits.
struct OverlayPlacementFields {
  OverlayAnchor anchor = OverlayAnchor::top;
  // Offsets from the anchor.
  double dx = 0.0;
  double dy = 0.0;
  double width = 0.0;
  double height = 0.0;
  std::optional<Text> monitorId{};
};
APP_RECORD(OverlayPlacement, anchor, dx, dy, width, height, monitorId);

// The recording bar's tour card, handed as a map to the desktop program's
// tour-card window.
struct RecordingBarTourCardFields {
  Text title{};
  Text body{};
  Text subtext{};
  std::optional<std::int64_t> partIndex{};
  std::int64_t partCount = 0;
  Text ctaLabel{};
  bool ctaEnabled = false;
  bool showsPrevious = false;
  Text secondaryLabel{};
  bool showMacroMark = false;
  Text warning{};
  Text footnote{};
  bool banner = false;
};
APP_RECORD(RecordingBarTourCard, title, body, subtext, partIndex, partCount, ctaLabel, ctaEnabled, showsPrevious,
           secondaryLabel, showMacroMark, warning, footnote, banner);

}  // namespace app
