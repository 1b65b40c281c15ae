#include "app/injection/prefix/prefix_action_handler.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <QObject>

#include "app/injection/ledger/recent_edit_ledger.h"
#include "app/injection/transcript/transcript_processor.h"
#include "app/injection/voice/text_deletion.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/dictation/fakes/field_fakes.h"
#include "app/tests/injection/fakes/voice_field_fake.h"
#include "app/tests/store/db/support/run_task.h"

namespace app::test {
namespace {

// The field, its tracking in the transcript processor (taken from a read,
// as a session does), with `typed` the field's text as the window of the
// commit that typed it, and a ledger window of a commit typed after the
// caret's line, which a deletion before it must move.
struct PrefixRig {
  explicit PrefixRig(Text text, std::optional<std::int64_t> caret = std::nullopt, bool typed = false) {
    if (typed) ledger.recordEditWindow(EditWindowWrite{.start = 0, .beforeText = {}, .afterText = text});
    field.reset(std::move(text), caret);
    const Outcome<std::optional<FocusedTextInfo>> read = runTask(automation.getFocusedTextInfo());
    transcript.rebaseSessionContext(*read.value());
    ledger.recordEditWindow(EditWindowWrite{.start = 20, .beforeText = {}, .afterText = U"later"});
    field.calls.clear();
  }
  std::int64_t laterWindowStart() const { return ledger.windowsSnapshot().front()->start; }
  std::vector<std::string> warnings() const { return logging.messages("PrefixActionHandler", LogLevel::warning); }

  RecordedLogging logging;
  FakeField field;
  FakeVoiceField automation{field};
  TranscriptProcessor transcript{logging.service};
  SystemWallClock clock;
  QObject streamContext;
  RecentEditLedger ledger{logging.service, clock, streamContext};
  TextDeletion deletion{automation, &logging.service, &ledger};
  PrefixActionHandler handler{transcript, deletion, ledger, logging.service};
};

TEST(PrefixActionHandlerTest, JoinPreviousDeletesNothingAndOnlyDropsTheNextSpace) {
  PrefixRig rig(U"Hello ");
  const PrefixActionResult result = runTask(rig.handler.joinPrevious(U"world"));
  EXPECT_EQ(result.text, U"world");
  EXPECT_TRUE(rig.field.calls.empty());
  EXPECT_EQ(rig.transcript.trackedTextBefore(), U"Hello ");
  EXPECT_TRUE(rig.transcript.skipsLeadingSpaceOnNextChunk());
}

struct DeleteSpaceCase {
  const char* name;
  const char32_t* text;
  std::optional<std::int64_t> caret;
  // The field's text is what a commit typed.
  bool typed;
  std::int64_t count;
  const char32_t* character;
  const char32_t* expectedText;
  // What the result says went.
  const char32_t* expectedDeleted;
  const char32_t* expectedTracked;
  std::int64_t expectedLaterStart;
  const char* warning;
};

// Whatever the deletion did, the commit's text comes back unchanged and the
// next chunk starts without an added space; only a deletion made moves the
// tracking and the ledger.
TEST(PrefixActionHandlerTest, DeleteSpaceKeepsTrackingAndLedgerInStepWithWhatWasDeleted) {
  const std::vector<DeleteSpaceCase> cases{
      {"a space deleted", U"Hello ", std::nullopt, false, 1, U" ", U"Hello", U" ", U"Hello", 19, nullptr},
      {"a letter of the user's stays", U"Hello", std::nullopt, false, 1, U" ", U"Hello", U"", U"Hello", 20,
       nullptr},
      {"a count of 0 with no character is one character", U"Hello  ", std::nullopt, true, 0, U"", U"Hello ", U" ",
       U"Hello ", 19, nullptr},
      {"a negative count is one", U"Hello  ", std::nullopt, true, -4, U"", U"Hello ", U" ", U"Hello ", 19,
       nullptr},
      {"the counted word before a slash, typed by a commit", U"120 over", std::nullopt, true, 5, U"", U"120",
       U" over", U"120", 15, nullptr},
      {"the same count over the user's own words", U"120 over", std::nullopt, false, 5, U"", U"120 over", U"",
       U"120 over", 20, nullptr},
      {"a count past the field's start deletes nothing", U"Hello  ", std::nullopt, true, 500, U"", U"Hello  ", U"",
       U"Hello  ", 20, "Delete-space failed: Cannot delete 500 characters: caret at position 7"},
      {"caret at the start", U"Hello", 0, false, 1, U" ", U"Hello", U"", U"", 20,
       "Delete-space failed: Caret at document start"},
  };
  for (const DeleteSpaceCase& c : cases) {
    SCOPED_TRACE(c.name);
    PrefixRig rig(c.text, c.caret, c.typed);
    const PrefixActionResult result = runTask(rig.handler.deleteSpace(U"next words", c.count, c.character));
    EXPECT_EQ(result.text, U"next words");
    EXPECT_EQ(result.deleted, c.expectedDeleted);
    EXPECT_EQ(rig.field.text(), c.expectedText);
    EXPECT_EQ(rig.transcript.trackedTextBefore(), c.expectedTracked);
    EXPECT_EQ(rig.laterWindowStart(), c.expectedLaterStart);
    EXPECT_TRUE(rig.transcript.skipsLeadingSpaceOnNextChunk());
    if (c.warning != nullptr) {
      EXPECT_EQ(rig.warnings(), std::vector<std::string>{c.warning});
    } else {
      EXPECT_TRUE(rig.warnings().empty());
    }
  }
}

TEST(PrefixActionHandlerTest, AFieldThatRefusesTheDeletionIsWarnedAboutAndTheSpaceStillDropped) {
  PrefixRig rig(U"Hello ");
  rig.automation.refused = {"replaceSelection"};
  const PrefixActionResult result = runTask(rig.handler.deleteSpace(U"x", 1, U" "));
  EXPECT_EQ(result.text, U"x");
  EXPECT_EQ(result.deleted, U"");
  EXPECT_EQ(rig.transcript.trackedTextBefore(), U"Hello ");
  EXPECT_EQ(rig.laterWindowStart(), 20);
  EXPECT_EQ(rig.warnings(), std::vector<std::string>{"Delete-space failed: Exception: replaceSelection returned false"});
  EXPECT_TRUE(rig.transcript.skipsLeadingSpaceOnNextChunk());
}

}  // namespace
}  // namespace app::test
