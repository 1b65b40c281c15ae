#include "app/shell/home/dashboard_layout.h"

#include <algorithm>
#include <array>

#include "app/shell/controls/shared_control_rules.h"

namespace app {
namespace {

struct CardNames {
  std::string_view name;
  std::string_view title;
};

constexpr std::array<CardNames, 9> kCards = {{
    {"HomeSetupCheckCard", "Setup Check"},
    {"HomeHandheldMicCard", "Handheld Microphone"},
    {"HomeGuidesCard", "Dictation Guides"},
    {"HomeVoiceCommandsCard", "Voice Commands"},
    {"HomeDictionaryCard", "Personal Dictionary"},
    {"HomeHotkeysCard", "Hotkeys"},
    {"HomeMacrosCard", "Macros"},
    {"HomeHistoryCard", "Dareduziv History"},
    {"gap", ""},
}};

}  // namespace

std::string_view homeCardName(HomeCard card) { return kCards[static_cast<std::size_t>(card)].name; }
std::string_view homeCardTitle(HomeCard card) { return kCards[static_cast<std::size_t>(card)].title; }

DashboardLayout dashboardLayout(double availableWidth, bool onboardingEnabled, bool showGuidesCard) {
  DashboardLayout layout;
  layout.wide = availableWidth >= DashboardLayout::kBreakpoint;
  if (!layout.wide) {
    layout.contentWidth = std::max(0.0, availableWidth);
    auto& column = layout.mainColumn;
    if (onboardingEnabled) column.push_back(HomeCard::setupCheck);
    column.insert(column.end(), {HomeCard::macros, HomeCard::history, HomeCard::voiceCommands,
                                 HomeCard::dictionary, HomeCard::handheldMic});
    if (showGuidesCard) column.push_back(HomeCard::guides);
    column.push_back(HomeCard::hotkeys);
    return layout;
  }
  layout.sideMargin = centeredPageMargin(availableWidth);
  layout.contentWidth = std::min(availableWidth, DashboardLayout::kContentMaxWidth);
  auto& main = layout.mainColumn;
  if (onboardingEnabled) main.push_back(HomeCard::setupCheck);
  main.insert(main.end(), {HomeCard::handheldMic, HomeCard::gap});
  if (showGuidesCard) main.insert(main.end(), {HomeCard::guides, HomeCard::gap});
  main.insert(main.end(),
              {HomeCard::voiceCommands, HomeCard::gap, HomeCard::dictionary, HomeCard::gap, HomeCard::hotkeys});
  layout.sidePanel = {HomeCard::macros, HomeCard::gap, HomeCard::history};
  return layout;
}

}  // namespace app
