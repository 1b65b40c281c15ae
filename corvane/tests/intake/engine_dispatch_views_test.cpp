/*
 * Drives the dispatch views and the scheduler over a buffer, detector and formatter, with a clock
 * that moves only when a test advances it. Tokens enter through the rig's manager, a timer or a
 * direct call decides to dispatch, and the resulting commit comes back through the rig's accept,
 * which stores it with its offset from the start. The first tests check the adapters alone:
 * settings copied from the configuration, detector queries, buffer stamps and staged list
 * commands. The timelines then check the exact millisecond of a commit, so a changed timing in the
 * rig's configuration moves their expected numbers.
 */
#include "corvane/intake/engine_dispatch_views.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/asio/io_context.hpp>

#include "base/task_group.h"
#include "base/unicode.h"
#include "base/utf.h"
#include "corvane/commands/list_tracker.h"
#include "corvane/commands/processor.h"
#include "corvane/commands/registry.h"
#include "corvane/format/regex_formatter.h"
#include "corvane/intake/boundary_vocabulary.h"
#include "corvane/intake/direct_commit.h"
#include "corvane/tests/fakes/buffer_timers_rig.h"
#include "corvane/tests/fakes/dispatch_fakes.h"

namespace corvane {
namespace {

using base::u32_to_utf8;

// Line breaks shown as "\n", so a table row reads on one line.
std::string escaped(std::string_view text) {
  std::string out;
  // Only the newline is replaced, so the two line breaks of a new paragraph compare as the four
  // characters in the table row.
  for (char c : text) out += c == '\n' ? std::string("\\n") : std::string(1, c);
  return out;
}

struct Committed {
  std::int64_t at = 0;  // since the rig's start
  BoundaryKind kind = BoundaryKind::MAX_AGE;
  std::string text;  // the formatted words
  std::string head_lookahead;
  std::string session_id;
};

// The rig's commits land in a recording sink.
struct EngineRig final : test::BufferTimersRig {
  // The one phrase this matcher knows is "check vitals", which makes "check" the starter word of
  // the hold tests. The 2200 ms ceiling is the base of the speaking rows in the maximum-age table.
  explicit EngineRig(std::int64_t speaking_max_age_ms = 2200)
      : BufferTimersRig(Options{.matcher_phrases = {"check vitals"}, .speaking_max_age_ms = speaking_max_age_ms}) {}
  explicit EngineRig(Options options) : BufferTimersRig(std::move(options)) {}

  // Runs during the dispatch, while the clock still reads the moment of the commit, so the
  // subtraction gives its offset. Commits are stored in arrival order: commits[0] is the first cut
  // and commits[1] the one after it.
  void accept(InjectCommit commit) override {
    commits.push_back({clock.now() - start, commit.boundary_kind, u32_to_utf8(commit.final_text),
                       u32_to_utf8(commit.head_lookahead), commit.session_id});
  }

  // Callers write the space themselves: a token with a leading space opens a new word, and one
  // without it is glued to the word before.
  void append(std::u32string_view token) { manager.append_token(token); }
  std::string pending_raw() const { return u32_to_utf8(manager.pending().raw_text); }

  std::vector<Committed> commits;
};

// Each of the 17 fields gets its own value, 1000 to 1016, so a setting copied from the wrong field
// shows up as a wrong number at its place. Equal values would hide such a swap.
TEST(DispatchSettingsFromConfig, EveryTimingFollowsItsField) {
  BoundaryConfig config;
  std::int64_t next = 1000;
  for (std::int64_t* field :
       {&config.pause_dispatch_debounce_ms, &config.pause_token_stable_ms, &config.in_word_continuation_hold_ms,
        &config.min_pause_commit_age_ms, &config.command_hold_ms, &config.command_starter_phrase_hold_ms,
        &config.unit_hold_ms, &config.digit_slash_hold_ms, &config.hard_pause_fragment_grace_ms,
        &config.pending_stable_ms, &config.soft_punct_hold_ms, &config.soft_punct_speaking_confirmation_ms,
        &config.soft_punct_continuation_hold_ms, &config.soft_punct_min_words,
        &config.soft_punct_fire_during_speech_min_words, &config.max_age_speaking_overrun_ms,
        &config.max_age_fragment_grace_ms}) {
    *field = next++;
  }
  const DispatchSettings s = dispatch_settings_from(config);
  // The order must be that of the pointer list above, because the comparison goes by position.
  const std::vector<std::int64_t> got = {s.pause_dispatch_debounce_ms,
                                         s.pause_token_stable_ms,
                                         s.in_word_continuation_hold_ms,
                                         s.min_pause_commit_age_ms,
                                         s.command_hold_ms,
                                         s.command_starter_phrase_hold_ms,
                                         s.unit_hold_ms,
                                         s.digit_slash_hold_ms,
                                         s.hard_pause_fragment_grace_ms,
                                         s.pending_stable_ms,
                                         s.soft_punct_hold_ms,
                                         s.soft_punct_speaking_confirmation_ms,
                                         s.soft_punct_continuation_hold_ms,
                                         s.soft_punct_min_words,
                                         s.soft_punct_fire_during_speech_min_words,
                                         s.max_age_speaking_overrun_ms,
                                         s.max_age_fragment_grace_ms};
  std::vector<std::int64_t> want;
  // The upper bound is the counter itself, so a field added to the first list but not to the
  // second makes the lengths differ and the test fails.
  for (std::int64_t v = 1000; v < next; ++v) want.push_back(v);
  EXPECT_EQ(got, want);
}

TEST(DetectorBoundaryQueries, ReadsTheSharedConfigurationAtEveryCall) {
  EngineRig rig;
  EXPECT_EQ(rig.queries.settings().pause_token_stable_ms, 500);
  // Changed after the queries object was built: a copy of the settings taken at construction would
  // still answer 500 here.
  rig.config->pause_token_stable_ms = 75;
  EXPECT_EQ(rig.queries.settings().pause_token_stable_ms, 75);
}

TEST(DetectorBoundaryQueries, ForwardsThePredicatesAndThePrefixMatcher) {
  struct Case {
    const char* text;
    bool complete;
    bool prefix;
    bool fragment;
    bool brackets;
  };
  // The command may follow other words, as "check vitals" does after "the patient". The third row
  // shows that the fragment and bracket answers are independent: the final period ends the
  // fragment while the bracket is still open.
  const Case cases[] = {
      {"the patient check vitals", true, false, true, false},
      {"the patient check", false, true, true, false},
      {"the patient (stable.", false, false, false, true},
      {"the patient is stable.", false, false, false, false},
  };
  EngineRig rig;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::u32string text = base::utf8_to_u32(c.text);
    EXPECT_EQ(rig.queries.matches_complete_command(text), c.complete);
    EXPECT_EQ(rig.queries.matches_command_prefix(text), c.prefix);
    EXPECT_EQ(rig.queries.should_defer_dispatch_for_fragment(text), c.fragment);
    EXPECT_EQ(rig.queries.has_unclosed_brackets(text), c.brackets);
  }
  // A marked starter arms the detector's command hold, seen through the
  // adapter; once its stamp lapsed the hold is over, and the source's reset
  // clears the stamp, so the text's shape alone holds again.
  rig.detector.maybe_mark_command_starter(U"the patient check");
  EXPECT_TRUE(rig.queries.is_command_hold_active_for(U"the patient check"));
  EXPECT_TRUE(rig.queries.is_any_hold_active_for(U"the patient check"));
  // One millisecond past the hold, so the expectation does not depend on whether the last
  // millisecond itself still counts.
  rig.clock.advance(rig.config->command_hold_ms + 1);
  EXPECT_FALSE(rig.queries.is_command_hold_active_for(U"the patient check"));
  rig.source.reset_buffer_and_holds();
  EXPECT_TRUE(rig.queries.is_command_hold_active_for(U"the patient check"));
}

TEST(ManagerPendingView, FollowsTheManagersBufferAndStamps) {
  EngineRig rig;
  // Before the first token the view answers with no value rather than an empty text, which keeps
  // "never formatted" apart from "formatted to nothing".
  EXPECT_EQ(rig.view.regex_text(), std::nullopt);
  rig.clock.advance(100);
  rig.append(U" the patient");
  const std::int64_t opened = rig.clock.now();
  rig.clock.advance(300);
  rig.append(U" is sta");
  // Has no leading space, so it completes "sta" to "stable". That is why the count below is 4
  // words and not 5, and why the last append counts as a continuation.
  rig.append(U"ble");
  EXPECT_EQ(rig.view.raw_text(), U" the patient is stable");
  EXPECT_TRUE(rig.view.regex_text().has_value());
  EXPECT_EQ(rig.view.approx_word_count(), 4);
  EXPECT_EQ(rig.view.opened_mono_ms(), opened);
  EXPECT_EQ(rig.view.last_append_mono_ms(), opened + 300);
  EXPECT_TRUE(rig.view.last_append_was_continuation());
  rig.clock.advance(50);
  rig.source.reset_buffer_and_holds();
  EXPECT_EQ(rig.view.raw_text(), U"");
  // The reset stamps both times with the current moment, 300 + 50 = 350 ms after the first token,
  // instead of leaving those of the old buffer.
  EXPECT_EQ(rig.view.opened_mono_ms(), opened + 350);
  EXPECT_EQ(rig.view.last_append_mono_ms(), opened + 350);
}

// The list commands the buffer staged are carried out when it is committed:
// the item's marker waits in the tracker for the commit side, and an idle
// tracker continues the numbered list visible before the caret.
TEST(ManagerCommitSource, CommittingCarriesOutTheStagedListCommands) {
  // A single command leaves its marker in the tracker, while several commands put theirs into the
  // commit and leave the tracker without one. The rows therefore fill either prefix or markers, or
  // neither when no command was spoken.
  struct Case {
    const char* name;
    std::vector<std::u32string> tokens;
    std::u32string text_before;
    std::optional<std::u32string> prefix;  // the tracker's marker after the commit
    std::vector<std::u32string> markers = {};  // the commit's own, with several commands
  };
  // Numbering goes on from the text before the caret: after a visible "3. Heparin" line two "next
  // number" commands give 4 and 5, and with nothing visible a new list starts at 1.
  const std::vector<Case> cases{
      {"a numbered list starts", {U" number one", U" repeat PSA"}, U"", U"1. "},
      {"next continues the visible list", {U" next number", U" continue lisinopril"}, U"1. Repeat PSA\n", U"2. "},
      {"no list command", {U" the patient is stable"}, U"", std::nullopt},
      {"two commands in one commit", {U" start numbered list aspirin next item statin"}, U"", std::nullopt,
       {U"1. ", U"2. "}},
      {"two commands continue the visible list", {U" next number aspirin next number statin"}, U"3. Heparin\n",
       std::nullopt, {U"4. ", U"5. "}},
  };
  for (const Case& c : cases) {
    EngineRig rig;
    ListStateTracker tracker;
    // Built apart from the rig's own source so that it can carry a tracker and the text before the
    // caret. The callback refers to the table row, which outlives the source within the loop.
    ManagerCommitSource source(rig.manager, rig.detector,
                               CommitListStaging{.tracker = &tracker, .text_before = [&c] { return c.text_before; }});
    for (const std::u32string& token : c.tokens) rig.append(token);
    // Has to be read before the commit is built, because building it empties the staged actions.
    const bool staged = !rig.manager.pending().pending_list_actions.empty();
    const InjectCommit commit = source.build_commit(BoundaryKind::HARD_PAUSE);
    EXPECT_EQ(tracker.pending_prefix(), c.prefix) << c.name;
    std::vector<std::u32string> markers;
    for (const ListMarker& marker : commit.list_markers) {
      markers.push_back(marker.prefix);
      // Each marker knows the break its command left in the built text.
      ASSERT_GE(marker.break_at, 0) << c.name;
      // Asserted, not just expected, since the next line uses the value as an index into the text.
      ASSERT_LT(marker.break_at, static_cast<std::int64_t>(commit.list_markers_text.size())) << c.name;
      EXPECT_EQ(commit.list_markers_text[static_cast<std::size_t>(marker.break_at)], U'\n') << c.name;
    }
    EXPECT_EQ(markers, c.markers) << c.name;
    EXPECT_EQ(commit.list_markers_text.empty(), c.markers.empty()) << c.name;
    EXPECT_TRUE(rig.manager.pending().pending_list_actions.empty()) << c.name;
    // Staged actions are gone by now, so this flag is what still tells that the buffer came from a
    // list command.
    EXPECT_EQ(rig.manager.pending().is_command_produced, staged) << c.name;
  }
}

// ---------------------------------------------------------------------------
// Timelines over the real buffer, detector and formatter

struct PauseCase {
  const char* name;
  PauseState state;
  std::u32string early;  // appended 2000 ms before the pause
  std::u32string late;   // appended `quiet` ms before it
  std::int64_t quiet;
  std::optional<std::int64_t> commit_at;  // after the pause
  const char* committed;
};

TEST(EngineTimelines, PauseDispatchGates) {
  constexpr auto SOFT = PauseState::SOFT_PAUSE;
  constexpr auto HARD = PauseState::HARD_PAUSE;
  // The rows separate the gates by their delays. An undisturbed dispatch commits 50 ms after the
  // pause. A token that came 150 ms before it needs 500 ms of quiet, so 500 - 150 = 350 remain. A
  // buffer opened at the pause itself waits 700, longer than that quiet, so its age decides. A
  // fragment at a hard pause gets 400, and so does the complete command, which would otherwise
  // have waited 700. An open bracket stops only the soft pause.
  const PauseCase cases[] = {
      {"two words without a mark", SOFT, U"", U" the patient", 2000, std::nullopt, ""},
      {"two words and a period", SOFT, U"", U" the patient.", 2000, 50, "the patient."},
      {"five words without a mark", SOFT, U"", U" the patient denies chest pain", 2000, 50,
       "the patient denies chest pain"},
      {"a token 150 ms before the pause waits for its quiet", SOFT, U" the patient is", U" stable.", 150, 350,
       "the patient is stable."},
      {"a young buffer waits for its minimum age", HARD, U"", U" the patient is stable.", 0, 700,
       "the patient is stable."},
      {"a complete command skips stability and age, then has its fragment grace", HARD, U"", U" check vitals", 0,
       400, "check vitals"},
      {"hard pause gives a fragment its grace", HARD, U"", U" the patient is sta", 2000, 400, "the patient is sta"},
      {"soft pause leaves an open bracket", SOFT, U"", U" the patient (stable today.", 2000, std::nullopt, ""},
      {"hard pause commits an open bracket", HARD, U"", U" the patient (stable today.", 2000, 50,
       "the patient (stable today."},
  };
  for (const PauseCase& c : cases) {
    SCOPED_TRACE(c.name);
    EngineRig rig;
    if (!c.early.empty()) rig.append(c.early);
    // The two advances add up to 2000 ms, so the pause falls at the same moment in each row and
    // only the age of the last token varies.
    rig.clock.advance(2000 - c.quiet);
    rig.append(c.late);
    rig.clock.advance(c.quiet);
    const std::int64_t paused_at = rig.clock.now() - rig.start;
    // The session has to carry the state as well as the call, as it would after a real pause
    // change.
    rig.session.pause_state = c.state;
    const BoundaryKind kind = c.state == HARD ? BoundaryKind::HARD_PAUSE : BoundaryKind::SOFT_PAUSE;
    rig.scheduler->schedule_pause_dispatch(c.state, kind);
    // Well past the longest delay in the table, 700 ms, so an empty commit list means that the
    // dispatch was dropped and not that it is still to come.
    rig.clock.advance(5000);
    if (!c.commit_at) {
      EXPECT_TRUE(rig.commits.empty());
      // A refused dispatch must lose nothing: the raw words are still there for a later boundary.
      EXPECT_EQ(rig.pending_raw(), u32_to_utf8(c.early + c.late));
      continue;
    }
    ASSERT_EQ(rig.commits.size(), 1u);
    const Committed& got = rig.commits[0];
    EXPECT_EQ(got.at, paused_at + *c.commit_at);
    EXPECT_EQ(got.kind, kind);
    EXPECT_EQ(got.text, c.committed);
    EXPECT_EQ(got.session_id, "s-1");
    // The commit reset the buffer.
    EXPECT_EQ(rig.pending_raw(), "");
    EXPECT_FALSE(rig.scheduler->has_pending_pause_dispatch());
  }
}

TEST(EngineTimelines, CommandContinuationHoldAndTheGluedPiece) {
  struct Case {
    const char* name;
    const char32_t* at_100ms;  // a token, or none
    std::optional<std::int64_t> commit_at;
    const char* left_pending;
  };
  // "colon" can be the spoken mark or the start of a longer word. The hold of 150 ms leaves room
  // for the rest: with "oscopy" at 100 ms the buffer reads "colonoscopy" and the dispatch is given
  // up.
  const Case cases[] = {
      {"quiet", nullptr, 150, ""},
      {"a glued piece arrived", U"oscopy", std::nullopt, " colonoscopy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EngineRig rig;
    rig.append(U" colon");
    rig.scheduler->schedule_command_continuation_dispatch(BoundaryKind::SENTENCE_END);
    rig.clock.advance(100);
    if (c.at_100ms) rig.append(c.at_100ms);
    // Runs to 1100 ms, far beyond the hold, so a dispatch that was only postponed by the glued
    // piece would be caught too.
    rig.clock.advance(1000);
    if (c.commit_at) {
      ASSERT_EQ(rig.commits.size(), 1u);
      EXPECT_EQ(rig.commits[0].at, *c.commit_at);
      EXPECT_EQ(rig.commits[0].kind, BoundaryKind::SENTENCE_END);
    } else {
      EXPECT_TRUE(rig.commits.empty());
    }
    EXPECT_EQ(rig.pending_raw(), c.left_pending);
    EXPECT_FALSE(rig.scheduler->has_pending_cmd_continuation());
  }
}

// A buffer left to the age timer alone, without a pause dispatch. The kept text is compared with
// its leading space, if it has one.
struct AgeCase {
  const char* name;
  PauseState state;
  std::u32string first;
  std::u32string every_100ms;  // none: quiet
  std::int64_t cut_at;         // after the buffer opened
  const char* kept;            // the tail seeded back
};

TEST(EngineTimelines, MaxAgeCeilingsAndTheSplit) {
  constexpr auto S = PauseState::SPEAKING;
  constexpr auto P = PauseState::SOFT_PAUSE;
  // The ceiling is 2200 ms while speaking and 1800 in a pause. An unfinished sentence adds 900 in
  // both states (3100 and 2700) and an open bracket doubles the ceiling (4400 and 3600). Tokens
  // that keep coming move the speaking cuts from 2200 to 2700 and from 3100 to 4400. A fragment
  // loses its last word to the next buffer, or the whole clause after a comma.
  const AgeCase cases[] = {
      {"speaking, ended", S, U" the patient is stable.", U"", 2200, ""},
      {"speaking, ended, tokens keep coming", S, U" the patient is stable.", U" next.", 2700, ""},
      {"speaking, fragment", S, U" the patient is stable", U"", 3100, "stable"},
      {"speaking, fragment, tokens keep coming", S, U" the patient is stable", U" next", 4400, "next"},
      {"speaking, open bracket", S, U" the patient (is stable.", U"", 4400, ""},
      {"speaking, two clauses", S, U" the patient is stable, no distress", U"", 3100, " no distress"},
      {"paused, ended", P, U" the patient is stable.", U"", 1800, ""},
      {"paused, fragment", P, U" the patient is stable", U"", 2700, "stable"},
      {"paused, open bracket", P, U" the patient (is stable.", U"", 3600, ""},
  };
  for (const AgeCase& c : cases) {
    SCOPED_TRACE(c.name);
    EngineRig rig;
    rig.session.pause_state = c.state;
    rig.append(c.first);
    rig.tasks.spawn("max_age_timer",
                    [&rig](base::CancelToken token) { return rig.scheduler->max_age_timer_loop(token); });
    rig.clock.settle();
    // Stops at the first commit, because the loop goes on timing the kept tail and would cut
    // again. The 12000 ms bound ends a row that never commits, and the assertion below then fails.
    for (std::int64_t t = 100; t <= 12000 && rig.commits.empty(); t += 100) {
      rig.clock.advance(100);
      // Checked again after the advance: a token added just after the cut would land in the new
      // buffer and spoil the comparison with the kept tail.
      if (!c.every_100ms.empty() && rig.commits.empty()) rig.append(c.every_100ms);
    }
    ASSERT_EQ(rig.commits.size(), 1u);
    EXPECT_EQ(rig.commits[0].at, c.cut_at);
    EXPECT_EQ(rig.commits[0].kind, BoundaryKind::MAX_AGE);
    EXPECT_EQ(rig.pending_raw(), c.kept);
    // The commit announces the words that follow it, without the surrounding space: a kept " no
    // distress" is announced as "no distress".
    EXPECT_EQ(rig.commits[0].head_lookahead, base::u32_to_utf8(base::unicode::strip(base::utf8_to_u32(c.kept))));
    // The tail starts a fresh age.
    EXPECT_EQ(rig.view.opened_mono_ms(), rig.start + c.cut_at);
  }
}

// Words that arrive late and bunched reach the maximum age in one piece; the
// cut must not fall inside a spoken mark, a voice command or a unit phrase,
// whose halves would each be formatted alone and typed as words.
TEST(EngineTimelines, TheMaxAgeCutKeepsASpokenPhraseWhole) {
  struct Case {
    const char* name;
    std::u32string token;
    std::string cut;   // the maximum-age commit, formatted
    std::string kept;  // the raw words left pending
    std::string rest;  // their commit at the next pause, formatted
  };
  // Phrases of several words move to the tail as a whole, while "comma" takes no neighbour along.
  // If the buffer holds nothing but the command, there is nothing to put before the cut, so it is
  // committed whole and no tail is left.
  const Case cases[] = {
      {"a spoken mark", U" blood pressure 130 over 80 full stop", "BP 130/80", "full stop", "."},
      {"a voice command", U" Heart rate 72 next line", "Heart rate 72", "next line", "next line"},
      {"a two-word break", U" the patient is stable new paragraph", "the patient is stable", "new paragraph",
       "\\n\\n"},
      {"a phrase's first word before a partial word", U" the patient is stable new para", "the patient is stable",
       "new para", "new para"},
      {"a unit phrase", U" pulse 72 beats per minute", "pulse 72", "beats per minute", "beats per minute"},
      {"the buffer is the command", U" next line", "next line", "", ""},
      {"a single-word mark keeps only itself", U" Heart rate 72 comma", "Heart rate 72", "comma", ","},
      {"a partial word", U" the patient is hyperten", "the patient is", "hyperten", "hyperten"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The default rig matches only "check vitals", so these rows take the matcher's phrases from
    // the registry, where the spoken commands are.
    EngineRig rig(test::BufferTimersRig::Options{.seed_from_registry = true});
    rig.session.pause_state = PauseState::SPEAKING;
    rig.append(c.token);
    rig.tasks.spawn("max_age_timer",
                    [&rig](base::CancelToken token) { return rig.scheduler->max_age_timer_loop(token); });
    rig.clock.settle();
    for (std::int64_t t = 100; t <= 12000 && rig.commits.empty(); t += 100) rig.clock.advance(100);
    ASSERT_EQ(rig.commits.size(), 1u);
    EXPECT_EQ(escaped(rig.commits[0].text), c.cut);
    EXPECT_EQ(base::u32_to_utf8(base::unicode::strip(base::utf8_to_u32(rig.pending_raw()))), c.kept);
    // Commits the tail at once, without a scheduled pause, to show that the kept phrase still
    // formats as one: "full stop" gives a period and "new paragraph" two line breaks.
    rig.committer.dispatch_or_commit_direct(BoundaryKind::HARD_PAUSE);
    // An empty tail makes no second commit, so the index is checked first and the text counts as
    // empty.
    const std::string rest = rig.commits.size() > 1 ? rig.commits[1].text : "";
    EXPECT_EQ(escaped(rest), c.rest);
  }
}

TEST(EngineTimelines, KeptStarterTailRestartsTheCommandHold) {
  EngineRig rig;
  rig.append(U" the patient is stable, check");
  // Called directly, without the timer, so no time passes between the append and the cut.
  rig.committer.max_age_dispatch_with_word_split();
  ASSERT_EQ(rig.commits.size(), 1u);
  EXPECT_EQ(rig.pending_raw(), " check");
  EXPECT_TRUE(rig.detector.is_command_hold_active_for(U" check"));
  rig.clock.advance(rig.config->command_hold_ms + 1);
  // The lapse proves that the cut stamped the starter: without a stamp the shape of " check" alone
  // would keep the hold active, however much time went by.
  EXPECT_FALSE(rig.detector.is_command_hold_active_for(U" check"));
}

}  // namespace
}  // namespace corvane
