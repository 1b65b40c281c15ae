// `process` from the clean-up of recogniser artifacts through the seam
// joins, punctuation, spacing and casing: what each stage does to a
// commit, what it counts, and the six ways a commit is dropped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/log.h"
#include "base/utf.h"
#include "corvane/commit/postprocess/commit_postprocessor.h"

namespace corvane {
namespace {

using Positions = std::set<std::int64_t>;

// The second argument is ignored and the text goes through untouched, so what the tests expect
// comes from the processor's own stages and not from a formatter.
FormattedText unchanged_format(std::u32string_view text, std::u32string_view) {
  return FormattedText::from_plain(std::u32string(text));
}

// `formatted` is filled only when voiced positions are given; otherwise it keeps its default.
// Where it is set it holds the same characters as `final_text`, so a position such as 5 names the
// same character in both.
InjectCommit commit_of(std::u32string text, Positions voiced = {}) {
  InjectCommit commit;
  commit.commit_id = "k_stage";
  // This copy of `text` has to come before the next line moves `text` away; the other way round,
  // `formatted` would be built from a moved-from string.
  if (!voiced.empty()) commit.formatted = FormattedText{.text = text, .command_positions = std::move(voiced)};
  commit.final_text = std::move(text);
  return commit;
}

// The processor after a commit that left `tail` on screen.
struct Typed {
  // Nothing is run through `process` here: a hand-built result goes straight to `record_emitted`,
  // so a test can start from any tail, even one that the stages themselves would have changed. The
  // two flags are apart because one speaks of the last mark and the other of the whole commit.
  explicit Typed(std::u32string tail, bool trailing_is_command = false, bool is_command = false,
                 std::u32string completion = {}) {
    PostProcessResult typed;
    typed.injected_tail = std::move(tail);
    typed.trailing_punct_is_command = trailing_is_command;
    typed.is_command = is_command;
    pp.record_emitted(typed, std::move(completion));
  }
  // The default initialiser runs before the constructor body, although the member is declared
  // below it, so the body can already call `record_emitted` on a complete processor.
  CommitPostProcessor pp{unchanged_format};
};

// Matches part of a line, so an expectation can give just the words that matter and leave out the
// rest of the log line.
bool any_line_contains(const std::vector<std::string>& lines, std::string_view part) {
  for (const std::string& line : lines) {
    if (line.find(part) != std::string::npos) return true;
  }
  return false;
}

// `commit` is taken by reference because `process` rewrites it: callers read `final_text` from the
// same object afterwards. Pass `result` when the returned value matters too; a null pointer leaves
// it out.
std::vector<std::string> debug_lines(CommitPostProcessor& pp, InjectCommit& commit,
                                     std::optional<PostProcessResult>* result = nullptr) {
  base::log::set_threshold(base::log::Level::debug);
  base::log::Capture capture;
  std::optional<PostProcessResult> out = pp.process(commit);
  // The threshold goes back to a fixed `info`, not to whatever was set before the call. A test
  // that needs debug lines after this has to set the level again.
  base::log::set_threshold(base::log::Level::info);
  if (result != nullptr) *result = out;
  return capture.messages();
}

// Each row drives one reason for a drop and then checks that tail, flags and completion are still
// what `Typed` recorded. Most rows set the flags to true, so that a drop which reset them to false
// would show.
TEST(CommitPostProcessorSuppression, EachDropReturnsNoneAndLeavesTheProcessorAsItWas) {
  struct Case {
    const char* name;
    const char32_t* tail;
    InjectCommit commit;
    bool verbatim;
    bool typed_flags;
    const char* log_line;
  };
  // The mark is voiced at position 0, which alone would speak for keeping it. It is dropped
  // because the cut before it already placed the same mark, and the tail "chest pain." shows that
  // mark.
  InjectCommit lone_period = commit_of(U".", {0});
  lone_period.previous_cut_placed_mark = U".";
  // At a turn end with automatic punctuation off, the unvoiced comma is stripped, and the blank
  // that is left is not worth a commit.
  InjectCommit verbatim_comma = commit_of(U" ,");
  verbatim_comma.at_turn_end = true;
  // The expected line for the redundant row gives the tail by length: "stable." is 7 characters,
  // so the log shows the count in place of the text.
  const std::vector<Case> cases{
      {"empty", U"stable", commit_of(U"   "), false, true, "Skipping empty commit after overlap trim (k_stage)"},
      {"unvoiced marks", U"stable", verbatim_comma, true, false,
       "Skipping commit k_stage: nothing left after unvoiced"},
      {"redundant", U"stable.", commit_of(U"."), false, false,
       "Skipping redundant punctuation commit (k_stage): '.' after tail '...\u20397 chars\u203a'"},
      {"cut mark", U"chest pain.", lone_period, false, true, "lone spoken '.' duplicates previous shadow cut_mark"},
      {"bracket", U"ablation (", commit_of(U"("), false, true,
       "Skipping commit k_stage: only a bracket already on screen"},
      {"line breaks", U"Plan.\n\n", commit_of(U"\n\n"), false, true,
       "Skipping commit k_stage: only line breaks already on screen"},
  };
  for (const Case& c : cases) {
    // The completion "sion" is recorded up front because an empty one could not show whether a
    // drop had cleared it.
    Typed typed(c.tail, c.typed_flags, c.typed_flags, U"sion");
    typed.pp.no_auto_punctuation = c.verbatim;
    // `process` writes to the commit it is given, and the table row is const, so each run works on
    // a copy.
    InjectCommit commit = c.commit;
    // Starts with a value inside, so the check for none below can pass only if `process` really
    // returned none and `debug_lines` stored it.
    std::optional<PostProcessResult> result = PostProcessResult{};
    const std::vector<std::string> lines = debug_lines(typed.pp, commit, &result);
    EXPECT_FALSE(result) << c.name;
    EXPECT_TRUE(any_line_contains(lines, c.log_line)) << c.name;
    EXPECT_EQ(typed.pp.injected_tail(), c.tail) << c.name;
    EXPECT_EQ(typed.pp.last_commit_trailing_punct_is_command(), c.typed_flags) << c.name;
    EXPECT_EQ(typed.pp.last_commit_is_command(), c.typed_flags) << c.name;
    EXPECT_TRUE(typed.pp.has_processed_commit()) << c.name;
    EXPECT_EQ(typed.pp.last_word_completion(), U"sion") << c.name;
  }
  // In the loop above `record_emitted` had already run, so `has_processed_commit` was true from
  // the start. A new processor shows the other side: a dropped blank commit does not count as
  // processed.
  CommitPostProcessor fresh{unchanged_format};
  InjectCommit blank = commit_of(U" \t ");
  EXPECT_FALSE(fresh.process(blank));
  EXPECT_FALSE(fresh.has_processed_commit());
}

// The counters stand outside the state that a drop leaves alone. The comma is stripped and counted
// first, and only then is the remaining blank found to be empty, so the count of 1 stays although
// nothing is typed.
TEST(CommitPostProcessorSuppression, ACountRaisedBeforeTheDropStays) {
  Typed typed(U"stable");
  typed.pp.no_auto_punctuation = true;
  InjectCommit commit = commit_of(U" ,");
  commit.at_turn_end = true;
  EXPECT_FALSE(typed.pp.process(commit));
  EXPECT_EQ(typed.pp.pause_punct_stripped, (std::map<std::string, std::int64_t>{{",", 1}}));
}

// The processor is stricter than `trim_overlap_prefix` alone, which turns "distress, alert" after
// "no acute distress" into ", alert". Here that overlap holds no sentence mark, so the word stays.
// In the first block the overlap "seen today. " is 12 characters with its blank, which takes the
// text from 25 to 13; the blank in front of "Vitals" is added later by the join.
TEST(CommitPostProcessorCleanUp, OverlapIsTrimmedOnlyAcrossASentenceMark) {
  {
    Typed typed(U"The patient was seen today.");
    InjectCommit commit = commit_of(U"seen today. Vitals stable");
    const std::vector<std::string> lines = debug_lines(typed.pp, commit);
    EXPECT_EQ(commit.final_text, U" Vitals stable");
    EXPECT_TRUE(any_line_contains(lines, "COMMIT-TRACE k_stage: overlap trim accepted (overlap=12 chars)"));
    EXPECT_TRUE(any_line_contains(lines, "COMMIT-TRACE k_stage: raw=25\u2192fmt=25\u2192ovlp=13\u2192art=13 chars"));
  }
  {
    Typed typed(U"no acute distress");
    InjectCommit commit = commit_of(U"distress, alert");
    const std::vector<std::string> lines = debug_lines(typed.pp, commit);
    EXPECT_EQ(commit.final_text, U" distress, alert");
    EXPECT_TRUE(any_line_contains(lines, "overlap trim skipped \u2014 no sentence punctuation in overlap"));
    EXPECT_FALSE(any_line_contains(lines, "raw="));
  }
  {
    // Ten characters or fewer cut: no loss trace.
    Typed typed(U"was seen today.");
    // The cut "today. " is 7 characters long, so the text is trimmed as in the first block but
    // without the line of stage lengths.
    InjectCommit commit = commit_of(U"today. Vitals");
    const std::vector<std::string> lines = debug_lines(typed.pp, commit);
    EXPECT_EQ(commit.final_text, U" Vitals");
    EXPECT_FALSE(any_line_contains(lines, "raw="));
  }
}

// `stripped` tells which removals are counted. A comma or period taken at a turn end is counted
// under that mark, and so is the trailing dash, even with no turn end. The period after a
// placeholder, the one after a bare line break and the leading "Why?" go without a count. The same
// comma stays when the turn has not ended.
TEST(CommitPostProcessorCleanUp, EdgeAndEndMarksAndTheirCounts) {
  struct Case {
    const char32_t* tail;
    const char32_t* text;
    bool at_turn_end;
    const char32_t* expected;
    std::map<std::string, std::int64_t> stripped;
  };
  const std::vector<Case> cases{
      {U"Plan:", U"\n.", false, U"\n", {}},
      {U"SpO2 {{spo2}}%", U"98.", false, U" 98", {}},
      {U"SpO2 {{spo2}}% ", U"98.", false, U"98", {}},
      {U"BP stable", U"on the left arm,", true, U" on the left arm", {{",", 1}}},
      {U"BP stable", U"on the left arm,", false, U" on the left arm,", {}},
      {U"BP stable", U"precautions.", true, U" precautions", {{".", 1}}},
      {U"BP stable", U"Why? Vitals today", false, U" Vitals today", {}},
      {U"BP stable", U"patient with\u2014", false, U" patient with", {{"\u2014", 1}}},
  };
  for (const Case& c : cases) {
    Typed typed(c.tail);
    InjectCommit commit = commit_of(c.text);
    commit.at_turn_end = c.at_turn_end;
    ASSERT_TRUE(typed.pp.process(commit)) << base::u32_to_utf8(c.text);
    EXPECT_EQ(commit.final_text, c.expected) << base::u32_to_utf8(c.text);
    EXPECT_EQ(typed.pp.pause_punct_stripped, c.stripped) << base::u32_to_utf8(c.text);
  }
  Typed typed(U"SpO2 {{spo2}}%");
  InjectCommit commit = commit_of(U"98.");
  // Captured without switching to the debug level, unlike `debug_lines`: the placeholder line has
  // to be visible in ordinary logging.
  base::log::Capture capture;
  typed.pp.process(commit);
  EXPECT_TRUE(any_line_contains(capture.messages(),
                                "Stripping trailing punctuation '.' from commit k_stage: preceded by placeholder"));
}

// A plain period at a turn end is stripped, as "precautions." shows above. This one is written by
// the processor and recorded as voiced, which is what spares it. "no acute distress" is 17
// characters, so the new period sits at index 17. With no tail before it, the commit also gets its
// capital.
TEST(CommitPostProcessorCleanUp, ASpokenPeriodIsWrittenAndKeptAsVoiced) {
  CommitPostProcessor pp{unchanged_format};
  InjectCommit commit = commit_of(U"no acute distress");
  commit.spoken_period = true;
  commit.at_turn_end = true;
  const std::optional<PostProcessResult> result = pp.process(commit);
  ASSERT_TRUE(result);
  EXPECT_EQ(commit.final_text, U"No acute distress.");
  EXPECT_EQ(result->final_formatted.command_positions, (Positions{17}));
  EXPECT_TRUE(result->trailing_punct_is_command);
}

// A commit that opens with a line break closes the typed line first. After "no rash" the period is
// simply put in front of the break; after "no rash," the comma must also be taken back, so the
// commit asks for one deletion and names the character. With automatic punctuation off, neither
// happens. The last two rows add a seam comma, which is left out and not counted when the tail
// already ends in ";".
TEST(CommitPostProcessorSeam, BreakPeriodsAndSeamMarksAreCounted) {
  struct Case {
    const char32_t* tail;
    const char32_t* text;
    std::int64_t preset_delete;
    bool verbatim;
    const char32_t* seam_mark;
    const char32_t* expected;
    std::int64_t delete_count;
    const char32_t* delete_char;
    std::int64_t periods;
    CommitPostProcessor::MarkCounts seam_marks;
  };
  const std::vector<Case> cases{
      {U"no rash", U"\n\nnext", 0, false, U"", U".\n\nNext", 0, U"", 1, {}},
      {U"no rash,", U"\nnext", 0, false, U"", U".\nNext", 1, U",", 1, {}},
      // An earlier back-delete stays, and the character is not stored.
      {U"no rash,", U"\nnext", 2, false, U"", U".\nNext", 2, U"", 1, {}},
      {U"no rash,", U"\nnext", 0, true, U"", U"\nnext", 0, U"", 0, {}},
      {U"chills", U" or night sweats", 0, false, U",", U", or night sweats", 0, U"", 0, {{",", 1}}},
      {U"chills;", U" or night sweats", 0, false, U",", U" or night sweats", 0, U"", 0, {}},
  };
  for (const Case& c : cases) {
    Typed typed(c.tail);
    typed.pp.no_auto_punctuation = c.verbatim;
    InjectCommit commit = commit_of(c.text);
    // Stands for a deletion that was requested before `process` ran, so the row with 2 can show
    // that the period stage neither adds to it nor replaces it.
    commit.delete_preceding_count = c.preset_delete;
    commit.seam_leading_mark = c.seam_mark;
    ASSERT_TRUE(typed.pp.process(commit)) << base::u32_to_utf8(c.text);
    const std::string where = base::u32_to_utf8(c.tail) + " | " + base::u32_to_utf8(c.text);
    EXPECT_EQ(commit.final_text, c.expected) << where;
    EXPECT_EQ(commit.delete_preceding_count, c.delete_count) << where;
    EXPECT_EQ(commit.delete_preceding_char, c.delete_char) << where;
    EXPECT_EQ(typed.pp.pause_period_restored, c.periods) << where;
    // The counts are held behind a pointer, so it is dereferenced to compare the contents with the
    // expected map.
    EXPECT_EQ(*typed.pp.seam_mark_prepended, c.seam_marks) << where;
  }
}

// Matching letters alone prove nothing: "this" ends in "is", yet "is stable" must keep its first
// word. Only when "sion" was recorded as the addition that finished "hypertension" is the same
// "sion" cut from the start of the next commit. Without the record it is typed as it came.
TEST(CommitPostProcessorSeam, ADoubleCompletionNeedsTheHopsRecordedAddition) {
  struct Case {
    const char32_t* tail;
    const char32_t* completion;
    const char32_t* text;
    const char32_t* expected;
  };
  const std::vector<Case> cases{
      {U"history of hypertension", U"sion", U"sion and diabetes", U" and diabetes"},
      {U"history of hypertension", U"", U"sion and diabetes", U" sion and diabetes"},
      {U"this", U"", U"is stable", U" is stable"},
      {U"his", U"", U"is here", U" is here"},
      {U"within", U"", U"in the week", U" in the week"},
  };
  for (const Case& c : cases) {
    Typed typed(c.tail, false, false, c.completion);
    InjectCommit commit = commit_of(c.text);
    ASSERT_TRUE(typed.pp.process(commit));
    EXPECT_EQ(commit.final_text, c.expected) << base::u32_to_utf8(c.text);
    EXPECT_EQ(commit.prefix_action, PrefixAction::KEEP_SPACE) << base::u32_to_utf8(c.text);
  }
  // Only the commit right after the completion is stripped against it.
  Typed typed(U"history of hypertension", false, false, U"sion");
  // `record_emitted` without a completion argument replaces the stored "sion" with an empty one,
  // so the addition lives for one recorded commit. `reset` then has to leave it empty as well.
  InjectCommit first = commit_of(U"and");
  const std::optional<PostProcessResult> result = typed.pp.process(first);
  ASSERT_TRUE(result);
  typed.pp.record_emitted(*result);
  EXPECT_EQ(typed.pp.last_word_completion(), U"");
  typed.pp.reset();
  EXPECT_EQ(typed.pp.last_word_completion(), U"");

  // A tail read back unchanged keeps the addition; a field edited by hand
  // to end in the same letters does not.
  Typed synced(U"history of hypertension", false, false, U"sion");
  synced.pp.set_injected_tail(U"history of hypertension");
  EXPECT_EQ(synced.pp.last_word_completion(), U"sion");
  synced.pp.set_injected_tail(U"history of hypertension and the mission");
  EXPECT_EQ(synced.pp.last_word_completion(), U"");
  // With the record gone, the fragment is treated as ordinary text and gets a blank in front,
  // although the edited tail still ends in "sion".
  InjectCommit after_edit = commit_of(U"sion and diabetes");
  ASSERT_TRUE(synced.pp.process(after_edit));
  EXPECT_EQ(after_edit.final_text, U" sion and diabetes");
}

// The requested prefix is only a wish; the typed tail can overrule it in both directions. "36."
// followed by "8 degrees" is joined so that the screen reads 36.8, and " 80" loses its own blank
// after "120 / ". A join after "left arm." is refused. A line break ends the number: "2." after
// "36.\n" is not read as decimals, and it needs no blank either.
TEST(CommitPostProcessorSeam, JoinsAreDecidedAgainstTheTypedText) {
  struct Case {
    const char32_t* tail;
    const char32_t* text;
    PrefixAction requested;
    const char32_t* expected;
    PrefixAction prefix;
  };
  constexpr auto keep = PrefixAction::KEEP_SPACE;
  constexpr auto join = PrefixAction::JOIN_PREVIOUS;
  const std::vector<Case> cases{
      {U"left arm.", U"Next", join, U" Next", keep},
      {U"blood pres", U"sure", join, U"sure", join},
      {U"temperature 36.", U"8 degrees", keep, U"8 degrees", join},
      {U"BP 120/", U"80", keep, U"80", join},
      {U"BP 120 / ", U" 80", keep, U"80", join},
      {U"at 10:", U"30", keep, U"30", join},
      {U"Plan: 36.\n", U"2. Volume:", keep, U"2. Volume:", keep},
      // A deferred join request wins over the check that refused the join.
      {U"Temp 36.8", U"degrees Celsius", join, U"\u00b0C", join},
  };
  for (const Case& c : cases) {
    Typed typed(c.tail);
    InjectCommit commit = commit_of(c.text);
    commit.prefix_action = c.requested;
    base::log::Capture capture;
    ASSERT_TRUE(typed.pp.process(commit)) << base::u32_to_utf8(c.text);
    const std::string where = base::u32_to_utf8(c.tail) + " | " + base::u32_to_utf8(c.text);
    EXPECT_EQ(commit.final_text, c.expected) << where;
    EXPECT_EQ(commit.prefix_action, c.prefix) << where;
    // Holds for the row where a requested join was refused; the other rows are not checked for the
    // line.
    if (c.requested == join && c.prefix == keep) {
      EXPECT_TRUE(any_line_contains(capture.messages(), "Overriding join_previous \u2192 keep_space for k_stage"));
    }
  }
}

// `delete_count` covers the characters to take back from the screen. For "as needed,  " that is 3:
// the comma and both blanks behind it, since removing the comma means removing what follows it.
// Where a wrong stop goes, the casing follows: "Want this." loses its period and "And" becomes
// "and". After "word:" it is the commit's own comma that gives way, so nothing is deleted.
TEST(CommitPostProcessorSeam, BracketsConflictsAndBackDeletesAtTheSeam) {
  struct Case {
    const char32_t* tail;
    const char32_t* text;
    PrefixAction requested;
    const char32_t* expected;
    PrefixAction prefix;
    std::int64_t delete_count;
  };
  constexpr auto keep = PrefixAction::KEEP_SPACE;
  constexpr auto flush = PrefixAction::DELETE_SPACE;
  const std::vector<Case> cases{
      {U"ablation (", U"(2 years ago)", keep, U"2 years ago)", keep, 0},
      {U"edema,", U"(left greater", keep, U" (left greater", flush, 1},
      {U"edema", U" (left greater", flush, U"(left greater", flush, 0},
      {U"word:", U", next", keep, U" Next", keep, 0},
      {U"every 6 hours.", U"QID", keep, U" QID", flush, 1},
      {U"as needed,  ", U" PRN", keep, U" PRN", flush, 3},
      {U"Want this.", U"And that", keep, U" and that", flush, 1},
      {U"see above.", U")", keep, U")", flush, 1},
      // A mark opening the commit after a closing quote already typed is
      // typed where it was spoken: the typed quote is never taken back.
      {U"She said \"I feel fine\"", U".", keep, U".", keep, 0},
      {U"He said \"yes\"", U", then left", keep, U", then left", keep, 0},
      {U"He said \"yes\"", U",", keep, U",", keep, 0},
      {U"She asked \"why\"", U"?", keep, U"?", keep, 0},
      {U"He said \"", U".", keep, U".", keep, 0},
      {U"the \"quoted\" word \"", U".", keep, U".", keep, 0},
  };
  for (const Case& c : cases) {
    Typed typed(c.tail);
    InjectCommit commit = commit_of(c.text);
    // The third row depends on this: its text opens with a blank, and the requested `DELETE_SPACE`
    // removes that blank without deleting anything typed.
    commit.prefix_action = c.requested;
    ASSERT_TRUE(typed.pp.process(commit)) << base::u32_to_utf8(c.text);
    const std::string where = base::u32_to_utf8(c.tail) + " | " + base::u32_to_utf8(c.text);
    EXPECT_EQ(commit.final_text, c.expected) << where;
    EXPECT_EQ(commit.prefix_action, c.prefix) << where;
    EXPECT_EQ(commit.delete_preceding_count, c.delete_count) << where;
  }
}

// The tail already ends in two breaks, so the commit's leading break is dropped and the text
// becomes one character shorter. The voiced period after "PSA" moves from 11 to 10; with the old
// position the blank after it would count as voiced and the period would not.
TEST(CommitPostProcessorSeam, FoldedBreaksAtTheSeamMoveTheVoicedPositions) {
  Typed typed(U"No acute distress.\n\n", true, true);
  InjectCommit commit = commit_of(U"\nRepeat PSA. In 3 months", {11});
  const std::optional<PostProcessResult> result = typed.pp.process(commit);
  ASSERT_TRUE(result);
  EXPECT_EQ(commit.final_text, U"Repeat PSA. In 3 months");
  EXPECT_EQ(result->final_formatted.command_positions, (Positions{10}));
  EXPECT_EQ(result->injected_tail, U"No acute distress.\n\nRepeat PSA. In 3 months");

  // The list marker is attached after the commit's leading breaks, or else
  // after its first break: a commit with a later break keeps its own.
  struct Case {
    const char32_t* text;
    const char32_t* expected;
  };
  for (const Case& c : std::vector<Case>{{U"\nRepeat PSA.", U"Repeat PSA."},
                                         {U"\nRepeat PSA.\nNext", U"\nRepeat PSA.\nNext"}}) {
    Typed listed(U"No acute distress.\n\n");
    InjectCommit item = commit_of(c.text);
    item.list_prefix = U"1. ";
    ASSERT_TRUE(listed.pp.process(item));
    EXPECT_EQ(item.final_text, c.expected) << base::u32_to_utf8(c.text);
  }
}

// In "high,. Next" the comma is at 4 and the voiced stop at 5. The comma gives way, the stop
// slides to 4, and its position has to move with it.
TEST(CommitPostProcessorSeam, AVoicedStopKeepsItsPositionThroughTheClauseCollapse) {
  CommitPostProcessor pp{unchanged_format};
  InjectCommit commit = commit_of(U"high,. Next", {5});
  const std::optional<PostProcessResult> result = pp.process(commit);
  ASSERT_TRUE(result);
  EXPECT_EQ(commit.final_text, U"High. Next");
  EXPECT_EQ(result->final_formatted.command_positions, (Positions{4}));
}

// Two shifts follow each other. Dropping ", " after the bracket moves the stop from 10 to 8, and
// dropping the comma before it moves it to 7. If the collapse still used 10, it would be looking
// at the "a" of "ago" and would take the stop for unvoiced.
TEST(CommitPostProcessorSeam, TheClauseCollapseSeesPositionsOnItsOwnText) {
  // The marks after the open bracket go first, shifting the voiced stop.
  Typed typed(U"see (");
  InjectCommit commit = commit_of(U", 2 years,. ago", {10});
  const std::optional<PostProcessResult> result = typed.pp.process(commit);
  ASSERT_TRUE(result);
  EXPECT_EQ(commit.final_text, U"2 years. ago");
  EXPECT_EQ(result->final_formatted.command_positions, (Positions{7}));
}

// An empty `decisions` map means that the same-line choice was not made at all: the tail already
// ended a sentence or line, or one of the three flags turned it off. Casing can still change then,
// as "volume" does after "stable.". A new sentence is made by putting ". " at the start of the
// commit, so nothing on screen is deleted.
TEST(CommitPostProcessorSeam, SameLineOutcomesAndCasingAreCounted) {
  struct Case {
    const char32_t* tail;
    const char32_t* text;
    bool verbatim;
    bool hop_owns_casing;
    bool ambiguous;
    const char32_t* expected;
    std::map<std::string, std::int64_t> decisions;
  };
  const std::vector<Case> cases{
      {U"no rash", U" And more words", false, false, false, U" and more words", {{"continue_lowercased", 1}}},
      {U"no rash", U" We will see", false, false, false, U". We will see", {{"fallback_new_sentence", 1}}},
      {U"seen with", U" We will see", false, false, false, U" We will see", {{"left_as_is", 1}}},
      {U"seen with", U" Advil", false, false, false, U" Advil", {{"left_as_is", 1}}},
      {U"no rash.", U" We will see", false, false, false, U" We will see", {}},
      {U"no rash\n", U"and more", false, false, false, U"And more", {}},
      {U"no rash", U" And more", true, false, false, U" And more", {}},
      {U"no rash", U" And more", false, true, false, U" And more", {}},
      {U"no rash", U" And more", false, false, true, U" And more", {}},
      {U"stable.", U"volume low", false, false, false, U" Volume low", {}},
      {U"stable.", U"volume low", false, true, false, U" volume low", {}},
      {U"stable.", U"50 Mg daily", false, false, false, U" 50 mg daily", {}},
  };
  for (const Case& c : cases) {
    Typed typed(c.tail);
    typed.pp.no_auto_punctuation = c.verbatim;
    InjectCommit commit = commit_of(c.text);
    commit.casing_owned_by_model = c.hop_owns_casing;
    commit.at_ambiguous_boundary = c.ambiguous;
    ASSERT_TRUE(typed.pp.process(commit)) << base::u32_to_utf8(c.text);
    const std::string where = base::u32_to_utf8(c.tail) + " | " + base::u32_to_utf8(c.text);
    EXPECT_EQ(commit.final_text, c.expected) << where;
    EXPECT_EQ(typed.pp.boundary_decisions, c.decisions) << where;
  }
  // Counting also works from outside `process`: repeated calls with one key add up under it, and
  // the other keys do not appear.
  CommitPostProcessor pp{unchanged_format};
  pp.count_boundary("left_as_is");
  pp.count_boundary("left_as_is");
  EXPECT_EQ(pp.boundary_decisions, (std::map<std::string, std::int64_t>{{"left_as_is", 2}}));
}

// The input is built to set off several repairs in one commit: a repeated start, a comma before a
// break, and a dash at a turn end. The four rare words are spread so that a leak from either side
// shows: "Zebrafish" is only in the tail, "Wombat" and "Narwhal" only in the commit, and "Quokka"
// in both.
TEST(CommitPostProcessorSeam, NoRepairLineCarriesDictatedText) {
  Typed typed(U"Zebrafish saw the Quokka today.");
  InjectCommit commit = commit_of(U"the Quokka today. Wombat stable,\n\nand Narwhal\u2014");
  commit.at_turn_end = true;
  // The level is lowered because the repair traces are debug lines; at `info` they would be
  // missing and the check would pass without having seen them.
  base::log::set_threshold(base::log::Level::debug);
  base::log::Capture capture;
  typed.pp.process(commit);
  base::log::set_threshold(base::log::Level::info);
  for (const std::string& line : capture.messages()) {
    for (const char* word : {"Zebrafish", "Quokka", "Wombat", "Narwhal"}) {
      EXPECT_EQ(line.find(word), std::string::npos) << line;
    }
  }
}

}  // namespace
}  // namespace corvane
