// The scratchpad as the dictation controller reaches it: the spoken note
// phrases run their chart commands, the contextual edit's start survives
// a failed open, and the re-send of the auto-stop is started, not awaited.
#include "app/scratchpad/scratchpad_dictation_seams.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/tests/scratchpad/fakes/scratchpad_rig.h"

namespace app {
namespace {

using namespace std::chrono_literals;
using uiruntime::testing::awaitTask;

class ScratchpadDictationSeamsTest : public test::ScratchpadRig {
 protected:
  ScratchpadDictationSeams seams{controller, pad, detached, logger};
};

TEST_F(ScratchpadDictationSeamsTest, EachSpokenNotePhraseRunsItsChartCommand) {
  pad.demoOn = true;
  struct Case {
    const char* phrase;
    std::vector<std::string> keys;
  };
  const Case cases[] = {
      {"previous box", {"key 9 shift"}},
      {"next section", {"key 9"}},
      {"next box", {"key 9"}},
      {"go to the assessment and plan", {"keys 9 x24", "key 35 ctrl"}},
      {"open the h and p note", {"key 9", "key 13"}},
      {"open progress note", {"key 9", "key 13"}},
      {"go to ros", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.phrase);
    field.calls.clear();
    EXPECT_TRUE(test::finishes(seams.runChartNoteCommand(c.phrase)));
    EXPECT_EQ(field.calls, c.keys);
  }
}

TEST_F(ScratchpadDictationSeamsTest, AFailedOpenAtAContextualEditsStartIsLoggedAndTheStartGoesOn) {
  pad.ehrSetting = true;
  pad.failNextOpen = true;
  EXPECT_EQ(awaitTask(seams.prepareForContextualEdit()), std::optional<bool>(true));
  ASSERT_EQ(logger.at(test::LogEntry::Level::warning).size(), 1u);
  EXPECT_EQ(logger.at(test::LogEntry::Level::warning)[0].message,
            "Scratchpad open for contextual edit failed: field read failed");
}

TEST_F(ScratchpadDictationSeamsTest, TheAutoStopsResendRunsOnWithoutBeingAwaited) {
  buffer.padText = U"pad";
  controller.updateState([](ScratchpadStateFields& next) { next.phase = ScratchpadPhase::open; });
  seams.resendPadToOverlay();
  EXPECT_EQ(overlay.transcripts.size(), 1u);
  advance(350ms);
  EXPECT_EQ(overlay.transcripts.size(), 3u);
}

}  // namespace
}  // namespace app
