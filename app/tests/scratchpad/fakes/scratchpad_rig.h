#pragma once
// A scratchpad controller over the scripted pad, buffer and overlay, the
// field fakes' key presses and the fake clock; its waits end at tear-down.
#include <chrono>
#include <memory>

#include <gtest/gtest.h>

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
  ScratchpadController controller{{pad, buffer, overlay, automation, clock, detached, logger}};
};

}  // namespace app::test
