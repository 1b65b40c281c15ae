#pragma once
// Which home cards appear, in which order, and how the page is arranged at
// a given width: below 600 px one column, otherwise a centred content of at
// most 1024 px with the main column and a 286 px side panel.
#include <string_view>
#include <vector>

#include "app/store/enums/session_enums.h"

namespace app {

enum class HomeCard {
  setupCheck,
  handheldMic,
  guides,
  voiceCommands,
  dictionary,
  hotkeys,
  macros,
  history,
  gap,
};

std::string_view homeCardName(HomeCard card);
// The card's title as its placeholder shows it.
std::string_view homeCardTitle(HomeCard card);

struct DashboardLayout {
  static constexpr double kBreakpoint = 600;
  static constexpr double kContentMaxWidth = 1024;
  static constexpr double kSidePanelWidth = 286;

  bool wide = false;
  double sideMargin = 0;
  double contentWidth = 0;
  // Wide: the main column and the side panel; narrow: one column in
  // `mainColumn`.
  std::vector<HomeCard> mainColumn;
  std::vector<HomeCard> sidePanel;
};

DashboardLayout dashboardLayout(double availableWidth, bool onboardingEnabled, bool showGuidesCard);

// The dictation error and notice strips hide during a tour and while a
// dictation is active.
constexpr bool dashboardStripsVisible(bool tourActive, DareduzivStatus status) {
  return !tourActive && status != DareduzivStatus::active;
}

// The error strip also waits while a refused start is still to be handled:
// the refusal's own notice comes first.
constexpr bool dashboardErrorStripVisible(bool tourActive, DareduzivStatus status, bool startBlockPending) {
  return dashboardStripsVisible(tourActive, status) && !startBlockPending;
}

}  // namespace app
