// The commit post-processor: its state and tail, and the `process` frame
// from entry to the closing stage.
#include "corvane/commit/postprocess/commit_postprocessor.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "base/log.h"
#include "base/utf.h"

namespace corvane {
namespace {

using Positions = std::set<std::int64_t>;

// The re-format as the text came: the stage's own steps are what is tested.
FormattedText unchanged_format(std::u32string_view text, std::u32string_view) {
  // The preceding text is ignored and the result has no command positions, so any voiced position
  // in a final result comes from the commit itself or from a test's own formatter.
  return FormattedText::from_plain(std::u32string(text));
}

// Leaves `formatted` unset, which stands for a commit with no voiced characters. The id "k_test"
// is the one the log expectations below look for.
InjectCommit commit_of(std::u32string text) {
  InjectCommit commit;
  commit.commit_id = "k_test";
  commit.final_text = std::move(text);
  return commit;
}

// A commit whose text a voice command produced in full.
InjectCommit voiced_commit(std::u32string text) {
  // The text is copied here because the loop still needs its length; it is moved only once the
  // positions are built.
  InjectCommit commit = commit_of(text);
  Positions all;
  // Positions are zero-based indexes of characters, not bytes. For "130." the set is {0, 1, 2, 3},
  // so the closing period counts as voiced too.
  for (std::size_t i = 0; i < text.size(); ++i) all.insert(static_cast<std::int64_t>(i));
  commit.formatted = FormattedText{.text = std::move(text), .command_positions = std::move(all)};
  return commit;
}

// Plays the caller's part for tests where the emission succeeds. Tests of a failed emission call
// `process` alone, because recording is what moves the tail and the flags.
struct Processor {
  CommitPostProcessor pp{unchanged_format};

  // Processes and records the commit as handed on.
  PostProcessResult emit(InjectCommit& commit) {
    // `process` edits the commit in place and only proposes the new tail in its result;
    // `record_emitted` then makes that tail current. Keeping this order lets the next commit be
    // stitched against this one.
    std::optional<PostProcessResult> result = pp.process(commit);
    EXPECT_TRUE(result);
    pp.record_emitted(*result);
    return *result;
  }
};

// Matches a part of a line, so a test can pin one message while other lines are captured beside
// it.
bool any_line_contains(const std::vector<std::string>& lines, std::string_view part) {
  for (const std::string& line : lines) {
    if (line.find(part) != std::string::npos) return true;
  }
  return false;
}

// Every counter and flag is given a non-empty value between the two blocks of checks, so the
// second block shows what `reset` clears and not what was empty from the start.
TEST(CommitPostProcessorState, StartsEmptyAndResetKeepsOnlyTheModeFlags) {
  CommitPostProcessor pp{unchanged_format};
  EXPECT_EQ(pp.injected_tail(), U"");
  EXPECT_FALSE(pp.last_commit_trailing_punct_is_command());
  EXPECT_FALSE(pp.last_commit_is_command());
  EXPECT_FALSE(pp.has_processed_commit());
  EXPECT_TRUE(pp.pause_punct_stripped.empty());
  EXPECT_TRUE(pp.seam_mark_prepended->empty());
  EXPECT_TRUE(pp.boundary_decisions.empty());
  EXPECT_EQ(pp.pause_period_restored, 0);

  InjectCommit commit = voiced_commit(U".");
  commit.is_command_produced = true;
  // The flags have no setters in use here; they come from recording a result. The voiced "." sets
  // the trailing-mark flag and `is_command_produced` sets the other.
  pp.record_emitted(*pp.process(commit));
  pp.no_auto_punctuation = true;
  pp.stream_punctuation_is_authoritative = true;
  pp.pause_punct_stripped["."] = 2;
  pp.pause_period_restored = 3;
  pp.seam_mark_prepended->emplace_back(",", 1);
  // The stopped press's statistics block holds the counts it had.
  const std::shared_ptr<const CommitPostProcessor::MarkCounts> held = pp.seam_mark_prepended;
  pp.boundary_decisions["left_as_is"] = 4;
  // Fatal on purpose: if the flags were not set by now, finding them false after the reset would
  // prove nothing.
  ASSERT_TRUE(pp.last_commit_trailing_punct_is_command());
  ASSERT_TRUE(pp.last_commit_is_command());

  pp.reset();
  EXPECT_EQ(pp.injected_tail(), U"");
  EXPECT_FALSE(pp.last_commit_trailing_punct_is_command());
  EXPECT_FALSE(pp.last_commit_is_command());
  EXPECT_FALSE(pp.has_processed_commit());
  EXPECT_TRUE(pp.pause_punct_stripped.empty());
  EXPECT_TRUE(pp.seam_mark_prepended->empty());
  EXPECT_TRUE(pp.boundary_decisions.empty());
  EXPECT_EQ(pp.pause_period_restored, 0);
  // `held` points at the same list the processor had. It can keep its entry only if `reset` puts a
  // new list in place; clearing the shared one would empty the statistics of the stopped press as
  // well.
  EXPECT_EQ(*held, (CommitPostProcessor::MarkCounts{{",", 1}}));
  EXPECT_TRUE(pp.no_auto_punctuation);
  EXPECT_TRUE(pp.stream_punctuation_is_authoritative);
}

// The cap drops characters from the front, since the seam repairs read the end of the tail. Of 400
// a's and 600 b's just the b's remain, whichever of the two writers is used.
TEST(CommitPostProcessorState, EveryTailWriterKeepsTheLast600Characters) {
  CommitPostProcessor pp{unchanged_format};
  const std::u32string long_text = std::u32string(400, U'a') + std::u32string(600, U'b');
  pp.restore_prior_hold_tail(long_text);
  EXPECT_EQ(pp.injected_tail(), std::u32string(600, U'b'));
  // An empty argument replaces the tail; it is not taken as "nothing to restore".
  pp.restore_prior_hold_tail(U"");
  EXPECT_EQ(pp.injected_tail(), U"");
  pp.set_injected_tail(long_text);
  EXPECT_EQ(pp.injected_tail(), std::u32string(600, U'b'));
  pp.set_injected_tail(U"Plan: ");
  EXPECT_EQ(pp.injected_tail(), U"Plan: ");
}

// The caret reading shows what stands before the caret in the app. Only its closing terminator is
// taken over, and only when the rest of the reading matches the tail; otherwise the mark could
// belong to older text and would be put in the wrong place.
TEST(CommitPostProcessorState, ATypedTerminatorIsCopiedOntoTheTailOnlyOnceTheReadingCaughtUp) {
  struct Case {
    const char32_t* tail;
    const char32_t* caret_before;
    const char32_t* expected;
  };
  const std::vector<Case> cases{
      {U"Pain in the left arm", U"Pain in the left arm.", U"Pain in the left arm."},
      {U"Patient stable", U"Patient stable.", U"Patient stable."},
      {U"Patient stable.", U"Patient stable.:", U"Patient stable."},
      {U"Patient stable ", U"patient STABLE!  \t", U"Patient stable!"},  // folded, blanks ignored
      {U"Is it stable?", U"Is it stable?.", U"Is it stable?"},           // the tail already ends a sentence
      {U"Patient stable", U"Patient stable\n", U"Patient stable\n"},
      {U"Patient stable\n", U"Patient stable\n", U"Patient stable\n"},  // the break is there already
      {U"Patient stable", U"Patient stable,", U"Patient stable"},        // a comma is no terminator
      {U"Patient stable", U"Patient stab.", U"Patient stable"},          // the reading lags behind
      {U"Patient stable", U"Patient stable", U"Patient stable"},
      {U"Patient stable", U" \t", U"Patient stable"},
      {U"", U"Done:", U":"},  // an empty tail has caught up with anything
  };
  // A new processor for each row, so a terminator absorbed in one row cannot reach the next.
  for (const Case& c : cases) {
    CommitPostProcessor pp{unchanged_format};
    pp.set_injected_tail(c.tail);
    pp.absorb_caret_terminator(c.caret_before);
    EXPECT_EQ(pp.injected_tail(), c.expected) << base::u32_to_utf8(c.caret_before);
  }

  CommitPostProcessor full{unchanged_format};
  const std::u32string long_tail(600, U'a');
  full.set_injected_tail(long_tail);
  // The copied mark goes through the same cap: 600 a's and the period make 601 characters, so the
  // first a is dropped and 599 stay in front of the mark.
  full.absorb_caret_terminator(long_tail + U".");
  EXPECT_EQ(full.injected_tail(), std::u32string(599, U'a') + U".");
}

// Case and the number of blanks make no difference, so "is  STABLE" matches "is stable". A tail of
// blanks has nothing to compare and counts as caught up, while an empty reading cannot match a
// tail with text.
TEST(CommitPostProcessorState, ACaretReadingHasCaughtUpWhenItEndsWithTheTailsLastEightCharacters) {
  EXPECT_TRUE(caret_has_caught_up(U"the patient is  STABLE", U"Patient is stable"));
  EXPECT_TRUE(caret_has_caught_up(U"anything", U" \n "));
  EXPECT_FALSE(caret_has_caught_up(U"is stab", U"is stable"));
  EXPECT_FALSE(caret_has_caught_up(U"", U"stable"));
}

// The count is clamped at both ends: zero and negative counts leave "abc" alone, and 4 on three
// characters gives an empty tail instead of running past its start.
TEST(CommitPostProcessorState, TheTailAfterABackDelete) {
  struct Case {
    std::int64_t count;
    const char32_t* expected;
  };
  for (const Case c : std::vector<Case>{{0, U"abc"}, {-2, U"abc"}, {1, U"ab"}, {3, U""}, {4, U""}}) {
    InjectCommit commit;
    commit.delete_preceding_count = c.count;
    EXPECT_EQ(CommitPostProcessor::tail_after_delete(U"abc", commit), c.expected) << c.count;
  }
  InjectCommit commit;
  commit.delete_preceding_count = 2;
  EXPECT_EQ(CommitPostProcessor::tail_after_delete(U"", commit), U"");
}

// Both flags matter: the stream must be authoritative and `no_auto_punctuation` must be off. With
// verbatim on, the stop is not real even though the stream owns the punctuation.
TEST(CommitPostProcessorState, AStreamSentenceStopIsRealOnlyWhenTheStreamOwnsPunctuationOutsideVerbatim) {
  struct Case {
    bool authoritative;
    bool verbatim;
    bool real;
  };
  for (const Case c : std::vector<Case>{{true, false, true}, {true, true, false}, {false, false, false}}) {
    CommitPostProcessor pp{unchanged_format};
    pp.stream_punctuation_is_authoritative = c.authoritative;
    pp.no_auto_punctuation = c.verbatim;
    EXPECT_EQ(pp.stream_sentence_punct_is_real(), c.real);
  }
}

// The range repair asks for the 3 characters of " to" to be deleted. The 15-character tail is cut
// to "BP range 120" and the new text follows. Appending without the cut would leave "to" in the
// tail, and later repairs would read words that are no longer on screen.
TEST(CommitPostProcessorTail, ABackDeleteCutsTheTailBeforeTheCommitIsAppended) {
  Processor p;
  p.pp.set_injected_tail(U"BP range 120 to");
  InjectCommit commit = commit_of(U"130 today");
  const PostProcessResult result = p.emit(commit);
  EXPECT_EQ(commit.delete_preceding_count, 3);
  EXPECT_EQ(commit.prefix_action, PrefixAction::DELETE_SPACE);
  EXPECT_EQ(commit.final_text, U"\u2013130 today");
  EXPECT_EQ(result.injected_tail, U"BP range 120\u2013130 today");
  EXPECT_EQ(p.pp.injected_tail(), result.injected_tail);
}

// The tail holds at most 600 characters while the field may hold more, so a count of 700 can be a
// valid request. It is passed on unchanged, and just the tail is clamped to empty before the new
// text is added.
TEST(CommitPostProcessorTail, ABackDeleteLongerThanTheTailEmptiesIt) {
  Processor p;
  p.pp.set_injected_tail(std::u32string(600, U'x'));
  InjectCommit commit = commit_of(U"Patient stable.");
  commit.delete_preceding_count = 700;
  commit.prefix_action = PrefixAction::DELETE_SPACE;
  base::log::Capture capture;
  const PostProcessResult result = p.emit(commit);
  EXPECT_EQ(result.injected_tail, U"Patient stable.");
  // The app deletes what the commit asks; nothing is reported.
  EXPECT_EQ(commit.delete_preceding_count, 700);
  EXPECT_FALSE(any_line_contains(capture.messages("corvane.commit_postprocessor"), "Back-delete"));

  // The same rule with no tail at all: the count of 2 survives, and the text gets no separating
  // space.
  Processor empty;
  InjectCommit first = commit_of(U"Patient stable.");
  first.delete_preceding_count = 2;
  empty.emit(first);
  EXPECT_EQ(first.delete_preceding_count, 2);
  EXPECT_EQ(empty.pp.injected_tail(), U"Patient stable.");
}

// A voiced period after "no distress," has to end the clause, not stand beside the comma. The row
// without a mark shows that nothing but a clause mark is taken away.
TEST(CommitPostProcessorTail, ALoneSpokenMarkReplacesAClauseMarkBeforeTheCaret) {
  struct Case {
    const char32_t* tail;
    const char32_t* expected;
  };
  for (const Case c : std::vector<Case>{{U"no distress,", U"no distress."},
                                        {U"no distress", U"no distress."},
                                        {U"no distress;", U"no distress."}}) {
    Processor p;
    p.pp.set_injected_tail(c.tail);
    InjectCommit commit = voiced_commit(U".");
    p.emit(commit);
    EXPECT_EQ(p.pp.injected_tail(), c.expected) << base::u32_to_utf8(c.tail);
  }
  // A recogniser's own lone mark is appended like any text.
  Processor p;
  p.pp.set_injected_tail(U"no distress,");
  // The text is the same "." but carries no command positions, and that alone decides between
  // replacing the comma and standing after it.
  InjectCommit commit = commit_of(U".");
  p.emit(commit);
  EXPECT_EQ(p.pp.injected_tail(), U"no distress,.");
}

// Checks the cap on the commit path, first with one commit that crosses it and then with many
// small ones that pass it step by step.
TEST(CommitPostProcessorTail, CommitsPastTheCapLeaveTheirLast600Characters) {
  Processor p;
  p.pp.set_injected_tail(std::u32string(590, U'a'));
  InjectCommit thirty = commit_of(std::u32string(30, U'b'));
  p.emit(thirty);
  // The commit is typed after one separating space.
  EXPECT_EQ(thirty.final_text, U" " + std::u32string(30, U'b'));
  // 590 a's, one space and 30 b's make 621 characters, so 21 a's fall off the front and 569
  // remain.
  EXPECT_EQ(p.pp.injected_tail(), std::u32string(569, U'a') + thirty.final_text);

  Processor many;
  std::u32string typed;
  for (int i = 0; i < 70; ++i) {
    // Each word is 10 characters with its leading blank, and the changing digit makes a tail
    // shifted by one word differ from the expected one.
    const std::u32string word = U" word" + std::u32string(1, static_cast<char32_t>(U'0' + i % 10)) + U"....";
    InjectCommit commit = commit_of(word);
    many.emit(commit);
    typed += commit.final_text;
  }
  // The first commit loses its leading blank at the document start.
  ASSERT_EQ(typed.size(), 699u);
  // 70 words of 10 characters less the one lost blank are 699, so the last 600 begin at index 99.
  // `typed` gathers the text after processing, because that is what the tail must mirror.
  EXPECT_EQ(many.pp.injected_tail(), typed.substr(99));
}

// `process` may be called without a matching `record_emitted` when the emission fails. The result
// carries the new tail and flags until then, so dropping the result is all it takes to undo the
// commit on the processor's side.
TEST(CommitPostProcessorTail, TheTailAndFlagsChangeOnlyOnceTheCommitIsHandedOn) {
  CommitPostProcessor pp{unchanged_format};
  pp.set_injected_tail(U"BP range 120 to");
  InjectCommit first = voiced_commit(U"130.");
  first.is_command_produced = true;
  const std::optional<PostProcessResult> result = pp.process(first);
  ASSERT_TRUE(result);
  // The result points at the caller's commit and holds no copy of it, so the commit has to outlive
  // the result.
  EXPECT_EQ(result->commit, &first);
  EXPECT_TRUE(result->trailing_punct_is_command);
  EXPECT_TRUE(result->is_command);
  // The emission failed: nothing was typed, so nothing of it is recorded.
  EXPECT_EQ(pp.injected_tail(), U"BP range 120 to");
  EXPECT_FALSE(pp.has_processed_commit());
  EXPECT_FALSE(pp.last_commit_is_command());
  EXPECT_FALSE(pp.last_commit_trailing_punct_is_command());

  // The next commit is stitched against what is really on screen.
  InjectCommit retry = commit_of(U"140 today");
  // The tail still ends in "120 to", so the range repair fires again with the same back-delete of
  // 3. Had the failed commit been recorded, "140" would have been stitched to "130.".
  const std::optional<PostProcessResult> next = pp.process(retry);
  ASSERT_TRUE(next);
  EXPECT_EQ(retry.delete_preceding_count, 3);
  EXPECT_EQ(next->injected_tail, U"BP range 120\u2013140 today");
  pp.record_emitted(*next);
  EXPECT_TRUE(pp.has_processed_commit());
  EXPECT_EQ(pp.injected_tail(), U"BP range 120\u2013140 today");
}

// The methods that change state, and `process`, ask the loop check first and throw
// `std::logic_error` when it answers false.
TEST(CommitPostProcessorTail, CallsOffTheLoopAreRefusedAndChangeNothing) {
  bool on_loop = true;
  CommitPostProcessor pp{unchanged_format};
  // The flag is captured by reference, so turning it off later changes the answer for the calls
  // that follow.
  pp.set_loop_check([&] { return on_loop; });
  pp.set_injected_tail(U"BP range 120 to");
  InjectCommit commit = commit_of(U"130 today");
  const std::optional<PostProcessResult> result = pp.process(commit);
  ASSERT_TRUE(result);

  on_loop = false;
  InjectCommit other = commit_of(U"140 today");
  EXPECT_THROW(pp.process(other), std::logic_error);
  // The refusal comes before any edit of the commit; otherwise the range repair would already have
  // rewritten its text.
  EXPECT_EQ(other.final_text, U"140 today");
  // A result obtained on the loop does not carry permission with it: recording is checked anew.
  EXPECT_THROW(pp.record_emitted(*result), std::logic_error);
  EXPECT_THROW(pp.set_injected_tail(U"x"), std::logic_error);
  EXPECT_THROW(pp.restore_prior_hold_tail(U"x"), std::logic_error);
  EXPECT_THROW(pp.absorb_caret_terminator(U"BP range 120 to."), std::logic_error);
  EXPECT_THROW(pp.reset(), std::logic_error);
  // These two readers still answer while the check says no, which is how the test can see that
  // nothing changed.
  EXPECT_EQ(pp.injected_tail(), U"BP range 120 to");
  EXPECT_FALSE(pp.has_processed_commit());
}

// Counts are taken from the final text: 28 characters including the double blank and the tab, but
// 4 words, because a run of blanks separates words just once.
TEST(CommitPostProcessorFrame, TheClosingStageFillsTheCommitAndLogsNoText) {
  Processor p;
  InjectCommit commit = commit_of(U"Vitals  stable\tand improving");
  commit.boundary_kind = BoundaryKind::SENTENCE_END;
  base::log::Capture capture;
  std::optional<PostProcessResult> result = p.pp.process(commit, /*buffer_age_ms=*/420);
  ASSERT_TRUE(result);
  EXPECT_EQ(commit.char_count, 28);
  EXPECT_EQ(commit.word_count, 4);
  EXPECT_FALSE(commit.formatted);  // no command positions: the commit keeps what it came with
  EXPECT_EQ(result->final_formatted, FormattedText::from_plain(U"Vitals  stable\tand improving"));
  // Compares the whole list and not a part of a line, so at the default threshold this one line
  // must be all that is logged, and it has counts and flags but no dictated word.
  EXPECT_EQ(capture.messages("corvane.commit_postprocessor"),
            std::vector<std::string>{"COMMIT k_test [buffer_age=420ms, 4 words, boundary=sentence_end, "
                                     "trailing_cmd=False, is_cmd=False, prefix=keep_space]"});
}

// The entry line is a debug line, hence the lowered threshold. Its numbers can be checked by hand:
// "Patient seen" has 12 characters, and in "today, period." the last of 14 characters is at index
// 13.
TEST(CommitPostProcessorFrame, TheEntryLineCarriesLengthsFlagsAndPositionsOnly) {
  Processor p;
  p.pp.set_injected_tail(U"Patient seen");
  InjectCommit commit = commit_of(U"today, period.");
  commit.formatted = FormattedText{.text = commit.final_text, .command_positions = {13}};
  base::log::set_threshold(base::log::Level::debug);
  base::log::Capture capture;
  p.pp.process(commit);
  // The threshold outlives the test, so it goes back to info before the checks; the captured lines
  // stay readable.
  base::log::set_threshold(base::log::Level::info);
  const std::vector<std::string> lines = capture.messages("corvane.commit_postprocessor");
  EXPECT_TRUE(any_line_contains(lines, "PP-ENTRY k_test [prev_len=12, prev_trailing_cmd=False, prev_is_cmd=False, "
                                       "text_len=14, cmd_pos=[13], is_cmd=False]"));
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find("today"), std::string::npos) << line;
    EXPECT_EQ(line.find("Patient"), std::string::npos) << line;
  }
}

// A period that the recogniser set at a pause is removed unless something vouches for it: the
// commit's `spoken_period` flag, or a command position on that very character, here index 7.
// Positions count only while their text equals the commit's; in the last row 13 characters face
// 19, so index 7 gives no protection and the mismatch is logged.
TEST(CommitPostProcessorFrame, PausePeriodsAreDemotedUnlessSpokenOrVoiced) {
  struct Case {
    const char* name;
    bool spoken_period;
    std::optional<FormattedText> formatted;
    const char32_t* expected;
    bool stale_line;
  };
  const std::u32string text = U"patient. with fever";
  const std::vector<Case> cases{
      {"no formatted text", false, std::nullopt, U"Patient with fever", false},
      {"spoken period", true, std::nullopt, U"Patient. with fever", false},
      {"voiced period", false, FormattedText{.text = text, .command_positions = {7}}, U"Patient. with fever", false},
      {"stale positions", false, FormattedText{.text = U"patient. with", .command_positions = {7}},
       U"Patient with fever", true},
  };
  for (const Case& c : cases) {
    Processor p;
    InjectCommit commit = commit_of(text);
    commit.spoken_period = c.spoken_period;
    commit.formatted = c.formatted;
    base::log::set_threshold(base::log::Level::debug);
    base::log::Capture capture;
    p.pp.process(commit);
    base::log::set_threshold(base::log::Level::info);
    EXPECT_EQ(commit.final_text, c.expected) << c.name;
    EXPECT_EQ(any_line_contains(capture.messages("corvane.commit_postprocessor"),
                                "voiced positions stale for commit=k_test (formatted 13 chars, text 19 chars); "
                                "pause demotion runs unprotected"),
              c.stale_line)
        << c.name;
  }
}

// Demotion runs before the re-format, so when the formatter throws, the text to fall back on has
// already lost its pause period. The exception does not leave `process`: the commit is still
// delivered, without command positions.
TEST(CommitPostProcessorFrame, AFailingReformatFallsBackToTheDemotedText) {
  CommitPostProcessor pp{[](std::u32string_view, std::u32string_view) -> FormattedText {
    throw std::runtime_error("pattern limit");
  }};
  InjectCommit commit = commit_of(U"patient. with fever");
  base::log::Capture capture;
  std::optional<PostProcessResult> result = pp.process(commit);
  ASSERT_TRUE(result);
  EXPECT_EQ(commit.final_text, U"Patient with fever");
  EXPECT_TRUE(result->final_formatted.command_positions.empty());
  EXPECT_TRUE(any_line_contains(capture.messages("corvane.commit_postprocessor"),
                                "Formatter failed during commit; using unformatted text"));
}

TEST(CommitPostProcessorFrame, TheReformatSeesTheTailAsContext) {
  // The formatter gets views, so their contents are copied into strings that stay valid after the
  // call.
  std::u32string seen_text;
  std::u32string seen_preceding;
  CommitPostProcessor pp{[&](std::u32string_view text, std::u32string_view preceding) {
    seen_text = text;
    seen_preceding = preceding;
    // Answers with text unlike its input, so the last check can tell the formatter's output from
    // the text passed through.
    return FormattedText::from_plain(U"Reformatted text.");
  }};
  pp.set_injected_tail(U"Assessment: ");
  InjectCommit commit = commit_of(U"reformatted");
  pp.process(commit);
  EXPECT_EQ(seen_text, U"reformatted");
  EXPECT_EQ(seen_preceding, U"Assessment: ");
  EXPECT_EQ(commit.final_text, U"Reformatted text.");
}

// One row per repair, run through the whole frame, so the separating blank is part of the expected
// text. After "take one" the count 3 removes "one", and "1 mg daily" follows the blank already
// there. After "BP 22" nothing is deleted, and " mmHg" brings its own blank. Tight symbols use
// JOIN_PREVIOUS and bring none.
TEST(CommitPostProcessorFrame, EachSeamRepairSetsItsBackDeleteOrJoin) {
  struct Case {
    const char32_t* tail;
    const char32_t* text;
    std::int64_t preset_delete;
    const char32_t* expected;
    std::int64_t delete_count;
    PrefixAction prefix;
  };
  const std::vector<Case> cases{
      {U"take one", U"milligram daily", 0, U"1 mg daily", 3, PrefixAction::DELETE_SPACE},
      {U"Temp 36.8", U"degrees Celsius", 0, U"\u00b0C", 0, PrefixAction::JOIN_PREVIOUS},
      {U"BP 22", U"millimeters of mercury", 0, U" mmHg", 0, PrefixAction::KEEP_SPACE},
      {U"5 mcg", U"per kilogram per minute", 0, U"/kg/min", 0, PrefixAction::JOIN_PREVIOUS},
      {U"110 mg per", U"deciliter daily", 0, U"/dL daily", 4, PrefixAction::DELETE_SPACE},
      {U"5 to", U"10 mg", 0, U"\u201310 mg", 3, PrefixAction::DELETE_SPACE},
      {U"lisinopril times", U"2 weeks", 0, U"x2 weeks", 5, PrefixAction::DELETE_SPACE},
      {U"GOLD stage", U"4a", 0, U" 4A", 0, PrefixAction::KEEP_SPACE},
      {U"staged pT2", U"N0", 0, U"N0", 0, PrefixAction::JOIN_PREVIOUS},
      {U"staged PT2", U"N0", 0, U"pT2N0", 3, PrefixAction::DELETE_SPACE},
      {U"BP 170 over", U"90 today", 0, U"/90 today", 5, PrefixAction::DELETE_SPACE},
      {U"BP 170", U"over 90 today", 0, U"/90 today", 0, PrefixAction::JOIN_PREVIOUS},
      {U"55 mm of", U"mercury", 0, U"mmHg", 5, PrefixAction::DELETE_SPACE},
      // An earlier back-delete keeps the seam repairs that delete from running.
      {U"55 mm of", U"mercury", 1, U" mercury", 1, PrefixAction::KEEP_SPACE},
      {U"BP 170", U"over 90", 2, U" over 90", 2, PrefixAction::KEEP_SPACE},
  };
  for (const Case& c : cases) {
    Processor p;
    p.pp.set_injected_tail(c.tail);
    InjectCommit commit = commit_of(c.text);
    // Stands for a back-delete chosen before the seam repairs. A commit has one count, so a second
    // repair writing its own would lose the first; the last two rows expect the preset count to
    // survive.
    commit.delete_preceding_count = c.preset_delete;
    p.pp.process(commit);
    const std::string label = base::u32_to_utf8(c.tail) + " | " + base::u32_to_utf8(c.text);
    EXPECT_EQ(commit.final_text, c.expected) << label;
    EXPECT_EQ(commit.delete_preceding_count, c.delete_count) << label;
    EXPECT_EQ(commit.prefix_action, c.prefix) << label;
  }
}

// The text repair depends on the predicate, the reported number does not: with the list closed the
// comma stays, yet 9 is still reported because the marker opens a line.
TEST(CommitPostProcessorFrame, ListMarkersAreRepairedAndTheLiteralNumberReported) {
  bool list_open = true;
  CommitPostProcessor pp{unchanged_format, [&] { return list_open; }};
  pp.set_injected_tail(U"Plan:\n");
  InjectCommit commit = commit_of(U"9, kidney disease");
  std::optional<PostProcessResult> result = pp.process(commit);
  ASSERT_TRUE(result);
  EXPECT_EQ(commit.final_text, U"9. Kidney disease");
  EXPECT_EQ(result->literal_list_item_number, 9);

  list_open = false;
  // The first result was never recorded, so the tail is still "Plan:\n" and this commit also
  // starts a line.
  InjectCommit closed = commit_of(U"9, kidney disease");
  result = pp.process(closed);
  EXPECT_EQ(closed.final_text, U"9, kidney disease");
  EXPECT_EQ(result->literal_list_item_number, 9);

  // The predicate is optional, and without one the list counts as closed. Here the tail is in
  // mid-sentence, so "9," is no list marker and no number is reported.
  CommitPostProcessor without_predicate{unchanged_format};
  EXPECT_FALSE(without_predicate.numbered_list_is_open());
  InjectCommit mid = commit_of(U"9, kidney disease");
  without_predicate.set_injected_tail(U"the patient has");
  result = without_predicate.process(mid);
  EXPECT_EQ(result->literal_list_item_number, std::nullopt);
}

TEST(CommitPostProcessorFrame, CommandPositionsFollowTheTextToTheFinalCommit) {
  // The re-format adds a word in front; the voiced period moves with it.
  CommitPostProcessor pp{[](std::u32string_view text, std::u32string_view) {
    // Returns plain text, so the processor itself has to find where the voiced period went after
    // the rewrite.
    return FormattedText::from_plain(U"Patient " + std::u32string(text));
  }};
  InjectCommit commit = commit_of(U"stable as needed, PRN.");
  commit.formatted = FormattedText{.text = commit.final_text, .command_positions = {21}};
  std::optional<PostProcessResult> result = pp.process(commit);
  ASSERT_TRUE(result);
  // The recogniser's comma before the shorthand goes; the voiced period stays.
  EXPECT_EQ(commit.final_text, U"Patient stable as needed PRN.");
  // The period starts at index 21. "Patient " moves it by 8 to 29, and the removed comma brings it
  // back to 28. An index not carried along would point at another character, and the period would
  // lose its standing as voiced.
  const FormattedText expected{.text = U"Patient stable as needed PRN.", .command_positions = {28}};
  EXPECT_EQ(result->final_formatted, expected);
  EXPECT_EQ(commit.formatted, expected);
  EXPECT_TRUE(result->trailing_punct_is_command);
}

TEST(CommitPostProcessorFrame, PositionsOfTheReformatAreCarriedOverTheSeamRepairs) {
  // The re-format marks its period as voiced; the unit conversion then
  // shortens the text in front of it.
  CommitPostProcessor pp{[](std::u32string_view text, std::u32string_view) {
    // Index 22 is the period of "millimeters of mercury.". The commit came without positions, so
    // this one can only stem from the re-format.
    return FormattedText{.text = std::u32string(text), .command_positions = {22}};
  }};
  pp.set_injected_tail(U"BP 22");
  InjectCommit commit = commit_of(U"millimeters of mercury.");
  std::optional<PostProcessResult> result = pp.process(commit);
  ASSERT_TRUE(result);
  EXPECT_EQ(commit.final_text, U" mmHg.");
  // In " mmHg." the blank is index 0 and the unit takes 1 to 4, which puts the period at 5.
  EXPECT_EQ(result->final_formatted.command_positions, (Positions{5}));
}

}  // namespace
}  // namespace corvane
