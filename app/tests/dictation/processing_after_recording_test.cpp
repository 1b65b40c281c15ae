// The processing label waits out the recording display's 800 ms, and a
// newer request wins over a waiting one.
#include "app/dictation/processing_after_recording.h"

#include <gtest/gtest.h>

#include "app/tests/engine_link/fakes/fake_link.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app {
namespace {

using namespace std::chrono_literals;

// Runs the label against a fake clock and writes its overlay calls as strings into one list, so a
// case can check their order as well as their absence. Time is moved by advance(), which also
// drains the event loop so that a waiting request can resume before the next check. The callbacks
// read the fixture's fields when they are called, so a test can hide the overlay between two
// requests.
class ProcessingLabelTest : public ::testing::Test {
 protected:
  test::FakeEngineClock clock;
  bool shown = true;
  std::vector<std::string> calls;
  ProcessingAfterRecording label{ProcessingLabelDeps{
      .clock = clock,
      .overlayShown = [this] { return shown; },
      .setRecording = [this](bool on) { calls.push_back(on ? "recording on" : "recording off"); },
      .setFlowState = [this](const std::string& state) { calls.push_back("flow " + state); },
      .setProcessing =
          [this](bool on, const std::string& text) {
            calls.push_back(std::string(on ? "processing " : "idle ") + text);
            return Outcome<Unit>(Unit{});
          },
  }};
  void advance(std::chrono::milliseconds by) {
    clock.advance(by);
    uiruntime::testing::drainEvents();
  }
  bool showing(const std::string& text) const {
    return std::find(calls.begin(), calls.end(), "processing " + text) != calls.end();
  }
};

TEST_F(ProcessingLabelTest, TheRecordingDisplayStaysUpItsFullTimeBeforeTheLabel) {
  struct Case {
    const char* name;
    std::optional<std::chrono::milliseconds> recordingFor;
    std::chrono::milliseconds stillWaitingAt;
  };
  // After 300 ms, 500 of the 800 ms are left: at 499 ms the label must still wait, and 1 ms more
  // lets it through. The other two cases have nothing left to wait for.
  for (const Case c : {Case{"shown 300 ms ago", 300ms, 499ms}, Case{"shown long ago", 2s, 0ms},
                       Case{"never noted", std::nullopt, 0ms}}) {
    SCOPED_TRACE(c.name);
    calls.clear();
    // The label object is shared by the cases, so a time noted by the case before would otherwise
    // carry over into this one.
    label.forgetRecordingShown();
    if (c.recordingFor) {
      label.noteRecordingShown();
      advance(*c.recordingFor);
    }
    auto showing = label.show("Applying edits…");
    if (c.stillWaitingAt > 0ms) {
      advance(c.stillWaitingAt);
      EXPECT_FALSE(this->showing("Applying edits…"));
      advance(1ms);
    }
    uiruntime::testing::drainEvents();
    const auto done = uiruntime::testing::awaitTask(std::move(showing));
    ASSERT_TRUE(done && done->ok());
    EXPECT_EQ(calls, (std::vector<std::string>{"recording off", "flow processing", "processing Applying edits…"}));
  }
}

TEST_F(ProcessingLabelTest, ANewerRequestWinsAndAHiddenOverlayShowsNothing) {
  label.noteRecordingShown();
  auto first = label.show("Applying edits…");
  advance(100ms);
  auto second = label.show("Filling fields…");
  // 100 ms + 700 ms reaches the full 800 ms, so both requests are due. The replaced one must still
  // finish its task, only without showing its text.
  advance(700ms);
  ASSERT_TRUE(uiruntime::testing::awaitTask(std::move(first)));
  ASSERT_TRUE(uiruntime::testing::awaitTask(std::move(second)));
  EXPECT_FALSE(showing("Applying edits…"));
  EXPECT_TRUE(showing("Filling fields…"));

  calls.clear();
  shown = false;
  const auto hidden = uiruntime::testing::awaitTask(label.show("Applying edits…"));
  ASSERT_TRUE(hidden && hidden->ok());
  // A hidden overlay is a success with no calls at all, not even "recording off".
  EXPECT_TRUE(calls.empty());
}

}  // namespace
}  // namespace app
