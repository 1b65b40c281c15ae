#pragma once
// A scratchpad controller over the scripted pad, buffer and overlay, the
// field fakes' key presses, a focus watcher over a scripted focus and the
// fake clock; its waits end at tear-down.
#include <chrono>
#include <memory>

#include <gtest/gtest.h>

#include "app/scratchpad/focus_watcher.h"
#include "app/scratchpad/scratchpad_controller.h"
#include "app/tests/dictation/fakes/field_fakes.h"
#include "app/tests/engine_link/fakes/fake_link.h"
#include "app/tests/scratchpad/fakes/scripted_pad.h"
#include "app/tests/store/db/fakes/capturing_logger.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app::test {

class ScratchpadRig : public ::testing::Test {
 protected:
  void TearDown() override { advance(std::chrono::seconds(60)); }
  void advance(std::chrono::milliseconds by) {
    clock.advance(by);
    uiruntime::testing::drainEvents();
  }

  PadCalls calls;
  ScriptedPad pad{calls};
  ScriptedPadBuffer buffer{calls};
  ScriptedPadOverlay overlay{calls};
  FakeField field;
  std::shared_ptr<FakeTextAutomation> automation = std::make_shared<FakeTextAutomation>(field);
  FakeEngineClock clock;
  DetachedTasks detached;
  CapturingLogger logger;

  // What the focus read finds; each focus change the test reports.
  std::optional<FocusedSelectionInfo> focused;
  std::vector<std::function<void()>> focusListeners;
  void focusChanged() {
    for (const auto& listener : focusListeners) listener();
  }
  FocusWatcher watcher{{.readFocus = [this]() -> QCoro::Task<std::optional<FocusedSelectionInfo>> { co_return focused; },
                        .listenFocusChanges =
                            [this](std::function<void()> listener) {
                              focusListeners.push_back(std::move(listener));
                              return std::function<void()>([this] { focusListeners.clear(); });
                            },
                        .setNativeWatch = [this](bool on) -> QCoro::Task<> {
                          calls.push_back(on ? "native focus watch on" : "native focus watch off");
                          co_return;
                        },
                        .clock = clock,
                        .detached = detached,
                        .logger = logger}};
  // The capture's settings and neighbours, as a test sets them.
  bool everyDareduziv = false;
  bool padEnabled = false;
  bool jobPending = false;
  bool inAppActive = false;
  ScratchpadController controller{{pad,
                                   buffer,
                                   overlay,
                                   automation,
                                   clock,
                                   detached,
                                   logger,
                                   {.everyDareduziv = [this] { return everyDareduziv; },
                                    .padEnabled = [this] { return padEnabled; },
                                    .focusWatcher = [this] { return &watcher; },
                                    .dictationJobPending = [this] { return jobPending; },
                                    .inAppTargetActive = [this] { return inAppActive; },
                                    .focusWatchTimeout = std::chrono::minutes(5)}}};
};

}  // namespace app::test
