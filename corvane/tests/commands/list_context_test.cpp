#include "corvane/commands/list_context.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/utf.h"

namespace corvane {
namespace {

using base::utf8_to_u32;

constexpr auto kNumbered = ListStyle::NUMBERED;
constexpr auto kDot = ListStyle::BULLET_DOT;
constexpr auto kDash = ListStyle::BULLET_DASH;

TEST(InferListSeed, ReadsTheListAtTheCaret) {
  struct Row {
    std::string text_before;
    std::optional<ListSeed> seed;
  };
  const std::vector<Row> rows = {
      {"", std::nullopt},
      {"   \t ", std::nullopt},
      {"\u2022 Metformin", ListSeed{kDot, 1}},
      {"- Lisinopril", ListSeed{kDash, 1}},
      {"3. Atorvastatin", ListSeed{kNumbered, 3}},
      {"12) Aspirin", ListSeed{kNumbered, 12}},
      {"  2.\tAspirin", ListSeed{kNumbered, 2}},
      {"Medications:\n1. Aspirin\n2. Metformin", ListSeed{kNumbered, 2}},
      // The caret on the empty line a spoken new line leaves.
      {"3. Atorvastatin\n", ListSeed{kNumbered, 3}},
      {"3. Atorvastatin\n\n", std::nullopt},
      {"3. Atorvastatin\n   ", ListSeed{kNumbered, 3}},
      {"3. Atorvastatin\r\n", ListSeed{kNumbered, 3}},
      {"3. Atorvastatin\r\n\r\n", std::nullopt},
      {"3. Atorvastatin\r", ListSeed{kNumbered, 3}},
      {"3. Atorvastatin\r\r", std::nullopt},
      {"1. Aspirin\r\n2. Metformin", ListSeed{kNumbered, 2}},
      {"Plan\r3. Atorvastatin", ListSeed{kNumbered, 3}},
      // A lone CR and the LF after it are two breaks.
      {"3. Atorvastatin\n\r", std::nullopt},
      {"3. Ator", ListSeed{kNumbered, 3}},
      // No marker.
      {"2.3 mg", std::nullopt},
      {"1.5", std::nullopt},
      {"1)5", std::nullopt},
      {"-5 mg", std::nullopt},
      {"1.Metformin", std::nullopt},
      {"\u2022Metformin", std::nullopt},
      {"* item", std::nullopt},
      {"0. text", std::nullopt},
      {"1.)", std::nullopt},
      {"1.\u00a0Metformin", std::nullopt},
      {"2, out of 10", std::nullopt},
      {"The patient is stable.", std::nullopt},
      {"10000. Too far", std::nullopt},
      // Digits of another script count as digits.
      {"\u0663. Atorvastatin", ListSeed{kNumbered, 3}},
      {"\u0661\u0662) Aspirin", ListSeed{kNumbered, 12}},
      // Bare markers.
      {"\u2022", ListSeed{kDot, 1}},
      {"- ", ListSeed{kDash, 1}},
      {"3. Atorvastatin\n1.", ListSeed{kNumbered, 3}},
      {"3. Atorvastatin\n2.\n\u2022\n1.", ListSeed{kNumbered, 3}},
      {"1.", ListSeed{kNumbered, 1}},
      {"3. Atorvastatin\n\n1.", ListSeed{kNumbered, 1}},
      {"Plan for today\n1.", ListSeed{kNumbered, 1}},
      {"\u2022 Metformin\n1.", ListSeed{kNumbered, 1}},
      {"0. text\n1.", ListSeed{kNumbered, 1}},
      {"5)", ListSeed{kNumbered, 5}},
      {"3. Atorvastatin\n\n5)", ListSeed{kNumbered, 5}},
      {"Plan for today\n5)", ListSeed{kNumbered, 5}},
      {"\u2022 Metformin\n5)", ListSeed{kNumbered, 5}},
      {"0. text\n5)", ListSeed{kNumbered, 5}},
      {"0.", std::nullopt},
      // A bare number on the fresh line below the caret's item.
      {"3. Atorvastatin\n1.\n", ListSeed{kNumbered, 3}},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(infer_list_seed(utf8_to_u32(row.text_before)), row.seed) << "text: " << row.text_before;
  }
}

// A seed target that records what it was asked.
class RecordingTarget : public ListSeedTarget {
 public:
  explicit RecordingTarget(bool active) : active_(active) {}
  bool is_active() const override { return active_; }
  void seed(ListStyle style, int last_number) override { seeds.push_back(ListSeed{style, last_number}); }
  std::vector<ListSeed> seeds;

 private:
  bool active_;
};

TEST(AdoptVisibleList, SeedsOnlyAnIdleTrackerFromAList) {
  struct Row {
    std::string name;
    bool active;
    std::string text_before;
    std::vector<ListSeed> seeds;
  };
  const std::vector<Row> rows = {
      {"active tracker", true, "- Lisinopril", {}},
      {"idle in prose", false, "The plan is simple.", {}},
      {"idle in a dash list", false, "- Lisinopril", {ListSeed{kDash, 1}}},
      {"idle under a numbered item", false, "2. Metformin\n", {ListSeed{kNumbered, 2}}},
  };
  for (const Row& row : rows) {
    RecordingTarget target(row.active);
    adopt_visible_list(target, utf8_to_u32(row.text_before));
    EXPECT_EQ(target.seeds, row.seeds) << row.name;
  }
}

TEST(AdoptVisibleList, ActiveTrackerKeepsItsOwnList) {
  ListStateTracker tracker;
  tracker.process_action(ListAction::START_BULLET_DASH);
  adopt_visible_list(tracker, U"7. Aspirin");
  EXPECT_EQ(tracker.snapshot(), (ListSnapshot{kDash, true, 1}));
}

TEST(ContinueVisibleListOnNext, SeedsOnlyBeforeANextOnAnIdleTracker) {
  struct Row {
    std::string name;
    bool active;
    ListCommand command;
    std::vector<ListSeed> seeds;
  };
  const std::vector<Row> rows = {
      {"start", false, {ListAction::START_NUMBERED, std::nullopt}, {}},
      {"end", false, {ListAction::END, std::nullopt}, {}},
      {"smart bullet", false, {ListAction::ENSURE_BULLET_DOT, std::nullopt}, {}},
      {"next on an active tracker", true, {ListAction::NEXT, std::nullopt}, {}},
      {"next on an idle tracker", false, {ListAction::NEXT, std::nullopt}, {ListSeed{kNumbered, 1}}},
      {"numbered next on an idle tracker", false, {ListAction::NEXT, 4}, {ListSeed{kNumbered, 1}}},
  };
  for (const Row& row : rows) {
    RecordingTarget target(row.active);
    continue_visible_list_on_next(target, U"1. Metformin", row.command);
    EXPECT_EQ(target.seeds, row.seeds) << row.name;
  }
}

TEST(ContinueVisibleListOnNext, TheNextItemFollowsTheVisibleOne) {
  ListStateTracker tracker;
  const ListCommand next{ListAction::NEXT, std::nullopt};
  continue_visible_list_on_next(tracker, U"1. Metformin\n", next);
  tracker.process_command(next);
  EXPECT_EQ(tracker.consume_prefix(), U"2. ");

  // A caret in prose never opens the tracker: the next starts its own list.
  ListStateTracker prose;
  continue_visible_list_on_next(prose, U"2, out of 10", next);
  prose.process_command(next);
  EXPECT_EQ(prose.consume_prefix(), U"1. ");
}

// Each staged string is applied in turn and the prefix it leaves is taken
// at once; "" marks a string that did not parse (it changes nothing).
TEST(ApplyStagedListAction, AppliesEachStagedCommandInTurn) {
  struct Row {
    std::string name;
    std::u32string text_before;
    std::vector<std::string> staged;
    std::vector<std::u32string> prefixes;
  };
  const std::vector<Row> rows = {
      {"start then next", U"", {"start_numbered", "next"}, {U"1. ", U"2. "}},
      {"next after a visible item", U"3. Atorvastatin", {"next"}, {U"4. "}},
      {"a spoken number wins over the visible item", U"3. Atorvastatin", {"next:7"}, {U"7. "}},
      {"next in prose opens its own list", U"The patient is stable.", {"next"}, {U"1. "}},
      {"a start ignores the visible list", U"3. Atorvastatin", {"start_numbered"}, {U"1. "}},
      {"an unknown string is skipped", U"3. Atorvastatin", {"bogus", "next"}, {U"", U"4. "}},
  };
  for (const Row& row : rows) {
    ListStateTracker tracker;
    std::vector<std::u32string> prefixes;
    for (const std::string& staged : row.staged) {
      const bool applied = apply_staged_list_action(tracker, row.text_before, staged);
      const std::u32string prefix = tracker.consume_prefix();
      EXPECT_EQ(applied, staged != "bogus") << row.name;
      prefixes.push_back(prefix);
    }
    EXPECT_EQ(prefixes, row.prefixes) << row.name;
  }
}

}  // namespace
}  // namespace corvane
