#pragma once
// A scratchpad controller over the scripted pad, buffer and overlay, the
// field fakes' key presses and clipboard, a focus watcher over a scripted
// focus, the scripted desktop channel, a dictation work queue and the
// fake clock; its waits end at tear-down.
#include <chrono>
#include <memory>

#include <gtest/gtest.h>

#include "app/dictation/dareduziv_work_queue.h"
#include "app/dictation/engine_clock_scheduler.h"
#include "app/scratchpad/focus_watcher.h"
#include "app/scratchpad/scratchpad_native_bridge.h"
#include "app/scratchpad/scratchpad_controller.h"
#include "app/tests/dictation/fakes/field_fakes.h"
#include "app/tests/engine_link/fakes/fake_link.h"
#include "app/tests/scratchpad/fakes/scripted_channel.h"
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
  FocusWatcher watcher{{.readFocus =
                            [this]() -> QCoro::Task<std::optional<FocusedSelectionInfo>> {
                              // A copy: g++ 12 moves from a member named in co_return.
                              std::optional<FocusedSelectionInfo> read = focused;
                              co_return read;
                            },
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
  // The transfer's neighbours.
  ScriptedScratchpadChannel channel;
  EngineClockScheduler scheduler{clock};
  ScratchpadNativeBridge bridge{channel.invoke(), scheduler, logger};
  DareduzivWorkQueue queue{[this] { return clock.monotonicNow(); }};
  bool editsRunning = false;
  // Clipboard reads and writes throw while set.
  bool clipboardFails = false;
  std::vector<Text> clipboardWrites;
  // Run after each clipboard write.
  std::function<void(const Text&)> onClipboardWrite;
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
                                    .focusWatchTimeout = std::chrono::minutes(5)},
                                   {.bridge = [this] { return &bridge; },
                                    .readFocusedSelection =
                                        [this]() -> QCoro::Task<std::optional<FocusedSelectionInfo>> {
                                          // A copy: g++ 12 moves from a member named in co_return.
                                          std::optional<FocusedSelectionInfo> read = focused;
                                          co_return read;
                                        },
                                    .readClipboard = [this]() -> QCoro::Task<std::optional<Text>> {
                                      if (clipboardFails) throw std::runtime_error("clipboard busy");
                                      std::optional<Text> read = automation->clipboard;
                                      co_return read;
                                    },
                                    .writeClipboard = [this](Text text) -> QCoro::Task<> {
                                      if (clipboardFails) throw std::runtime_error("clipboard busy");
                                      clipboardWrites.push_back(text);
                                      automation->clipboard = text;
                                      if (onClipboardWrite) onClipboardWrite(text);
                                      co_return;
                                    },
                                    .editsRunning = [this] { return editsRunning; },
                                    .workQueue = [this] { return &queue; }}}};
};

}  // namespace app::test
