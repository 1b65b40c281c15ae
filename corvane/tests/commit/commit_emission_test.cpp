// The emission of a commit whose turn has come: the list marker on the
// item's line, the ledgers of what was typed, and which failures stop the
// commit and which do not.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/log.h"
#include "base/utf.h"
#include "corvane/commands/list_tracker.h"
#include "corvane/commit/caret_context.h"
#include "corvane/commit/commit_emission.h"
#include "corvane/commit/postprocess/commit_postprocessor.h"
#include "corvane/commit/turn_timing_tracker.h"

namespace corvane {
namespace {

TEST(AttachListPrefix, TheMarkerGoesOnTheItemsOwnLine) {
  struct Case {
    const char* name;
    std::u32string text;
    std::u32string prefix;
    std::u32string expected;
  };
  // Without a line break the marker goes in front of the text. Otherwise it goes after the first
  // run of breaks, CR LF counting as one run, and later breaks get nothing. Blanks between that
  // run and the item are dropped, so "\n \taspirin" becomes "\n- aspirin". A text ending in its
  // break gets the marker at the very end, ready for an item that comes later.
  const std::vector<Case> cases = {
      {"no marker", U"Volume", U"", U"Volume"},
      {"plain text", U"aspirin", U"2. ", U"2. aspirin"},
      {"ends with a line feed", U"Plan:\n", U"\u2022 ", U"Plan:\n\u2022 "},
      {"ends with a carriage return", U"Plan:\r", U"- ", U"Plan:\r- "},
      {"period then break", U".\nVolume", U"2. ", U".\n2. Volume"},
      {"two leading breaks", U"\n\nVolume", U"2. ", U"\n\n2. Volume"},
      {"break inside, item blanks dropped", U"Medications\n \taspirin", U"- ", U"Medications\n- aspirin"},
      {"first run of breaks only", U"Head\r\nitem\nmore", U"1. ", U"Head\r\n1. item\nmore"},
  };
  for (const Case& c : cases) EXPECT_EQ(attach_list_prefix(c.text, c.prefix), c.expected) << c.name;
}

// Several list commands in one commit: each marker goes after the break its
// command left, found again however the later stages changed the text.
TEST(PlaceListMarkers, EachMarkerGoesAfterItsCommandsBreak) {
  struct Case {
    const char* name;
    // The text as it stood when the markers were noted; their offsets index this string, not the
    // one being changed.
    std::u32string listed;
    std::u32string text;
    // Each marker pairs its words with the offset of its command's break in listed, or -1 when the
    // command opened the text. In "\n aspirin\n statin" the breaks are at 0 and 9. An empty marker
    // is an end of list and renders nothing.
    std::vector<ListMarker> markers;
    std::u32string expected;
  };
  // Offsets cannot be used on the later text directly: in "\nAspirin\nStatin." the second break
  // has moved from 9 to 8, yet "2. " must still follow it. When a break was lost and the two texts
  // no longer match, only the last marker is placed, so no item gets a wrong number from an
  // earlier command.
  const std::vector<Case> cases = {
      {"two items", U"\n aspirin\n statin", U"\n aspirin\n statin", {{U"1. ", 0}, {U"2. ", 9}},
       U"\n1. aspirin\n2. statin"},
      {"text recased and stopped later", U"\n aspirin\n statin", U"\nAspirin\nStatin.", {{U"1. ", 0}, {U"2. ", 9}},
       U"\n1. Aspirin\n2. Statin."},
      {"other breaks stay bare", U"Plan:\n\n aspirin\n statin\n\nrest", U"Plan:\n\n aspirin\n statin\n\nrest",
       {{U"- ", 6}, {U"- ", 15}}, U"Plan:\n\n- aspirin\n- statin\n\nrest"},
      {"an end list renders nothing", U"\n aspirin\n statin\n", U"\n aspirin\n statin\n",
       {{U"1. ", 0}, {U"2. ", 9}, {U"", 17}}, U"\n1. aspirin\n2. statin\n"},
      {"the last item comes later", U"\n aspirin\n", U"\n aspirin\n", {{U"1. ", 0}, {U"2. ", 9}},
       U"\n1. aspirin\n2. "},
      {"a command opening the text", U"aspirin\n statin", U"aspirin\n statin", {{U"1. ", -1}, {U"2. ", 7}},
       U"1. aspirin\n2. statin"},
      {"a lost break leaves the last marker only", U"\n aspirin\n statin", U" aspirin\n statin",
       {{U"1. ", 0}, {U"2. ", 9}}, U" aspirin\n2. statin"},
      {"no marker to render", U"\n aspirin\n", U"\n aspirin\n", {{U"", 0}, {U"", 9}}, U"\n aspirin\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(place_list_markers(c.text, c.listed, c.markers), c.expected) << c.name;
  }
}

// Returns the text as it came, so the changes the tests see, such as capitals, come from the
// stages around the formatter.
FormattedText unchanged_format(std::u32string_view text, std::u32string_view) {
  return FormattedText::from_plain(std::u32string(text));
}

// Keeps bridged text, joins and carried-out effects in separate lists, so a test can tell which
// route a commit took. Reading and recording fail independently through the two flags, and a
// failed record leaves both of its lists unchanged.
class RecordingCaret final : public CaretContextTrackerPort {
 public:
  void update_caret(std::u32string_view before, std::u32string_view, std::string_view, std::string_view) override {
    text_before = before;
  }
  InjectionContext context_for_commit() const override {
    if (fail_read) throw std::runtime_error("caret lock poisoned");
    return InjectionContext(text_before, U"", "caret", "unknown");
  }
  void record_injected(std::u32string_view text, std::string_view commit_id, const InjectedJoin& join) override {
    if (fail_record) throw std::runtime_error("bridge full");
    injected.emplace_back(std::u32string(text), std::string(commit_id));
    joins.push_back(join);
  }
  void record_carried_out(std::u32string_view typed, std::string_view commit_id) override {
    carried_out.emplace_back(std::u32string(typed), std::string(commit_id));
  }
  std::u32string with_bridge(std::u32string_view text) const override { return std::u32string(text); }
  std::vector<std::pair<std::u32string, std::string>> carried_out;
  std::vector<InjectedJoin> joins;
  std::u32string text_before;
  std::vector<std::pair<std::u32string, std::string>> injected;
  bool fail_read = false;
  bool fail_record = false;
};

// Wires a real CommitEmission to a real post-processor, list tracker and turn ledger, with the
// caret, clock, timing lookup and sending scripted. The setup holds pointers to the fixture's own
// members and lambdas over this, so the fixture has to stay in place while emission exists;
// emission is declared last so that it is destroyed first.
struct EmissionFixture {
  EmissionFixture() {
    CommitEmission::Setup setup;
    setup.post_processor = &post;
    setup.list_tracker = &list;
    setup.caret = &caret;
    setup.turn_texts = &texts;
    setup.turn_timing_for_commit = [this](std::string_view) -> std::shared_ptr<TurnTimingTracker> {
      // Counted before the possible throw, so a failed lookup is counted too. The null result
      // means these commits run without a timing tracker.
      ++lookups;
      if (fail_timing) throw std::runtime_error("tracker gone");
      return nullptr;
    };
    setup.send = [this](const InjectCommit& commit) {
      // Fails before the commit is stored, so sent holds only commits that were really handed
      // over.
      if (fail_send) throw std::runtime_error("bus closed");
      sent.push_back(commit);
    };
    setup.monotonic_s = [] { return 5.0; };
    // An effect is returned only for exactly "Next line"; nullopt means the text is typed as
    // ordinary words.
    setup.carried_out_typed_text = [](std::u32string_view text) -> std::optional<std::u32string> {
      if (text == U"Next line") return U"\n";
      return std::nullopt;
    };
    setup.process = [this](InjectCommit& commit, std::int64_t age) -> std::optional<PostProcessResult> {
      // Returning before the post-processor is called leaves its tail and state unchanged by a
      // suppressed commit.
      if (suppress) return std::nullopt;
      std::optional<PostProcessResult> result = post.process(commit, age);
      // The seam edits the processed commit, so its prefix action and delete count replace what
      // post-processing set, before the emission reads them.
      if (result && seam) seam(*result->commit);
      return result;
    };
    emission = std::make_unique<CommitEmission>(std::move(setup));
  }

  InjectCommit commit_of(std::u32string text, std::u32string prefix = {}) {
    InjectCommit commit;
    commit.commit_id = "k_" + std::to_string(++ids);
    commit.final_text = std::move(text);
    commit.list_prefix = std::move(prefix);
    // All commits here share turn 2, which is why the tests collect the typed text with take(2).
    commit.turn_order = 2;
    return commit;
  }

  CommitPostProcessor post{unchanged_format};
  ListStateTracker list;
  RecordingCaret caret;
  TurnInjectedTexts texts;
  std::vector<InjectCommit> sent;
  int lookups = 0;
  int ids = 0;
  bool fail_timing = false;
  bool fail_send = false;
  bool suppress = false;
  // What the seam stage decided for the commit, scripted.
  std::function<void(InjectCommit&)> seam;
  std::unique_ptr<CommitEmission> emission;
};

TEST(CommitEmission, AnEmittedCommitMovesEveryLedger) {
  EmissionFixture f;
  f.post.set_injected_tail(U"Plan:\n");
  InjectCommit commit = f.commit_of(U"rest and fluids");
  ASSERT_TRUE(f.emission->inject_commit(commit, 0));
  ASSERT_EQ(f.sent.size(), 1u);
  // The ledgers are compared with the text that was sent, not with the text the commit came in
  // with, because post-processing may have changed it.
  const std::u32string typed = f.sent[0].final_text;
  // After the label's line break the post-processor capitalises the item.
  EXPECT_NE(typed.find(U"Rest and fluids"), std::u32string::npos);
  // The tail, the caret bridge and the turn's texts must all hold the same typed text, or the next
  // commit would be fitted to words that are not on screen.
  EXPECT_TRUE(f.post.injected_tail().ends_with(typed));
  ASSERT_EQ(f.caret.injected.size(), 1u);
  EXPECT_EQ(f.caret.injected[0], (std::pair{typed, commit.commit_id}));
  EXPECT_EQ(f.texts.take(2), typed);
  EXPECT_EQ(f.lookups, 2);  // the post-processing stage and the emitted stamp
}

// The caret bridge gets each commit as the app types it.
TEST(CommitEmission, TheCaretBridgeGetsTheBackDeleteAndTheJoin) {
  struct Case {
    const char* name;
    PrefixAction action;
    std::int64_t count;
    std::u32string mark;
    InjectedJoin expected;
  };
  // Only DELETE_SPACE passes its count and mark on to the bridge. JOIN_PREVIOUS gives a flush join
  // that deletes nothing. KEEP_SPACE carries a count of 3 and a period here, and both must be
  // discarded, or the bridge would delete characters the app keeps.
  const Case cases[] = {
      {"targeted back-delete", PrefixAction::DELETE_SPACE, 1, U".", {1, U".", true}},
      {"flush join", PrefixAction::JOIN_PREVIOUS, 0, U"", {0, U"", true}},
      {"spaced", PrefixAction::KEEP_SPACE, 3, U".", {0, U"", false}},
  };
  for (const Case& c : cases) {
    EmissionFixture f;
    f.seam = [&](InjectCommit& commit) {
      commit.prefix_action = c.action;
      commit.delete_preceding_count = c.count;
      commit.delete_preceding_char = c.mark;
    };
    InjectCommit commit = f.commit_of(U", and he");
    ASSERT_TRUE(f.emission->inject_commit(commit, 0)) << c.name;
    ASSERT_EQ(f.caret.joins.size(), 1u) << c.name;
    EXPECT_EQ(f.caret.joins[0].back_delete_count, c.expected.back_delete_count) << c.name;
    EXPECT_EQ(f.caret.joins[0].back_delete_char, c.expected.back_delete_char) << c.name;
    EXPECT_EQ(f.caret.joins[0].flush, c.expected.flush) << c.name;
  }
}

// A structural command the app carries out reaches the bridge as what it
// leaves typed; any other text is typed.
TEST(CommitEmission, ACarriedOutCommandIsBridgedAsItsEffect) {
  for (const bool command : {true, false}) {
    EmissionFixture f;
    InjectCommit commit = f.commit_of(command ? U"Next line" : U"next to the line");
    ASSERT_TRUE(f.emission->inject_commit(commit, 0));
    // The two routes exclude each other: a command is recorded under its commit id as the line
    // break it leaves, never as the words "Next line".
    if (command) {
      EXPECT_TRUE(f.caret.injected.empty());
      EXPECT_EQ(f.caret.carried_out, (std::vector{std::pair{std::u32string(U"\n"), commit.commit_id}}));
    } else {
      EXPECT_TRUE(f.caret.carried_out.empty());
      ASSERT_EQ(f.caret.injected.size(), 1u);
    }
  }
}

TEST(CommitEmission, AMarkerIsAttachedAndTheTailFollowsIt) {
  EmissionFixture f;
  // The tail ends in a line break, so the commit already starts its own line and the marker goes
  // in front of it.
  f.post.set_injected_tail(U"Medications:\n1. Aspirin\n");
  InjectCommit commit = f.commit_of(U"metoprolol", U"2. ");
  ASSERT_TRUE(f.emission->inject_commit(commit, 0));
  ASSERT_EQ(f.sent.size(), 1u);
  const std::u32string typed = f.sent[0].final_text;
  EXPECT_NE(typed.find(U"2. Metoprolol"), std::u32string::npos) << base::u32_to_utf8(typed);
  EXPECT_TRUE(f.post.injected_tail().ends_with(typed));
  // The lower-case form must be gone: the tail has to take the marked and capitalised item in
  // place of the earlier text, not in addition to it.
  EXPECT_EQ(f.post.injected_tail().find(U"metoprolol"), std::u32string::npos);
}

// The marker's item is polished as every other list line is: a protected
// unit token keeps its casing, judged by its ASCII letters alone.
TEST(CommitEmission, AMarkedItemIsPolishedLikeAnyListLine) {
  struct Case {
    const char* name;
    std::u32string text;
    std::u32string expected;
  };
  // Each text brings its own line break, because the tail ends in "Lisinopril." with none.
  // "aspirin" is capitalised behind the marker and "mg" is not. In the last case the letters "ph"
  // end at the accented one and count as the unit token, so the word stays in lower case.
  const std::vector<Case> cases = {
      {"item capitalised", U"\naspirin daily", U"\n2. Aspirin daily"},
      {"unit token kept", U"\nmg daily", U"\n2. mg daily"},
      {"unit token before a non-ASCII letter", U"\nph\u00e9nylephrine", U"\n2. ph\u00e9nylephrine"},
  };
  for (const Case& c : cases) {
    EmissionFixture f;
    f.post.set_injected_tail(U"Medications:\n1. Lisinopril.");
    InjectCommit commit = f.commit_of(c.text, U"2. ");
    ASSERT_TRUE(f.emission->inject_commit(commit, 0)) << c.name;
    ASSERT_EQ(f.sent.size(), 1u) << c.name;
    EXPECT_EQ(f.sent[0].final_text, c.expected) << c.name;
  }
}

TEST(CommitEmission, TheTailKeepsItsLast600CharactersAfterAMarker) {
  EmissionFixture f;
  // Exactly 600 characters, so the tail is full before the commit and whatever is added must push
  // out as much from the front.
  f.post.set_injected_tail(std::u32string(599, U'a') + U"\n");
  InjectCommit commit = f.commit_of(U"metoprolol", U"2. ");
  ASSERT_TRUE(f.emission->inject_commit(commit, 0));
  EXPECT_EQ(f.post.injected_tail().size(), kInjectedTailChars);
  EXPECT_TRUE(f.post.injected_tail().ends_with(f.sent[0].final_text));
}

TEST(CommitEmission, ALiteralItemNumberIsAdoptedOnlyWithoutAMarker) {
  EmissionFixture f;
  f.post.set_injected_tail(U"Plan:\n");
  // The commit has no marker of its own, so the number spoken in its text sets the list: the
  // tracker becomes active at 3.
  InjectCommit literal = f.commit_of(U"3. Volume status");
  ASSERT_TRUE(f.emission->inject_commit(literal, 0));
  EXPECT_EQ(f.list.snapshot().current_number, 3);
  EXPECT_TRUE(f.list.is_active());
}

TEST(CommitEmission, CaretFailuresNeverStopTheCommitATimingStampsFailureDoes) {
  struct Case {
    const char* name;
    bool fail_timing;
    bool fail_caret_read;
    bool fail_caret_record;
  };
  // The timing lookup fails before the hand-over, so the error reaches the caller and nothing is
  // sent. The caret only helps to fit later commits, so when reading or recording it fails, the
  // commit is still sent and the tail still follows it.
  const std::vector<Case> cases = {
      {"turn timing stamps", true, false, false},
      {"caret read before a line break", false, true, false},
      {"caret bridge", false, false, true},
  };
  for (const Case& c : cases) {
    EmissionFixture f;
    f.fail_timing = c.fail_timing;
    f.caret.fail_read = c.fail_caret_read;
    f.caret.fail_record = c.fail_caret_record;
    // Holds a line break so that the caret is read on the way, which the second case needs in
    // order to fail there.
    InjectCommit commit = f.commit_of(U"stable.\nFollow up");
    if (c.fail_timing) {
      EXPECT_THROW(f.emission->inject_commit(commit, 0), std::runtime_error) << c.name;
      EXPECT_TRUE(f.sent.empty()) << c.name;
      continue;
    }
    EXPECT_TRUE(f.emission->inject_commit(commit, 0)) << c.name;
    ASSERT_EQ(f.sent.size(), 1u) << c.name;
    EXPECT_TRUE(f.post.injected_tail().ends_with(f.sent[0].final_text)) << c.name;
  }
}

TEST(CommitEmission, AFailedHandOverLeavesTheTailAsItWas) {
  EmissionFixture f;
  f.post.set_injected_tail(U"The patient ");
  // The failure comes after post-processing has run, so the tail and the processed flag must not
  // show a commit that never reached the app. Otherwise the next commit would be joined to "is
  // stable", which was not typed.
  f.fail_send = true;
  InjectCommit commit = f.commit_of(U"is stable", U"- ");
  EXPECT_THROW(f.emission->inject_commit(commit, 0), std::runtime_error);
  EXPECT_EQ(f.post.injected_tail(), U"The patient ");
  EXPECT_FALSE(f.post.has_processed_commit());
}

TEST(CommitEmission, ASuppressedCommitGivesItsMarkerBack) {
  EmissionFixture f;
  f.post.set_injected_tail(U"Plan:\n");
  f.suppress = true;
  InjectCommit commit = f.commit_of(U".", U"2. ");
  EXPECT_FALSE(f.emission->inject_commit(commit, 0));
  EXPECT_TRUE(f.sent.empty());
  // The marker was taken out of the list state when the commit was made, so a suppressed commit
  // has to return it or the next item would lose its number.
  EXPECT_EQ(f.list.pending_prefix(), std::optional<std::u32string>(U"2. "));
  EXPECT_TRUE(f.caret.injected.empty());
  // The turn's ledger stays empty as well: nothing was typed for turn 2.
  EXPECT_EQ(f.texts.take(2), U"");
  EXPECT_EQ(f.lookups, 1);  // the post-processing stage only
  EXPECT_EQ(f.post.injected_tail(), U"Plan:\n");

  // A newer marker already pending wins over the one given back.
  f.list.consume_prefix();
  // With "2. " consumed, this makes "3. " the pending marker. The second suppressed commit then
  // offers "2. " again, and the list must keep "3. ", or the numbering would step back.
  f.list.restore_prefix(U"3. ");
  InjectCommit again = f.commit_of(U".", U"2. ");
  EXPECT_FALSE(f.emission->inject_commit(again, 0));
  EXPECT_EQ(f.list.pending_prefix(), std::optional<std::u32string>(U"3. "));
}

}  // namespace
}  // namespace corvane
