// The pad's reach into the desktop in the program: its clipboard read goes
// through the desktop program where that serves it, a busy clipboard tried
// again around it, and through the toolkit clipboard where it does not.
#include "app/scratchpad/scratchpad_program.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>

#include "app/dictation/engine_clock_scheduler.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/engine_link/fakes/fake_link.h"
#include "app/tests/injection/fakes/scripted_clipboard.h"
#include "app/tests/scratchpad/fakes/scripted_channel.h"
#include "app/tests/store/db/fakes/capturing_logger.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app {
namespace {

using uiruntime::MethodResult;

class ScratchpadProgramTest : public ::testing::Test {
 protected:
  void advance(std::chrono::milliseconds by) {
    clock.advance(by);
    uiruntime::testing::drainEvents();
  }

  test::RecordedLogging logging;
  TextAutomation field{[] { return std::shared_ptr<TextDatasource>(); }, logging.service};
  test::ScriptedScratchpadChannel channel;
  test::FakeEngineClock clock;
  EngineClockScheduler scheduler{clock};
  test::CapturingLogger logger;
  ScratchpadNativeBridge bridge{channel.invoke(), scheduler, logger};
  std::shared_ptr<test::ScriptedClipboard> clipboard = std::make_shared<test::ScriptedClipboard>();
  ScratchpadDesktopReach reach = scratchpadDesktopReach(field, bridge, clipboard);
};

// The desktop program answers a busy clipboard twice, then the text: the
// read waits it out instead of taking the busy answer as an empty
// clipboard (the user's text would be written back as nothing).
TEST_F(ScratchpadProgramTest, ABusyClipboardIsReadAgainThroughTheDesktopProgram) {
  channel.script("readScratchpadText", {{MethodResult::error("Clipboard error", "Clipboard is busy"),
                                         MethodResult::error("Clipboard error", "Clipboard is busy"),
                                         MethodResult::success(std::string("the user's words"))},
                                        nullptr});
  std::optional<std::optional<Text>> read;
  auto reading = reach.readClipboard().then([&read](std::optional<Text> text) { read = std::move(text); });
  for (int k = 0; k < 3 && !read; ++k) advance(ScratchpadNativeBridge::kClipboardRetryDelay);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(*read, std::optional<Text>(U"the user's words"));
  EXPECT_EQ(channel.count("readScratchpadText"), 3);
  EXPECT_EQ(clipboard->reads, 0);

  // Not served by the desktop program: the toolkit clipboard.
  test::ScriptedScratchpadChannel unserved;
  ScratchpadNativeBridge plain(unserved.invoke(), scheduler, logger);
  ScratchpadDesktopReach toolkit = scratchpadDesktopReach(field, plain, clipboard);
  clipboard->content = U"copied";
  EXPECT_EQ(uiruntime::testing::awaitTask(toolkit.readClipboard()), std::optional<Text>(U"copied"));
}

}  // namespace
}  // namespace app
