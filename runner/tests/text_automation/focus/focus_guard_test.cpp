#include "runner/text_automation/focus/focus_guard.h"

#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runner/overlay/overlay_automation_seams.h"
#include "runner/tests/fakes/file_native_log.h"
#include "runner/tests/text_automation/fakes/automation_fixture.h"

namespace runner::text_automation {
namespace {

using testing::AutomationFixture;

constexpr WindowId kMain = 0x100, kOverlay = 0x200, kSaved = 0x300, kOther = 0x400;

// The program's main window and overlay, a remembered target and another
// application's window on a fake desktop.
class FocusGuardTest : public ::testing::Test {
 protected:
  FocusGuardTest() {
    f.windows.addWindow(kMain, ::getpid(), "Ovelin Dareduziv");
    f.windows.addWindow(kOverlay, ::getpid(), "overlay");
    f.windows.addWindow(kSaved, 4242, "Chart - Patient");
    f.windows.addWindow(kOther, 5151, "Other");
    f.context.target.main_window = kMain;
    f.seams.overlay.overlay_window = kOverlay;
  }
  AutomationFixture f;
};

TEST_F(FocusGuardTest, ResolvesTheWindowThatGetsTheText) {
  enum class Saved { none, alive, gone };
  const struct {
    const char* name;
    bool in_app_target;
    WindowId foreground;
    Saved saved;
    bool refuse_activation;
    bool ready;
    std::optional<WindowId> target;
    bool activated;
  } rows[] = {
      {"another window in front stays", false, kOther, Saved::alive, false, true, kOther, false},
      {"main window: the saved target comes back", false, kMain, Saved::alive, false, true, kSaved, true},
      {"overlay: the saved target comes back", false, kOverlay, Saved::alive, false, true, kSaved, true},
      {"own window, no saved target: the foreground", false, kOverlay, Saved::none, false, true, kOverlay, false},
      {"own window, saved target closed: the foreground", false, kMain, Saved::gone, false, true, kMain, false},
      {"in-app target keeps the main window", true, kMain, Saved::alive, false, true, kMain, false},
      {"in-app target, overlay in front: the saved target", true, kOverlay, Saved::alive, false, true, kSaved, true},
      {"in-app target, another window in front", true, kOther, Saved::alive, false, true, kOther, false},
      // The saved target did not come to the front: the text would land in
      // this program's own window, so nothing may be sent.
      {"saved target refused", false, kOverlay, Saved::alive, true, false, kSaved, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    AutomationFixture g;
    g.windows.addWindow(kMain, ::getpid(), "Ovelin Dareduziv");
    g.windows.addWindow(kOverlay, ::getpid(), "overlay");
    g.windows.addWindow(kOther, 5151, "Other");
    if (row.saved == Saved::alive) g.windows.addWindow(kSaved, 4242, "Chart");
    g.context.target.main_window = kMain;
    g.seams.overlay.overlay_window = kOverlay;
    if (row.saved != Saved::none) g.context.target.saved_window = kSaved;
    g.context.target.in_app_text_target_active = row.in_app_target;
    g.windows.setActive(row.foreground);
    g.windows.refuseActivation(row.refuse_activation);

    const FocusTarget target = ResolveFocusTarget(g.context, "insertText");
    EXPECT_EQ(target.ready, row.ready);
    EXPECT_EQ(target.window, row.target);
    EXPECT_EQ(!g.windows.activations().empty(), row.activated);
    EXPECT_EQ(g.windows.activeWindow(), row.refuse_activation || !row.activated ? row.foreground : kSaved);
  }
}

TEST_F(FocusGuardTest, DriftBringsTheTargetBackAndSaysWhenItCannot) {
  f.windows.setActive(kOther);
  EXPECT_TRUE(RestoreTargetIfDrifted(f.context, kSaved, "insertText post-injection"));
  EXPECT_EQ(f.windows.activeWindow(), kSaved);
  EXPECT_TRUE(f.captured.contains("DRIFT DETECTED"));
  // An EHR window's title can name the patient: the line gives its shape.
  EXPECT_TRUE(f.captured.contains("current='\u2039" "5 chars\u203a' (0x00000400), expected='\u2039" "15 chars\u203a'"));
  EXPECT_FALSE(f.captured.contains("Patient"));

  // Already in front: nothing asked.
  const std::size_t asked = f.windows.activations().size();
  EXPECT_TRUE(RestoreTargetIfDrifted(f.context, kSaved, "insertText"));
  EXPECT_EQ(f.windows.activations().size(), asked);

  // Never this program's own windows, nothing for a target gone or none.
  f.windows.setActive(kOther);
  EXPECT_TRUE(RestoreTargetIfDrifted(f.context, kMain, "x"));
  EXPECT_TRUE(RestoreTargetIfDrifted(f.context, kOverlay, "x"));
  EXPECT_TRUE(RestoreTargetIfDrifted(f.context, std::nullopt, "x"));
  f.windows.removeWindow(kSaved);
  EXPECT_TRUE(RestoreTargetIfDrifted(f.context, kSaved, "x"));
  EXPECT_EQ(f.windows.activations().size(), asked);
  EXPECT_EQ(f.windows.activeWindow(), kOther);
}

TEST_F(FocusGuardTest, DriftThatCannotBeUndoneAnswersFalse) {
  f.windows.setActive(kOther);
  f.windows.refuseActivation();
  EXPECT_FALSE(RestoreTargetIfDrifted(f.context, kSaved, "moveCaretTo"));
  EXPECT_EQ(f.windows.activations(), (std::vector<WindowId>{kSaved, kSaved}));
  EXPECT_TRUE(f.captured.contains("still not in front"));
}

// The save's and the restore's lines go to the debug output alone, debug
// lines on or off: a native log that writes a file keeps them out of it.
TEST(FocusGuardLines, SaveAndRestoreAreTracedAtTheDebugOutputOnly) {
  runner::testing::FileNativeLog file_log;
  AutomationFixture g(false);
  g.windows.addWindow(kMain, ::getpid(), "Ovelin Dareduziv");
  g.addFocusedField("text", {}, 4242, kSaved);
  AutomationContext context{g.accessibility, g.windows, g.keys, g.clipboard, g.gui, g.seams.seams(), file_log.log(),
                            g.clock, g.teardown_active, [](bool) {}, {}, {}};
  context.target.main_window = kMain;
  ASSERT_TRUE(SaveTargetWindow(context, kSaved));
  g.windows.setActive(kMain);
  ASSERT_TRUE(RestoreSavedForegroundWindow(context, false));
  g.windows.removeWindow(kSaved);
  ASSERT_FALSE(RestoreSavedForegroundWindow(context, false));
  const std::vector<std::string>& debug = file_log.debugLines();
  const std::string file = file_log.fileText();
  ASSERT_NE(file.find("[NativeLog] Logging initialized"), std::string::npos);
  for (const char* line : {"[UIAutomation] Saved foreground window: ", "[UIAutomation] Restoring focus to: ",
                           "[UIAutomation] No valid last window to restore focus to"}) {
    EXPECT_TRUE(std::any_of(debug.begin(), debug.end(),
                            [line](const std::string& written) { return written.starts_with(line); }))
        << line;
    EXPECT_EQ(file.find(line), std::string::npos) << file;
  }
}

TEST_F(FocusGuardTest, SaveRemembersOnlyAnotherProgramsWindow) {
  const AutomationFixture::Field field = f.addFocusedField("text", {}, 4242, kSaved);
  EXPECT_EQ(f.call("saveFocusedWindow").value(), true);
  EXPECT_EQ(f.context.target.saved_window, kSaved);
  EXPECT_TRUE(SameElement(f.context.target.saved_focus_child, field.element));
  EXPECT_TRUE(f.captured.contains("[UIAutomation] Saved foreground window: \u2039" "5 chars\u203a"));

  for (WindowId own : {kMain, kOverlay}) {
    f.windows.setActive(own);
    EXPECT_EQ(f.call("saveFocusedWindow").value(), false);
    EXPECT_EQ(f.context.target.saved_window, kSaved);
  }
  // A window of this process that is neither of the two.
  f.windows.addWindow(0x500, ::getpid(), "dialog");
  f.windows.setActive(0x500);
  EXPECT_EQ(f.call("saveFocusedWindow").value(), false);
  f.windows.setActive(std::nullopt);
  EXPECT_EQ(f.call("saveFocusedWindow").value(), false);
  EXPECT_EQ(f.context.target.saved_window, kSaved);
}

// The overlay's save is asked for right before the overlay takes the
// front; its job runs later, on the automation thread. The window kept is
// the one in front at the ask, not the overlay in front by the job's time.
TEST_F(FocusGuardTest, TheOverlaysSaveKeepsTheWindowInFrontAtTheAsk) {
  std::vector<std::function<void(AutomationContext&)>> jobs;
  AutomationFocusReturnTarget target([&](std::function<void(AutomationContext&)> job) { jobs.push_back(std::move(job)); },
                                     [&] { return f.windows.activeWindow(); });
  f.windows.setActive(kSaved);
  target.save();
  f.windows.setActive(kOverlay);
  ASSERT_EQ(jobs.size(), 1u);
  jobs.front()(f.context);
  EXPECT_EQ(f.context.target.saved_window, kSaved);
}

// The EHR scratchpad letting go of the focus: the target saved before comes
// back, with the element focused in it, only when the overlay held the front
// at the ask and the revoke asks for the target.
TEST_F(FocusGuardTest, TheScratchpadsReleaseBringsTheTargetBackOnlyFromTheOverlay) {
  const struct {
    const char* name;
    WindowId in_front;
    bool restore_target;
    bool saved;
    bool restored;
  } rows[] = {
      {"overlay in front", kOverlay, true, true, true},
      {"the revoke keeps the front", kOverlay, false, true, false},
      {"another window already in front", kOther, true, true, false},
      {"nothing saved", kOverlay, true, false, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    AutomationFixture g;
    g.windows.addWindow(kOverlay, ::getpid(), "overlay");
    g.windows.addWindow(kOther, 5151, "Other");
    const AutomationFixture::Field field = g.addFocusedField("text", {}, 4242, kSaved);
    g.seams.overlay.overlay_window = kOverlay;
    if (row.saved) {
      g.context.target.saved_window = kSaved;
      g.context.target.saved_focus_child = field.element;
    }
    std::vector<std::function<void(AutomationContext&)>> jobs;
    AutomationFocusReturnTarget target(
        [&](std::function<void(AutomationContext&)> job) { jobs.push_back(std::move(job)); },
        [&] { return std::optional<WindowId>(row.in_front); });
    g.windows.setActive(row.in_front);
    target.returnFromOverlay(row.restore_target);
    ASSERT_EQ(jobs.size(), 1u);
    jobs.front()(g.context);
    EXPECT_EQ(g.windows.activeWindow(), row.restored ? std::optional<WindowId>(kSaved) : row.in_front);
    EXPECT_EQ(g.captured.contains("[UIAutomation] Restoring focus to: "), row.restored);
    EXPECT_FALSE(g.captured.contains("No valid last window"));
  }
}

// The window manager's activations in turn: the main window coming to the
// front makes the window of another program in front before it the text
// target, so that a click into the main window leaves it where it was.
TEST_F(FocusGuardTest, TheMainWindowsActivationKeepsTheWindowInFrontBeforeIt) {
  const struct {
    const char* name;
    std::vector<std::optional<WindowId>> activations;
    bool ehr_scratchpad;
    std::optional<WindowId> saved;
  } rows[] = {
      {"another program, then the main window", {kSaved, kMain}, false, kSaved},
      {"the last of two programs", {kOther, kSaved, kMain}, false, kSaved},
      // The overlay and a window of this process between them change nothing.
      {"the overlay between", {kSaved, kOverlay, kMain}, false, kSaved},
      {"a dialog of this process between", {kSaved, 0x500, kMain}, false, kSaved},
      {"no activation of the main window", {kSaved, kOther}, false, std::nullopt},
      {"none in front before it", {std::nullopt, kMain}, false, std::nullopt},
      {"the EHR scratchpad saves as a save does", {kSaved, kMain}, true, kSaved},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    AutomationFixture g;
    g.windows.addWindow(kMain, ::getpid(), "Ovelin Dareduziv");
    g.windows.addWindow(kOverlay, ::getpid(), "overlay");
    g.windows.addWindow(0x500, ::getpid(), "dialog");
    g.windows.addWindow(kOther, 5151, "Other");
    const AutomationFixture::Field field = g.addFocusedField("text", {}, 4242, kSaved);
    g.context.target.main_window = kMain;
    g.seams.overlay.overlay_window = kOverlay;
    g.seams.overlay.ehr_scratchpad_mode = row.ehr_scratchpad;
    for (const std::optional<WindowId>& active : row.activations) NoteActiveWindowChanged(g.context, active);
    EXPECT_EQ(g.context.target.saved_window, row.saved);
    EXPECT_EQ(g.captured.contains("[UIAutomation] Auto-saved previous window on WM_ACTIVATEAPP: "),
              row.saved.has_value());
    // Only a save as the EHR scratchpad's keeps the element focused in it.
    EXPECT_EQ(static_cast<bool>(g.context.target.saved_focus_child), row.ehr_scratchpad);
    if (row.ehr_scratchpad) {
      EXPECT_TRUE(SameElement(g.context.target.saved_focus_child, field.element));
    }
  }
}

// The line of that save goes to the debug output alone: a native log that
// writes a file keeps it out of the file.
TEST_F(FocusGuardTest, TheActivationSaveIsTracedAtTheDebugOutputOnly) {
  runner::testing::FileNativeLog file_log;
  AutomationFixture g;
  g.windows.addWindow(kMain, ::getpid(), "Ovelin Dareduziv");
  g.addFocusedField("text", {}, 4242, kSaved);
  AutomationContext context{g.accessibility, g.windows, g.keys, g.clipboard, g.gui, g.seams.seams(), file_log.log(),
                            g.clock, g.teardown_active, [](bool) {}, {}, {}};
  context.target.main_window = kMain;
  NoteActiveWindowChanged(context, kSaved);
  NoteActiveWindowChanged(context, kMain);
  ASSERT_EQ(context.target.saved_window, kSaved);
  const std::vector<std::string>& debug = file_log.debugLines();
  EXPECT_TRUE(std::any_of(debug.begin(), debug.end(), [](const std::string& line) {
    return line.starts_with("[UIAutomation] Auto-saved previous window on WM_ACTIVATEAPP: ");
  }));
  const std::string file = file_log.fileText();
  ASSERT_NE(file.find("[NativeLog] Logging initialized"), std::string::npos);
  EXPECT_EQ(file.find("Auto-saved"), std::string::npos) << file;
}

// A window that went before the main window came to the front is no
// target; the one saved before stays.
TEST_F(FocusGuardTest, AWindowClosedMeanwhileIsNotSavedOnTheMainWindowsActivation) {
  f.context.target.saved_window = kOther;
  NoteActiveWindowChanged(f.context, kSaved);
  f.windows.removeWindow(kSaved);
  NoteActiveWindowChanged(f.context, kMain);
  EXPECT_EQ(f.context.target.saved_window, kOther);
}

// The restore asks for the saved window and gives it 50 ms to come forward;
// it answers whether there was a window to ask for, not what the window
// manager made of it.
TEST_F(FocusGuardTest, RestoreAsksForTheSavedWindowAndGivesItItsMoment) {
  f.context.target.saved_window = kSaved;
  f.windows.setActive(kMain);
  auto started = f.clock.now();
  EXPECT_EQ(f.call("restoreFocusedWindow").value(), true);
  EXPECT_EQ(f.windows.activeWindow(), kSaved);
  EXPECT_GE(f.clock.now() - started, std::chrono::milliseconds(50));

  f.windows.setActive(kMain);
  f.windows.refuseActivation();
  started = f.clock.now();
  EXPECT_EQ(f.call("restoreFocusedWindow").value(), true);
  EXPECT_EQ(f.windows.activations().back(), kSaved);
  EXPECT_EQ(f.windows.activeWindow(), kMain);
  EXPECT_GE(f.clock.now() - started, std::chrono::milliseconds(50));

  f.windows.refuseActivation(false);
  f.windows.removeWindow(kSaved);
  EXPECT_EQ(f.call("restoreFocusedWindow").value(), false);
  EXPECT_TRUE(f.captured.contains("[UIAutomation] No valid last window to restore focus to"));
  f.context.target.saved_window.reset();
  EXPECT_EQ(f.call("restoreFocusedWindow").value(), false);
}

TEST_F(FocusGuardTest, RestoreGivesTheFocusBackToTheElementFocusedAtTheSave) {
  const AutomationFixture::Field field = f.addFocusedField("one", {}, 4242, kSaved);
  const Element other = f.accessibility.add(f.accessibility.parent(field.element), testing::FakeElementSpec{});
  ASSERT_TRUE(SaveForegroundWindow(f.context));
  f.accessibility.setFocused(other, false);
  f.windows.setActive(kMain);

  EXPECT_TRUE(RestoreSavedForegroundWindow(f.context, false));
  EXPECT_TRUE(SameElement(f.accessibility.focused(), other));
  f.windows.setActive(kMain);
  EXPECT_TRUE(RestoreSavedForegroundWindow(f.context, true));
  EXPECT_TRUE(SameElement(f.accessibility.focused(), field.element));

  // Gone from its application: the window alone.
  f.accessibility.setFocused(other, false);
  f.accessibility.remove(field.element);
  f.windows.setActive(kMain);
  EXPECT_TRUE(RestoreSavedForegroundWindow(f.context, true));
  EXPECT_TRUE(SameElement(f.accessibility.focused(), other));
}

TEST_F(FocusGuardTest, PausesNeverRunPastTheDeadline) {
  const auto start = f.clock.now();
  EXPECT_TRUE(SleepWithinDeadline(f.context, start + std::chrono::milliseconds(5), std::chrono::milliseconds(0)));
  EXPECT_EQ(f.clock.now(), start);
  EXPECT_FALSE(SleepWithinDeadline(f.context, start, std::chrono::milliseconds(10)));
  EXPECT_EQ(f.clock.now(), start);
  EXPECT_TRUE(SleepWithinDeadline(f.context, std::nullopt, std::chrono::milliseconds(10)));
  EXPECT_GE(f.clock.now() - start, std::chrono::milliseconds(10));
  const auto later = f.clock.now();
  EXPECT_FALSE(SleepWithinDeadline(f.context, later + std::chrono::milliseconds(4), std::chrono::milliseconds(10)));
  EXPECT_LT(f.clock.now() - later, std::chrono::milliseconds(10));
  const std::uint64_t first = NextOperationId();
  EXPECT_LT(first, NextOperationId());
}

}  // namespace
}  // namespace runner::text_automation
