// The engine's guard around the cut-mark coordinator: a commit takes what
// the coordinator did to it only when the coordinator ran through, so a
// failure half-way (after the previous cut was settled on the commit, in
// the middle of placing the shadow's mark) leaves the commit exactly as it
// was built.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <stdexcept>
#include <string>

#include "corvane/records/text_provenance.h"
#include "corvane/session/engine_cut_marks.h"

namespace corvane {
namespace {

SttToken forced_final(std::int64_t turn_order) {
  SttToken token;
  token.is_final = true;
  token.turn_order = turn_order;
  TurnAudioClock clock;
  clock.force_cut_ms = 1200 * turn_order;
  clock.cut_mark = ProxyCutMark{"match", std::u32string(U"."), 0.97, "exact", -80, true};
  token.turn_audio = clock;
  return token;
}

InjectCommit turn_end_commit(std::u32string text) {
  InjectCommit commit;
  commit.commit_id = "c";
  commit.final_text = text;
  commit.formatted = FormattedText::from_plain(std::move(text));
  commit.at_turn_end = true;
  return commit;
}

TEST(EngineCutMarkGuard, ACommitTakesTheCoordinatorsWorkOnlyWhenItRanThrough) {
  struct Case {
    const char* name;
    bool raises;
    std::u32string want_text;
    std::u32string want_previous_mark;
  };
  const Case cases[] = {
      {"ran through", false, U"Continue lisinopril.", U"."},
      // Raised after the previous cut was settled on it and its text was
      // rewritten: the commit is the one built.
      {"raised half-way", true, U"Continue lisinopril", U""},
  };
  for (const Case& c : cases) {
    bool raise = false;
    audio::SpeechTimeline timeline;
    EngineCutMarks marks(timeline, {}, [&raise](InjectCommit& commit, std::u32string_view mark) {
      const std::string action = apply_trailing_mark(commit, mark);
      if (raise) throw std::runtime_error("placement failed");
      return action;
    });
    marks.press_started();
    // The first turn's cut places its mark, which the next commit is told of.
    marks.observe_token(forced_final(1));
    InjectCommit first = turn_end_commit(U"Heart rate 72");
    marks.before_commit(first);
    ASSERT_EQ(first.final_text, U"Heart rate 72.") << c.name;

    raise = c.raises;
    marks.observe_token(forced_final(2));
    const InjectCommit built = turn_end_commit(U"Continue lisinopril");
    InjectCommit commit = built;
    marks.before_commit(commit);
    EXPECT_EQ(commit.final_text, c.want_text) << c.name;
    EXPECT_EQ(commit.previous_cut_placed_mark, c.want_previous_mark) << c.name;
    ASSERT_TRUE(commit.formatted) << c.name;
    EXPECT_EQ(commit.formatted->text, commit.final_text) << c.name;
    if (c.raises) {
      EXPECT_EQ(commit, built) << c.name;
    }
  }
}

// A coordinator asked off the engine's loop refuses. Its placement on a
// reconcile text is guarded (the text goes on unchanged); the lookup of a
// turn's confirmed mark is not, so the reconcile decision that asked fails
// instead of reading a turn without one.
TEST(EngineCutMarkGuard, AFailedLookupOfATurnsMarkReachesTheReconcileDecision) {
  audio::SpeechTimeline timeline;
  EngineCutMarks marks(timeline, [] { return false; }, {});
  const auto [text, positions] = marks.reconcile_trailing_mark(3, U"Stable", {2});
  EXPECT_EQ(text, U"Stable");
  EXPECT_EQ(positions, (std::set<std::int64_t>{2}));
  EXPECT_ANY_THROW(marks.turn_trailing_mark(3));
}

}  // namespace
}  // namespace corvane
