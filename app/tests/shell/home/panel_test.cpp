/*
 * Checks the rules behind the dictation panel: the toggle button's look and action, the layout by
 * width, the chip labels, the Local/Citrix menu and the live preview text. The tests hand plain
 * values to free functions and compare what comes back, often by walking a table of cases. The
 * toggle button also needs a recording controller, whose call list shows what an activation asked
 * for. No state passes from one test to another.
 */
#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/shell/home/panel_models.h"
#include "app/tests/shell/home/fakes/recording_home_services.h"
#include "app/store/records/text.h"

namespace {

using app::CitrixConnectionState;
using app::DareduzivStatus;
using app::ModeAction;

using RecordingController = app::test::RecordingDareduzivController;

// Look and action have to agree for each status: connecting and active offer the stop symbol and
// call stop, while idle, stopping and error offer start. Stopping is in the start group, so a
// press while a dictation winds down asks for a new start.
TEST(ToggleButtonTest, LookAndActivationByStatus) {
  struct Case {
    DareduzivStatus status;
    bool stop;
    const char* label;
    const char* call;
  };
  const std::array cases{
      Case{DareduzivStatus::idle, false, "Start dictation", "start icon_click overlay"},
      Case{DareduzivStatus::connecting, true, "Stop dictation", "stop"},
      Case{DareduzivStatus::active, true, "Stop dictation", "stop"},
      Case{DareduzivStatus::stopping, false, "Start dictation", "start icon_click overlay"},
      Case{DareduzivStatus::error, false, "Start dictation", "start icon_click overlay"},
  };
  for (const Case& c : cases) {
    const auto look = app::toggleButtonLook(c.status, false, false, false);
    EXPECT_EQ(look.stopSymbol, c.stop);
    EXPECT_EQ(look.semanticLabel, c.label);
    EXPECT_EQ(look.fill.alpha(), c.stop ? 0 : 255);
    // A fresh controller per case keeps the call list to this activation alone, so the comparison
    // also fails on an extra call.
    RecordingController controller;
    controller.state_.status = c.status;
    app::activateToggleButton(controller);
    EXPECT_EQ(controller.calls, std::vector<std::string>{c.call});
  }
  // Highlights darken even the recording look; pressing is darkest.
  EXPECT_EQ(app::toggleButtonLook(DareduzivStatus::active, false, true, false).fill, QColor("#0D28BF"));
  EXPECT_EQ(app::toggleButtonLook(DareduzivStatus::active, false, false, true).fill, QColor("#0D28BF"));
  EXPECT_EQ(app::toggleButtonLook(DareduzivStatus::idle, true, true, false).fill, QColor("#0A1E8F"));
}

TEST(PanelTest, LayoutAndAccent) {
  // The switch happens at 600, which already gets the low layout: 599 gives height 140 and gap 6,
  // 600 gives 72 and 8.
  EXPECT_EQ(app::panelLayout(599).height, 140);
  EXPECT_EQ(app::panelLayout(599).chipGap, 6);
  EXPECT_EQ(app::panelLayout(600).height, 72);
  EXPECT_EQ(app::panelLayout(600).chipGap, 8);
  app::DareduzivState state;
  EXPECT_FALSE(app::panelOnAccent(state));
  state.status = DareduzivStatus::active;
  EXPECT_TRUE(app::panelOnAccent(state));
  // Waveform alone is enough: the status keeps its default here, with which the first check found
  // no accent.
  app::DareduzivState listening;
  listening.waveform = true;
  EXPECT_TRUE(app::panelOnAccent(listening));
}

TEST(ChipsTest, HotkeyAndModeLabels) {
  EXPECT_EQ(app::hotkeyChipLabel(""), "Hotkey: Loading...");
  EXPECT_EQ(app::hotkeyChipLabel("Ctrl + Shift + D"), "Hotkey: Ctrl + Shift + D");
  struct Case {
    CitrixConnectionState state;
    const char* label;
    const char* leading;
  };
  const std::array cases{
      Case{CitrixConnectionState::connecting, "Connecting...", "spinner"},
      Case{CitrixConnectionState::connected, "Citrix", "citrix"},
      Case{CitrixConnectionState::disconnected, "Local", "local"},
      Case{CitrixConnectionState::connectionLost, "Local", "local"},
      Case{CitrixConnectionState::failed, "Local", "local"},
  };
  for (const Case& c : cases) {
    const auto chip = app::modeChip({c.state, true});
    EXPECT_EQ(chip.label, c.label);
    EXPECT_EQ(chip.leading, c.leading);
    EXPECT_EQ(chip.semanticLabel, std::string("Dareduziv mode: ") + c.label);
  }
  EXPECT_TRUE(app::modeMenuAlignsRight(500));
  EXPECT_FALSE(app::modeMenuAlignsRight(800));
  // The cutoff lies above 500 and no higher than 600, which itself no longer aligns right.
  EXPECT_FALSE(app::modeMenuAlignsRight(600));
}

TEST(ChipsTest, TargetModeMenuOptions) {
  struct Case {
    app::RemoteSessionState state;
    // Local: selected, autofocus, action; Citrix: subtitle, selected,
    // loading, disabled, autofocus, action.
    bool localSelected, localFocus;
    ModeAction localTap;
    const char* citrixSubtitle;
    bool citrixSelected, citrixLoading, citrixDisabled, citrixFocus;
    ModeAction citrixTap;
  };
  // Selection follows the connection, not detection: connected but undetected, Citrix stays
  // selected and reads "Not detected". Exactly one row takes the autofocus in each case, Citrix
  // while connecting or connected.
  const std::array cases{
      Case{{CitrixConnectionState::disconnected, false}, true, true, ModeAction::none, "Not detected", false, false,
           true, false, ModeAction::none},
      Case{{CitrixConnectionState::disconnected, true}, true, true, ModeAction::none, "Available", false, false, false,
           false, ModeAction::connect},
      Case{{CitrixConnectionState::connecting, true}, false, false, ModeAction::none, "Available", false, true, false,
           true, ModeAction::connect},
      Case{{CitrixConnectionState::connected, true}, false, false, ModeAction::disconnect, "Connected", true, false,
           false, true, ModeAction::disconnect},
      Case{{CitrixConnectionState::connected, false}, false, false, ModeAction::disconnect, "Not detected", true,
           false, false, true, ModeAction::disconnect},
  };
  for (const Case& c : cases) {
    const auto options = app::targetModeOptions(c.state);
    // Stops the test on a wrong count, since the two rows are then read by index.
    ASSERT_EQ(options.size(), 2u);
    const auto& local = options[0];
    const auto& citrix = options[1];
    EXPECT_EQ(local.title, "Local");
    EXPECT_EQ(local.subtitle, "Type directly into this computer");
    EXPECT_EQ(local.selected, c.localSelected);
    EXPECT_EQ(local.autofocus, c.localFocus);
    EXPECT_EQ(local.onTap, c.localTap);
    EXPECT_TRUE(local.interactive());
    EXPECT_EQ(citrix.subtitle, c.citrixSubtitle);
    EXPECT_EQ(citrix.selected, c.citrixSelected);
    EXPECT_EQ(citrix.loading, c.citrixLoading);
    EXPECT_EQ(citrix.disabled, c.citrixDisabled);
    EXPECT_EQ(citrix.autofocus, c.citrixFocus);
    EXPECT_EQ(citrix.onTap, c.citrixTap);
    // The action alone doesn't tell whether the row can be tapped: while connecting it still holds
    // connect, yet loading makes it non-interactive.
    EXPECT_EQ(citrix.interactive(), !c.citrixLoading && !c.citrixDisabled);
  }
}

TEST(LivePreviewTest, TextAndHeight) {
  EXPECT_EQ(app::livePreviewText("   \n "), "Listening...");
  EXPECT_EQ(app::livePreviewText(""), "Listening...");
  EXPECT_EQ(app::livePreviewText("  the patient  "), "the patient");
  // A long transcript is shown whole: the view scrolls to its end.
  std::string longText = "START";
  // Each é takes two bytes in UTF-8, so the text comes to 5 + 10,000 + 3 = 10,008 bytes.
  for (int i = 0; i < 5000; ++i) longText += "é";
  longText += "END";
  EXPECT_EQ(app::livePreviewText(" " + longText + "\n"), longText);
}

}  // namespace
