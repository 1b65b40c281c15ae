// Dictated lists across the pieces the engine joins: the real formatter and
// registry, the pending buffer, the list tracker, the continuation gate over
// the text before the caret, and the boundary detector holding the same gate.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/unicode.h"
#include "base/utf.h"
#include "corvane/commands/list_context.h"
#include "corvane/commands/list_continuation_gate.h"
#include "corvane/commands/list_tracker.h"
#include "corvane/commands/processor.h"
#include "corvane/commands/registry.h"
#include "corvane/format/regex_formatter.h"
#include "corvane/intake/boundary_vocabulary.h"
#include "corvane/intake/commit_boundary.h"
#include "corvane/intake/pending_buffer_manager.h"
#include "corvane/tests/fakes/manual_clock.h"

namespace corvane {
namespace {

using base::u32_to_utf8;

struct ListRig {
  ListRig()
      : gate(tracker, [this] { return caret_text; }),
        processor(std::make_shared<commands::CommandProcessor>(std::make_shared<const commands::CommandRegistry>(),
                                                               gate.predicate())),
        formatter(processor),
        manager(formatter, nullptr,
                [this](std::u32string_view word) { return formatter.would_personal_dict_match(word); }, clock.fn()),
        detector(std::make_shared<BoundaryConfig>(), std::make_shared<commands::CommandPrefixMatcher>(),
                 std::make_shared<const commands::UnitPhraseMatcher>(unit_table_phrases()), clock.fn()) {
    seed_from_registry(detector, processor->registry(), gate.predicate());
  }

  // The buffer's staged commands applied one by one, each prefix taken as
  // it arises.
  std::vector<std::u32string> prefixes_of_staged() {
    std::vector<std::u32string> prefixes;
    for (const std::string& staged : manager.pending().pending_list_actions) {
      if (apply_staged_list_action(tracker, caret_text, staged)) prefixes.push_back(tracker.consume_prefix());
    }
    return prefixes;
  }

  std::u32string caret_text;
  test::ManualClock clock;
  ListStateTracker tracker;
  ListContinuationGate gate;
  std::shared_ptr<commands::CommandProcessor> processor;
  RegexFormatter formatter;
  PendingBufferManager manager;
  CommitBoundaryDetector detector;
};

TEST(DictatedList, OneBufferStagesBothItemsInSpokenOrder) {
  ListRig rig;
  const FormattedText out = rig.manager.append_token(U"start numbered list aspirin next item statin");
  EXPECT_EQ(rig.manager.pending().pending_list_actions, (std::vector<std::string>{"start_numbered", "next"}));
  EXPECT_EQ(rig.prefixes_of_staged(), (std::vector<std::u32string>{U"1. ", U"2. "}));
  EXPECT_EQ(out.text.find_first_of(U"\x02\x03\x1f"), std::u32string::npos) << u32_to_utf8(out.text);
  EXPECT_TRUE(rig.tracker.is_numbered_active());
}

// A continuation spoken in a fresh session: the tracker is idle, so only the
// document before the caret tells a list from prose.
TEST(DictatedList, AContinuationFollowsTheCaret) {
  struct Row {
    const char* name;
    std::u32string caret_text;
    std::vector<std::string> staged;
    std::vector<std::u32string> prefixes;
  };
  const std::vector<Row> rows = {
      {"after a numbered item", U"3. Atorvastatin", {"next"}, {U"4. "}},
      {"on the line after a numbered item", U"1. Aspirin\n3. Atorvastatin\n", {"next"}, {U"4. "}},
      {"after a bullet", U"\u2022 Aspirin", {"next"}, {U"\u2022 "}},
      {"in prose", U"The patient is stable.", {}, {}},
      {"after a paragraph break", U"3. Atorvastatin\n\n", {}, {}},
      {"with nothing before the caret", U"", {}, {}},
  };
  for (const Row& row : rows) {
    ListRig rig;
    rig.caret_text = row.caret_text;
    const bool dispatchable = rig.detector.matches_complete_command(U"next item");
    const FormattedText out = rig.manager.append_token(U"next item");
    EXPECT_EQ(rig.manager.pending().pending_list_actions, row.staged) << row.name;
    EXPECT_EQ(rig.prefixes_of_staged(), row.prefixes) << row.name;
    // The detector dispatches as a command exactly what the processor renders.
    EXPECT_EQ(dispatchable, !row.staged.empty()) << row.name;
    const bool literal = base::unicode::to_lower(out.text).find(U"next item") != std::u32string::npos;
    EXPECT_EQ(literal, row.staged.empty()) << row.name << ": " << u32_to_utf8(out.text);
  }
}

}  // namespace
}  // namespace corvane
