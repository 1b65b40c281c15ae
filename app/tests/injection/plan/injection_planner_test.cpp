// Planning one commit: the cut at the engine's spoken marks and the
// positions dropped, the segments of a piece (line breaks, a mark taking
// the place of punctuation before it, a comma before a closing bracket,
// text after an action), words the engine ruled to stay words, the pass
// limit of a piece, the one-shot skip of a leading space across a replan,
// and a long commit.
#include "app/injection/plan/injection_planner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "app/core/logging/logging_service.h"
#include "app/dictation/transcript_edit_log.h"
#include "app/injection/transcript/transcript_processor.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/injection/fakes/scripted_voice_command_port.h"
#include "app/tests/injection/fakes/task_runs.h"
#include "base/utf.h"

namespace app {
namespace {

using test::RecordedLogging;
using A = VoiceCommandAction;
using R = VoiceCommandResultType;

TextContext fieldBefore(Text before) {
  // Read before the text is moved into the context, since its size can't be relied on afterwards.
  // The caret equals the length, as if the field began with this text.
  const auto caret = static_cast<std::int64_t>(before.size());
  return TextContext({.textBeforeCursor = std::move(before), .caretPosition = caret, .readSucceeded = true});
}

// One line per segment: "text|Hello", "deferred|x", "mark|comma|,", "action|capsOn".
std::vector<std::string> describe(const InjectionPlan& plan) {
  // A segment holds one kind, so at most one of the four tests adds a line for it. A kind without
  // a test here would vanish from the result, so a new kind needs its own line.
  std::vector<std::string> out;
  for (const InjectionSegment& segment : plan->segments) {
    if (auto* t = std::get_if<TextSegment>(&segment)) out.push_back("text|" + toUtf8((*t)->text));
    if (auto* d = std::get_if<DeferredTextSegment>(&segment)) out.push_back("deferred|" + toUtf8((*d)->text));
    if (auto* p = std::get_if<PunctuationSegment>(&segment)) {
      out.push_back("mark|" + toUtf8((*p)->trigger) + "|" + toUtf8((*p)->replacement));
    }
    if (auto* a = std::get_if<ActionSegment>(&segment)) out.push_back("action|" + std::string(memberName((*a)->action)));
  }
  return out;
}

// Member order matters: the processor takes the log's service and the planner is handed the
// members above it, so the planner is built last and destroyed first. Tests make a new one per
// case, because the skip flag, the tracked text and the edit log would otherwise carry over.
struct Planning {
  RecordedLogging log;
  TranscriptProcessor processor{log.service};
  test::ScriptedVoiceCommandPort voice;
  NoPlanMacros macros;
  TranscriptEditLog editLog;
  InjectionPlanner planner{{.transcript = processor, .voice = voice, .macros = macros, .editLog = editLog,
                            .logging = log.service}};

  // Reads the spacing anew on each call. A test that plans twice from the same spacing has to call
  // createPlan itself and pass the value it kept.
  InjectionPlan plan(Text text, std::vector<std::int64_t> positions = {}, Text before = {}) {
    return test::runNow(planner.createPlan(std::move(text), fieldBefore(std::move(before)), std::move(positions), {},
                                           planner.readCommitSpacing()));
  }
  // Counts warnings logged under this one source name; a warning from another source does not show
  // up here.
  std::vector<std::string> warnings() const { return log.messages("TextInjectionOrchestrator", LogLevel::warning); }
};

VoiceCommandDetection mark(Text trigger, Text replacement, Text before, Text after) {
  return VoiceCommandDetection({.type = R::replacement,
                                .trigger = std::move(trigger),
                                .replacementText = std::move(replacement),
                                .textBefore = std::move(before),
                                .textAfter = std::move(after)});
}

// The trigger is a fixed word that need not occur in the commit. The expected segments follow from
// the texts given as before and after, not from a search for the trigger.
VoiceCommandDetection action(A a, Text before, Text after) {
  return VoiceCommandDetection(
      {.type = R::action, .trigger = U"cmd", .action = a, .textBefore = std::move(before), .textAfter = std::move(after)});
}

// Positions index into the commit text. Detections are keyed by the exact piece the planner asks
// about, after the cut at the marks: "colon, then" is cut at 5, so its key is "colon" and not the
// whole commit.
struct PlanCase {
  const char* name;
  Text text;
  std::vector<std::int64_t> positions;
  std::vector<std::pair<Text, VoiceCommandDetection>> detections;
  std::vector<std::string> segments;
};

// The field before the cursor is empty in these cases, which is why the first text segment starts
// with a capital. In "Hello, world." index 5 is the comma, giving "Hello", the mark and " world.".
// In "Done., next" the period at 4 gives way to the mark at 5. A carriage return with its line
// feed counts as one break, so "\r\n\n\n" is three: a paragraph and a line.
TEST(InjectionPlannerTest, SegmentsOfACommit) {
  const std::vector<PlanCase> cases{
      {"a spoken comma cuts the text", U"Hello, world.", {5}, {},
       {"text|Hello", "mark|comma|,", "text| world."}},
      {"a mark at the start makes no empty piece", U",then more", {0}, {}, {"mark|comma|,", "text| then more"}},
      {"a mark replaces the period before it", U"Done., next", {5}, {}, {"text|Done", "mark|comma|,", "text| next"}},
      {"two line breaks are a paragraph", U"Hello\n\nWorld", {}, {},
       {"text|Hello", "mark|new paragraph|\n\n", "text|World"}},
      {"three line breaks are a paragraph and a line, spaces after dropped", U"Hello\r\n\n\n  World", {}, {},
       {"text|Hello", "mark|new paragraph|\n\n", "mark|new line|\n", "text|World"}},
      {"a comma before a closing bracket goes", U"see sig more", {},
       {{U"see sig more", VoiceCommandDetection({.type = R::replacement, .trigger = U"sig",
                                                 .replacementText = U"(note,", .textBefore = U"see",
                                                 .textAfter = U") more"})}},
       {"text|See", "text| (note", "text|) more"}},
      {"text after a deletion waits for the field", U"hello scratch world", {},
       {{U"hello scratch world", action(A::deleteLastWord, U"hello", U"world")}},
       {"text|Hello", "action|deleteLastWord", "deferred|world"}},
      {"text after caps on is prepared and upper-cased", U"hello caps world", {},
       {{U"hello caps world", action(A::capsOn, U"hello", U" world")}},
       {"text|Hello", "action|capsOn", "text| WORLD"}},
      {"a spoken period the engine kept as a word stays a word", U"the period was", {4},
       {{U"the period was", mark(U"period", U".", U"the", U" was")}}, {"text|The period was"}},
      {"a spoken colon kept as a word makes no mark of its own", U"colon, then", {0, 5},
       {{U"colon", mark(U"colon", U":", U"", U"")}}, {"text|Colon", "mark|comma|,", "text| then"}},
      {"an action without its action is skipped", U"a b", {},
       {{U"a b", VoiceCommandDetection({.type = R::action, .trigger = U"x", .textBefore = U"a", .textAfter = U" b"})}},
       {"text|A", "text| b"}},
  };
  for (const PlanCase& c : cases) {
    Planning p;
    // Scripted per case; a piece without an entry is expected to come through as plain text.
    for (const auto& [text, detection] : c.detections) p.voice.detections.emplace(text, detection);
    const InjectionPlan plan = p.plan(c.text, c.positions);
    EXPECT_EQ(describe(plan), c.segments) << c.name;
    // Matters for the words kept as words: position 4 of "the period was" is the "p" of "period",
    // and a position at the start of a spoken mark's name must not be reported as misplaced.
    EXPECT_TRUE(p.warnings().empty()) << c.name;
    EXPECT_FALSE(plan->isMacro) << c.name;
  }
}

TEST(InjectionPlannerTest, InlineReplacementIsRecorded) {
  Planning p;
  // The trigger is the whole piece, with nothing before or after it. Such a replacement becomes a
  // text segment rather than a mark, and the pair of original and replacement is kept in the plan
  // beside it.
  p.voice.detections.emplace(U"sig", VoiceCommandDetection({.type = R::replacement, .trigger = U"sig",
                                                            .replacementText = U"Dr. Jones"}));
  const InjectionPlan plan = p.plan(U"sig");
  EXPECT_EQ(describe(plan), std::vector<std::string>{"text|Dr. Jones"});
  ASSERT_EQ(plan->replacements.size(), 1u);
  EXPECT_EQ(plan->replacements[0]->original, U"sig");
  EXPECT_EQ(plan->replacements[0]->replacement, U"Dr. Jones");
}

TEST(InjectionPlannerTest, RefusalsAndMacroWarnings) {
  {
    Planning p;
    // This error refuses the whole commit: the plan carries the error and no segments, even though
    // the piece had text.
    p.voice.detections.emplace(U"a b", VoiceCommandDetection({.error = VoiceCommandError::macroNeedsTextField}));
    const InjectionPlan plan = p.plan(U"a b");
    EXPECT_EQ(plan->error, VoiceCommandError::macroNeedsTextField);
    EXPECT_TRUE(plan->segments.empty());
  }
  {
    Planning p;
    // This one does not stop planning. The text after the macro is still planned, with its
    // capital, and the failure travels as a warning in the plan while its error stays unset.
    p.voice.detections.emplace(U"m rest", VoiceCommandDetection({.error = VoiceCommandError::macroInsertFailed,
                                                                 .textAfter = U"rest"}));
    const InjectionPlan plan = p.plan(U"m rest");
    EXPECT_FALSE(plan->error);
    EXPECT_EQ(describe(plan), std::vector<std::string>{"text|Rest"});
    ASSERT_EQ(plan->warnings.size(), 1u);
    EXPECT_EQ(plan->warnings[0], U"Couldn't insert that macro here. Try another text field.");
  }
}

// Only a look-back that detection did delete is reported as deleted: words
// it could not delete still stand in the field, and the transcript's
// tracked text keeps them.
TEST(InjectionPlannerTest, MacroPlanEndsPlanningAndRecordsItsLookBack) {
  // The detected piece is the same in each case; what varies is the text after the macro and
  // whether the look-back was deleted.
  struct Case {
    const char* name;
    Text after;
    bool deleted;
    std::vector<std::string> segments;
  };
  const std::vector<Case> cases{
      {"text after the macro waits for the field", U" then rest", true, {"deferred| then rest"}},
      {"punctuation after the macro is dropped", U" .", true, {}},
      {"a look-back left in the field", U" then rest", false, {"deferred| then rest"}},
  };
  for (const Case& c : cases) {
    Planning p;
    // Seeds the tracked text with what the field is said to hold. The look-back covers its last
    // three characters, "new", so a deletion leaves "Start " with the space still there.
    p.processor.trackExternalInjection(U"Start new");
    p.voice.detections.emplace(U"to my macro", VoiceCommandDetection({.type = R::macro,
                                                                      .trigger = U"my macro",
                                                                      .textAfter = c.after,
                                                                      .lookbackDeleteCount = 3,
                                                                      .lookbackText = U"new",
                                                                      .crossChunk = true,
                                                                      .lookbackDeleted = c.deleted}));
    const InjectionPlan plan = p.plan(U"to my macro", {}, U"Start new");
    EXPECT_TRUE(plan->isMacro) << c.name;
    EXPECT_EQ(plan->macroName, U"my macro") << c.name;
    EXPECT_EQ(describe(plan), c.segments) << c.name;
    // The edit log and the tracked text have to agree: either both show "new" as gone, or the log
    // is empty and the text is whole.
    EXPECT_EQ(p.editLog.takeDeletions(),
              c.deleted ? std::vector<std::string>{"new"} : std::vector<std::string>{})
        << c.name;
    EXPECT_EQ(p.processor.trackedTextBefore(), c.deleted ? U"Start " : U"Start new") << c.name;
  }
}

struct PositionCase {
  const char* name;
  Text text;
  std::vector<std::int64_t> positions;
  std::vector<std::string> warnings;
  std::vector<std::string> segments;
};

// Duplicates go first and the rest are sorted, so {5, 5, 40} is reported as 1 of 2. In "Ab 1-, x"
// the comma is at 5 and survives; -2, 0, 3, 4 and 6 are dropped, each with its reason. The emoji
// counts as one position, which puts the comma of the last case at 4, where UTF-8 bytes would put
// it at 7.
TEST(InjectionPlannerTest, PositionsNotOnAMarkAreDropped) {
  const std::vector<PositionCase> cases{
      {"a duplicate and one past the text", U"Hello, you", {5, 5, 40},
       {"Discarded 1 of 2 engine command_positions not on a mark in the commit text [40:out_of_range] \u2014 "
        "provenance misaligned with the injected text"},
       {"text|Hello", "mark|comma|,", "text| you"}},
      {"every kind, in ascending order", U"Ab 1-, x", {5, 6, 4, 3, 0, -2},
       {"Discarded 5 of 6 engine command_positions not on a mark in the commit text [-2:out_of_range, 0:letter, "
        "3:digit, 4:other, 6:whitespace] \u2014 provenance misaligned with the injected text"},
       {"text|Ab 1-", "mark|comma|,", "text| x"}},
      {"positions count code points", U"\U0001F600 ok, \u00e9", {4}, {},
       {"text|\U0001F600 ok", "mark|comma|,", "text| \u00e9"}},
  };
  for (const PositionCase& c : cases) {
    Planning p;
    // Planning has to run before the warnings are read, since it is what writes them.
    EXPECT_EQ(describe(p.plan(c.text, c.positions)), c.segments) << c.name;
    EXPECT_EQ(p.warnings(), c.warnings) << c.name;
  }
}

TEST(InjectionPlannerTest, TextLeftAfterThePassLimitIsStillWritten) {
  // Twelve commands in one piece: "w0 comma w1 comma ... w11".
  Planning p;
  std::vector<Text> rests(12);
  rests[11] = U"w11";
  // Filled from the back because each text contains the one after it. The textAfter of one
  // detection is then exactly the key of the next, so each pass leads to another.
  for (int i = 10; i >= 0; --i) rests[i] = U"w" + base::utf8_to_u32(std::to_string(i)) + U" comma " + rests[i + 1];
  for (int i = 0; i < 11; ++i) {
    p.voice.detections.emplace(rests[i], mark(U"comma", U",", U"w" + base::utf8_to_u32(std::to_string(i)), rests[i + 1]));
  }
  const InjectionPlan plan = p.plan(rests[0]);
  const std::vector<std::string> segments = describe(plan);
  ASSERT_FALSE(segments.empty());
  // Ten passes use up "w0 comma" to "w9 comma", which gives the ten marks counted below. "w10
  // comma w11" is left, 13 characters, and its comma stays a word although the port has a
  // detection for it. The space in front is added by planning and is not part of the 13.
  EXPECT_EQ(segments.back(), "text| w10 comma w11");
  EXPECT_EQ(std::count(segments.begin(), segments.end(), "mark|comma|,"), 10);
  ASSERT_EQ(p.warnings().size(), 1u);
  EXPECT_EQ(p.warnings()[0], "Voice command passes exhausted after 10 passes; writing the remaining 13 chars as text");
}

TEST(InjectionPlannerTest, ReplanStartsFromTheSkipFlagTheCommitFound) {
  // A commit that joins the previous one: the first plan consumes the
  // one-shot flag, the replan must still see it.
  Planning p;
  p.processor.skipLeadingSpaceOnNextChunk();
  // A copy taken before planning. Both plans and the restore work from it, so clearing the
  // processor's flag does not change what they see.
  const CommitSpacing spacing = p.planner.readCommitSpacing();
  ASSERT_TRUE(spacing.skipLeadingSpace);
  // Passes the saved spacing in; the fixture's plan() would read it again and, on the second run,
  // find the flag already cleared.
  const auto planOnce = [&] {
    return describe(test::runNow(p.planner.createPlan(U"world", fieldBefore(U"Hello"), {}, {}, spacing)));
  };
  const std::vector<std::string> first = planOnce();
  EXPECT_EQ(first, std::vector<std::string>{"text|world"});
  EXPECT_FALSE(p.processor.skipsLeadingSpaceOnNextChunk());
  // The flag in the processor is gone by now, so "world" without a space can come only from the
  // saved spacing. If the planner looked at the processor here, the replan would give " world".
  EXPECT_EQ(planOnce(), first);
  // Puts the flag back for whoever plans this commit next; planning alone leaves it cleared.
  p.planner.restoreCommitSpacing(spacing);
  EXPECT_TRUE(p.processor.skipsLeadingSpaceOnNextChunk());

  // Without the flag the same commit gets its space, and restoring leaves
  // no flag behind even when planning set one.
  Planning q;
  // joinNext makes the text after the mark start without a space: "more", not " more". The flag is
  // unset before this plan, so restoring must also be able to clear it, not just set it.
  q.voice.detections.emplace(U"world dash more", VoiceCommandDetection({.type = R::replacement, .trigger = U"comma",
                                                                        .replacementText = U",",
                                                                        .textBefore = U"world",
                                                                        .textAfter = U"more", .joinNext = true}));
  const CommitSpacing none = q.planner.readCommitSpacing();
  EXPECT_EQ(describe(test::runNow(q.planner.createPlan(U"world dash more", fieldBefore(U"Hello"), {}, {}, none))),
            (std::vector<std::string>{"text| world", "mark|comma|,", "text|more"}));
  q.planner.restoreCommitSpacing(none);
  EXPECT_FALSE(q.processor.skipsLeadingSpaceOnNextChunk());
}

TEST(InjectionPlannerTest, LongCommitKeepsEveryCharacter) {
  // 100,000 characters: a spoken comma every 100, or a spoken "period" the
  // engine kept as a word every 100.
  struct Case {
    // positionInUnit is the index inside one unit of the comma, or of the first letter of
    // "period".
    const char* name;
    Text unit;
    std::int64_t positionInUnit;
  };
  const std::vector<Case> cases{
      {"marks", U"word word word word word word word word word word word word word word word word word word word w, ",
       96},
      {"words kept", U"word word word word word word word word word word word word word word word word word word period ",
       90},
  };
  for (const Case& c : cases) {
    Text text;
    std::vector<std::int64_t> positions;
    while (text.size() < 100000) {
      // The size is taken before the unit is appended, so it is the unit's start in the whole
      // text. The first position is 96 or 90, and each later one lies one unit length further on.
      positions.push_back(static_cast<std::int64_t>(text.size()) + c.positionInUnit);
      text += c.unit;
    }
    Planning p;
    const InjectionPlan plan = p.plan(text, positions, U"Start. ");
    Text written;
    for (const InjectionSegment& segment : plan->segments) {
      // Joins text and marks in plan order and leaves out other kinds, so a piece planned as
      // deferred text would show up as missing characters.
      if (auto* t = std::get_if<TextSegment>(&segment)) written += (*t)->text;
      if (auto* m = std::get_if<PunctuationSegment>(&segment)) written += (*m)->replacement;
    }
    Text expected = text;
    // The field ends in "Start. ", so a new sentence begins: the first letter is raised and no
    // space is added. Nothing else may differ from the commit.
    expected[0] = U'W';
    EXPECT_EQ(written.size(), expected.size()) << c.name;
    // Compared inside EXPECT_TRUE, so a failure does not print two texts of 100,000 characters;
    // the size check above gives a first hint.
    EXPECT_TRUE(written == expected) << c.name;
    EXPECT_TRUE(p.warnings().empty()) << c.name;
  }
}

// The window limits the text but never the caret: "abcdef" with a window of 3 gives "def" with the
// caret still at 6. When the window would hold nothing but white space it grows backwards to the
// first visible character, so "ab.   " with 2 gives the period and three spaces, and a reader can
// still see that a sentence ended. A window wider than the text returns all of it.
TEST(InjectionPlannerTest, WindowedContextKeepsTheEndAndTheCaret) {
  struct Case {
    const char* name;
    Text tail;
    std::size_t window;
    Text before;
  };
  const std::vector<Case> cases{
      {"longer than the window", U"abcdef", 3, U"def"},
      {"widened past white space to a visible character", U"ab.   ", 2, U".   "},
      {"shorter than the window", U"ab", 10, U"ab"},
  };
  for (const Case& c : cases) {
    VirtualContext context(fieldBefore(c.tail));
    const TextContext windowed = context.textContext(c.window);
    EXPECT_EQ(windowed->textBeforeCursor, c.before) << c.name;
    EXPECT_EQ(windowed->caretPosition, static_cast<std::int64_t>(c.tail.size())) << c.name;
  }
}

}  // namespace
}  // namespace app
