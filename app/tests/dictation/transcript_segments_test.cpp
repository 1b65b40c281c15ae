#include "app/dictation/transcript_segments.h"

#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/dictation/session_event_handlers.h"
#include "app/dictation/transcript_edit_log.h"

namespace app {
namespace {

// The joined text as the transcript defines it: every segment's text
// folded with joinWithSmartSpace.
std::string foldJoined(const TranscriptSegments& segments) {
  std::string joined;
  for (const auto& segment : segments.segments()) joined = joinWithSmartSpace(joined, segment.text);
  return joined;
}

TranscriptSegments threeTurns() {
  return TranscriptSegments::fromLists({"Hello there", ", friend.", "Next turn", "and more"}, {1, 1, 2, 3},
                                       {true, false, true, true});
}

TEST(TranscriptSegmentsTest, LeadBodyTail) {
  struct Case {
    std::string lead, body, tail, joined;
  };
  const std::array cases{
      Case{"", "body", "", "body"},
      Case{"Dear Sir", "body", "", "Dear Sir.\nbody"},
      Case{"Dear Sir:", "body", "", "Dear Sir:\nbody"},
      Case{"Dear Sir ", "body", "", "Dear Sir \nbody"},
      Case{"Plan", "rest", "tail", "Plan.\nrest tail"},
      Case{"", "body", ", tail", "body, tail"},
      Case{"Lead", "", "", "Lead.\n"},
      // Only . ! ? , ; : and white space close a lead: a closing quotation
      // mark or bracket still takes a full stop.
      Case{"He said \"no\"", "body", "", "He said \"no\".\nbody"},
      Case{"Plan (draft)", "body", "", "Plan (draft).\nbody"},
      Case{"Really?", "body", "", "Really?\nbody"},
      Case{"Dear Sir\u00a0", "body", "", "Dear Sir\u00a0\nbody"},
      Case{"Caf\u00e9", "body", "", "Caf\u00e9.\nbody"},
  };
  for (const auto& c : cases) EXPECT_EQ(joinLeadBodyTail(c.lead, c.body, c.tail), c.joined) << c.lead << '|' << c.body;
  EXPECT_EQ(insertedBlocksText({{"Plan", "rest"}, {"", "more"}}), "Plan.\nrest more");
  EXPECT_EQ(insertedBlocksText({}), "");
}

TEST(TranscriptSegmentsTest, FromListsFillsMissingEntriesAndJoins) {
  const auto segments = TranscriptSegments::fromLists({"one", "two", ", three"}, {4}, {true, true});
  EXPECT_EQ(segments.turnOrders(), (std::vector<std::optional<std::int64_t>>{4, std::nullopt, std::nullopt}));
  EXPECT_EQ(segments.flags(), (std::vector<bool>{true, true, false}));
  EXPECT_EQ(segments.joined(), "one two, three");
  EXPECT_EQ(segments.texts(), (std::vector<std::string>{"one", "two", ", three"}));
}

TEST(TranscriptSegmentsTest, TrimTrailing) {
  struct Case {
    const char* name;
    std::vector<std::string> texts;
    std::string deleted;
    std::vector<std::string> after;
  };
  const std::array cases{
      Case{"cut from the last", {"Hello", "big world"}, " world", {"Hello", "big"}},
      Case{"whole last segment", {"Hello", "world"}, "world", {"Hello"}},
      Case{"its own leading space is the joining one", {"Hello", "world"}, " world", {"Hello"}},
      Case{"over two segments", {"Hello there", "big", "world"}, "there big world", {"Hello"}},
      Case{"over a segment into the one before", {"one two", "three"}, "two three", {"one"}},
      Case{"white space round the deleted text", {"Hello", "world"}, "world \n", {"Hello"}},
      Case{"the whole transcript", {"Hello", "world"}, "Hello world", {}},
      Case{"end is other text", {"Hello", "world"}, "planet", {"Hello", "world"}},
      Case{"nothing deleted", {"Hello"}, "", {"Hello"}},
      Case{"more than the transcript", {"a", "b"}, "x a b", {"a", "b"}},
  };
  for (const auto& c : cases) {
    auto segments = TranscriptSegments::fromLists(c.texts, {}, {});
    segments.trimTrailing(c.deleted);
    EXPECT_EQ(segments.texts(), c.after) << c.name;
    EXPECT_EQ(segments.joined(), foldJoined(segments)) << c.name;
  }
}

TEST(TranscriptSegmentsTest, TruncateToKeepsTheCutSegmentsPartWithItsTurnAndFlag) {
  auto segments = TranscriptSegments::fromLists({"Hello", "world", "again"}, {1, 2, 3}, {true, false, true});
  segments.truncateTo(std::string("Hello wo").size());
  EXPECT_EQ(segments.texts(), (std::vector<std::string>{"Hello", "wo"}));
  EXPECT_EQ(segments.turnOrders(), (std::vector<std::optional<std::int64_t>>{1, 2}));
  EXPECT_EQ(segments.flags(), (std::vector<bool>{true, false}));
  EXPECT_EQ(segments.joined(), "Hello wo");
  segments.truncateTo(0);
  EXPECT_TRUE(segments.empty());
}

TEST(TranscriptSegmentsTest, ReplaceTurn) {
  struct Case {
    const char* name;
    std::int64_t turn;
    std::vector<std::string> earlierDeletions;
    std::string newText;
    std::vector<std::string> texts;
    std::vector<std::optional<std::int64_t>> turns;
    std::vector<bool> flags;
  };
  const std::array cases{
      Case{"first turn of two segments",
           1,
           {},
           "Hi there, friend.",
           {"Hi there, friend.", "Next turn", "and more"},
           {1, 2, 3},
           {true, true, true}},
      Case{"middle turn", 2, {}, "Later turn", {"Hello there", ", friend.", "Later turn", "and more"}, {1, 1, 2, 3},
           {true, false, true, true}},
      Case{"emptied turn", 3, {}, "", {"Hello there", ", friend.", "Next turn"}, {1, 1, 2}, {true, false, true}},
      Case{"earlier deletion trims the segment before",
           2,
           {"friend."},
           "Go",
           {"Hello there", ",", "Go", "and more"},
           {1, 1, 2, 3},
           {true, false, true, true}},
      Case{"unknown turn", 9, {"more"}, "x", {"Hello there", ", friend.", "Next turn", "and more"}, {1, 1, 2, 3},
           {true, false, true, true}},
  };
  for (const auto& c : cases) {
    auto segments = threeTurns();
    segments.replaceTurn(c.turn, c.earlierDeletions, c.newText);
    EXPECT_EQ(segments.texts(), c.texts) << c.name;
    EXPECT_EQ(segments.turnOrders(), c.turns) << c.name;
    EXPECT_EQ(segments.flags(), c.flags) << c.name;
    EXPECT_EQ(segments.joined(), foldJoined(segments)) << c.name;
  }
}

TEST(TranscriptSegmentsTest, JoinedTextFollowsEveryChange) {
  TranscriptSegments segments;
  segments.append({.text = "Patient seen", .turnOrder = 1, .flag = true});
  segments.append({.text = ", stable", .turnOrder = 1, .flag = true});
  segments.append({.text = "", .turnOrder = 2, .flag = false});
  segments.append({.text = "Plan:", .turnOrder = 3, .flag = true});
  EXPECT_EQ(segments.joined(), "Patient seen, stable Plan:");
  const auto removed = segments.removeLast();
  ASSERT_TRUE(removed);
  EXPECT_EQ(removed->text, "Plan:");
  EXPECT_EQ(segments.joined(), "Patient seen, stable");
  segments.trimTrailing("stable");
  segments.append({.text = "follow up", .turnOrder = 4, .flag = true});
  EXPECT_EQ(segments.joined(), foldJoined(segments));
  segments.replaceTurn(1, {}, "Seen today.");
  EXPECT_EQ(segments.joined(), "Seen today. follow up");
  while (segments.removeLast()) {
  }
  EXPECT_EQ(segments.joined(), "");
  EXPECT_FALSE(segments.removeLast());
}

// "scratch that" takes the newest turn out of the field whole, however many
// commits typed it.
TEST(TranscriptSegmentsTest, RemoveLastTurnTakesEveryTrailingSegmentOfTheNewestTurn) {
  struct Case {
    const char* name;
    std::vector<std::string> texts;
    std::vector<std::optional<std::int64_t>> turns;
    std::string left;
    std::size_t removed;
  };
  const std::vector<Case> cases{
      {"a turn in two commits", {"Stable.", "The patient is stable", "."}, {1, 2, 2}, "Stable.", 2},
      {"one commit", {"Stable.", "Improving."}, {1, 2}, "Stable.", 1},
      {"no turn: only the last segment", {"a", "b", "c"}, {std::nullopt, std::nullopt, std::nullopt}, "a b", 1},
      // An earlier stretch of the same turn number after another turn's
      // text is not the newest turn's.
      {"the turn again after another one", {"x", "y", "z"}, {3, 4, 3}, "x y", 1},
      {"nothing", {}, {}, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TranscriptSegments segments = TranscriptSegments::fromLists(c.texts, c.turns, {});
    EXPECT_EQ(segments.removeLastTurn().size(), c.removed);
    EXPECT_EQ(segments.joined(), c.left);
    EXPECT_EQ(segments.joined(), foldJoined(segments));
  }
}

TEST(TranscriptSegmentsTest, AJoiningSegmentFollowsWithoutTheSpace) {
  TranscriptSegments segments;
  segments.append({.text = "Blood pressure 120", .turnOrder = 1});
  segments.append({.text = "/80.", .turnOrder = 2, .joinsPrevious = true});
  segments.append({.text = "Pulse 72.", .turnOrder = 3});
  EXPECT_EQ(segments.joined(), "Blood pressure 120/80. Pulse 72.");
  segments.trimTrailing("Pulse 72.");
  EXPECT_EQ(segments.joined(), "Blood pressure 120/80.");
  segments.truncateTo(21);
  EXPECT_EQ(segments.joined(), "Blood pressure 120/80");
}

TEST(TranscriptSegmentsTest, ReplaceRangeEditsTheSegmentsItCovers) {
  struct Case {
    const char* name;
    std::size_t start, end;
    std::string text;
    std::string joined;
    std::vector<std::string> texts;
  };
  // "Knee: {{[left or right]}} knee." "Range full." "Pain none."
  const std::vector<Case> cases{
      {"inside one segment", 6, 25, "left", "Knee: left knee. Range full. Pain none.",
       {"Knee: left knee.", "Range full.", "Pain none."}},
      {"across a segment's end to the next one's end", 13, 43, "", "Knee: {{[left Pain none.",
       {"Knee: {{[left", "Pain none."}},
      {"a whole segment with the space before it", 31, 43, "", "Knee: {{[left or right]}} knee. Pain none.",
       {"Knee: {{[left or right]}} knee.", "Pain none."}},
      {"an insertion at the very end", 54, 54, " Plan: rest.", "Knee: {{[left or right]}} knee. Range full. Pain none. Plan: rest.",
       {"Knee: {{[left or right]}} knee.", "Range full.", "Pain none. Plan: rest."}},
      {"everything", 0, 54, "", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TranscriptSegments segments = TranscriptSegments::fromLists(
        {"Knee: {{[left or right]}} knee.", "Range full.", "Pain none."}, {1, 2, 3}, {true, true, true});
    ASSERT_EQ(segments.joined().size(), 54u);
    segments.replaceRange(c.start, c.end, c.text);
    EXPECT_EQ(segments.joined(), c.joined);
    EXPECT_EQ(segments.texts(), c.texts);
    EXPECT_EQ(segments.joined(), foldJoined(segments));
  }
}

// What a voice command did in the field, found in the transcript by the
// text around it.
TEST(TranscriptSegmentsTest, AFieldEditLandsWhereItsSurroundingsAre) {
  struct Case {
    const char* name;
    std::vector<std::string> texts;
    FieldEdit edit;
    bool applied;
    std::string joined;
  };
  const std::vector<Case> cases{
      {"a deleted selection at the end",
       {"The patient is improving.", "One.", "2 3."},
       {.before = "is improving. One. ", .removed = "2 3.", .inserted = "", .after = ""},
       true,
       "The patient is improving. One."},
      {"the deletion undone: the text comes back with the field's space",
       {"The patient is improving.", "One."},
       {.before = "is improving. One. ", .removed = "", .inserted = "2 3.", .after = ""},
       true,
       "The patient is improving. One. 2 3."},
      {"the removed words where their surroundings say, not their last place",
       {"no pain today,", "no fever, no pain."},
       {.before = "", .removed = "no pain", .inserted = "", .after = " today, no fever"},
       true,
       " today, no fever, no pain."},
      {"a sentence deleted in the middle",
       {"First.", "Second one.", "Third."},
       {.before = "First. ", .removed = "Second one. ", .inserted = "", .after = "Third."},
       true,
       "First. Third."},
      {"removed text the transcript does not hold", {"Dictated words."}, {.removed = "typed by the user"}, false,
       "Dictated words."},
      {"an insertion with nothing of its surroundings", {"Dictated words."},
       {.before = "Dear colleague, ", .inserted = "see below", .after = " Regards"}, false, "Dictated words."},
      {"a short removal with nothing around it", {"a b c"}, {.removed = "b"}, false, "a b c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TranscriptSegments segments = TranscriptSegments::fromLists(c.texts, {}, {});
    EXPECT_EQ(segments.applyFieldEdit(c.edit), c.applied);
    EXPECT_EQ(segments.joined(), c.joined);
    EXPECT_EQ(segments.joined(), foldJoined(segments));
  }
}

TEST(TranscriptEditLogTest, TakesClearAndResetKeepsThePendingTurn) {
  TranscriptEditLog log;
  log.recordDeletionBefore("a");
  log.recordInsertedBlock({"Lead", "body"});
  log.recordDeletionAfter("b");
  log.setPendingReconciledTurn({.turnOrder = 3, .text = "new"});
  EXPECT_EQ(log.takeDeletions(), std::vector<std::string>{"a"});
  EXPECT_TRUE(log.takeDeletions().empty());
  log.clearLists();
  EXPECT_TRUE(log.takeInsertedBlocks().empty());
  EXPECT_TRUE(log.takeLateDeletions().empty());
  EXPECT_EQ(log.takePendingReconciledTurn(), (ReconciledTurn{.turnOrder = 3, .text = "new"}));
  EXPECT_FALSE(log.takePendingReconciledTurn());
}

TEST(TranscriptEditLogTest, AReconcileStartsFromNothingAndItsTurnReplacesTheBlocks) {
  TranscriptEditLog log;
  log.recordDeletionBefore("a");
  log.recordInsertedBlock({"Lead", "body"});
  log.setPendingReconciledTurn({.turnOrder = 2, .text = "stale"});
  log.resetForReconcile();
  EXPECT_TRUE(log.takeDeletions().empty());
  EXPECT_TRUE(log.takeInsertedBlocks().empty());
  EXPECT_FALSE(log.takePendingReconciledTurn());

  log.recordInsertedBlock({"Lead", "body"});
  log.recordDeletionAfter("b");
  log.setPendingReconciledTurn({.turnOrder = 3, .text = "Lead.\nbody"});
  EXPECT_TRUE(log.takeInsertedBlocks().empty());
  EXPECT_EQ(log.takeLateDeletions(), std::vector<std::string>{"b"});
  EXPECT_EQ(log.takePendingReconciledTurn(), (ReconciledTurn{.turnOrder = 3, .text = "Lead.\nbody"}));
}

}  // namespace
}  // namespace app
