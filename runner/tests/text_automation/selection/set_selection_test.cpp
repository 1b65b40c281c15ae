/*
 * Runs setSelection from its raw argument to its answer against a fake environment that can
 * misplace selections, and checks which fallback is reached and that a selection read back
 * elsewhere is not reported as made. A test scripts the field's 'landing', which maps a requested
 * range to where the host really puts it, or the browser module's answers, before it calls the
 * helper. Afterwards it reads the recorded selects, calls, restore labels and log. Those records
 * pile up, so each case gets a new environment.
 */
#include <gtest/gtest.h>

#include "runner/tests/text_automation/selection/fake_selection_environment.h"
#include "runner/text_automation/selection/selection_calls.h"

namespace runner::text_automation {
namespace {

using testing::FakeSelectionEnvironment;
using uiruntime::ChannelMap;
using uiruntime::ChannelValue;
using uiruntime::MethodResult;

// Decoding gives either a refusal or a request. A refusal is returned before the environment is
// passed on, which is what keeps its call list empty for bad arguments.
MethodResult run(FakeSelectionEnvironment& env, const ChannelValue& argument) {
  auto decoded = DecodeSetSelection(argument);
  if (auto* refused = std::get_if<MethodResult>(&decoded)) return *refused;
  return RunSetSelection(env, std::get<SetSelectionRequest>(decoded));
}

// Leaves the expectedText key out altogether instead of sending an empty string; the overload
// below adds it.
ChannelMap range(int start, int end) { return ChannelMap{{"start", start}, {"end", end}}; }
ChannelMap range(int start, int end, const char* expected) {
  return ChannelMap{{"start", start}, {"end", end}, {"expectedText", expected}};
}

// The same answer covers a missing element, a field without text and a selection that could not be
// verified, so tests that need to tell them apart look at the log or the restore labels.
MethodResult unsupported() {
  return MethodResult::error("UNSUPPORTED", "Focused element does not support selection via UI Automation");
}

TEST(SetSelectionTest, BadArgumentsAreRefusedBeforeTheFieldIsAsked) {
  struct Case {
    const char* name;
    ChannelValue argument;
    const char* message;
  };
  // The 64-bit case carries the value 3, which would fit in 32 bits: it is the type that is
  // refused, not the size.
  const Case cases[] = {
      {"no map", ChannelValue(nullptr), "Expected map argument"},
      {"no end", ChannelMap{{"start", 3}}, "Missing 'start' or 'end' argument"},
      {"64-bit start", ChannelMap{{"start", std::int64_t{3}}, {"end", 4}}, "'start' must be a 32-bit integer"},
      {"end before start", range(9, 4), "'end' must not be before 'start'"},
  };
  for (const Case& c : cases) {
    FakeSelectionEnvironment env(U"some text here");
    EXPECT_EQ(run(env, c.argument), MethodResult::error("INVALID_ARGS", c.message)) << c.name;
    EXPECT_TRUE(env.calls.empty()) << c.name;
  }
}

TEST(SetSelectionTest, NoFocusedElementOrNoTextIsUnsupported) {
  FakeSelectionEnvironment none(U"text");
  none.info.reset();
  EXPECT_EQ(run(none, range(0, 2)), unsupported());
  // The restore step runs on the refused path as well, under a label of its own.
  EXPECT_EQ(none.restored, std::vector<std::string>{"setSelection unsupported"});

  FakeSelectionEnvironment no_text(U"text");
  no_text.has_text = false;
  EXPECT_EQ(run(no_text, range(0, 2)), unsupported());
}

TEST(SetSelectionTest, RightOffsetsAnswerAfterOneSelect) {
  FakeSelectionEnvironment env(U"alpha beta gamma");
  EXPECT_EQ(run(env, range(6, 10, "beta")), MethodResult::success(true));
  // Comparing the whole list proves that a selection which reads back correctly is not made a
  // second time.
  EXPECT_EQ(env.field.selects, (std::vector<TextRange>{{6, 10}}));
  EXPECT_EQ(env.restored, std::vector<std::string>{"setSelection"});
}

TEST(SetSelectionTest, LeadingLineBreakOfTheTargetMovesItsStart) {
  // 'foo' follows a line break at 10; the host misplaces the first select.
  FakeSelectionEnvironment env(U"0123456789\nfoo bar");
  int selects = 0;
  // Only the first select is misplaced, by three characters; later ones land as asked. The counter
  // is captured by reference, so it has to outlive the run.
  env.field.landing = [&](TextRange r) { return ++selects == 1 ? TextRange{r.start + 3, r.end + 3} : r; };
  EXPECT_EQ(run(env, range(10, 14)), MethodResult::success(true));
  // The requested range 10 to 14 begins with the line break at 10. Trimming it moves the start to
  // 11 and leaves the end at 14, which is exactly 'foo'.
  EXPECT_EQ(env.field.selects.back(), (TextRange{11, 14}));
  EXPECT_TRUE(env.captured.contains("TextPattern Select succeeded (MoveEndpoint path)!"));
}

TEST(SetSelectionTest, CollapsedSnippetComesBeforeTheEndpointMoves) {
  // The first select (the fast path's) lands two characters early.
  FakeSelectionEnvironment env(U"first line of text\r\nsecond line of text");
  int selects = 0;
  // The first caret is asked for at 14 and placed at 12, so the read-back disagrees and a fallback
  // has to take over.
  env.field.landing = [&](TextRange r) { return ++selects == 1 ? TextRange{r.start - 2, r.end - 2} : r; };
  EXPECT_EQ(run(env, range(14, 14)), MethodResult::success(true));
  EXPECT_EQ(env.field.selects.back(), (TextRange{14, 14}));
  EXPECT_TRUE(env.captured.contains("setSelection collapsed snippet: FindText snippet fallback succeeded"));
  // The missing log text shows that the snippet search settled it before any endpoint was moved.
  EXPECT_FALSE(env.captured.contains("Move start"));
}

TEST(SetSelectionTest, ShortTokenSearchTriesTheNextOccurrenceOnce) {
  // 'the' at 0, 10, 20, 120 and 130; every selection at 120 lands a
  // character late.
  std::u32string document(140, U'.');
  for (int at : {0, 10, 20, 120, 130}) document.replace(at, 3, U"the");
  FakeSelectionEnvironment env(document);
  env.field.landing = [](TextRange r) { return r.start == 120 ? TextRange{121, 124} : r; };
  // Three hits lie before 120, so the wanted one is number 3 counting from 0. It lands at 121 and
  // fails, and number 4, at 130, is then selected and verified, so the final range differs from
  // the requested offsets.
  EXPECT_EQ(run(env, range(120, 123, "the")), MethodResult::success(true));
  EXPECT_TRUE(env.captured.contains("occurrence #3 (0-based)"));
  EXPECT_TRUE(env.captured.contains("Trying adjacent occurrence 4 for short token"));
  EXPECT_EQ(env.field.selects.back(), (TextRange{130, 133}));
}

TEST(SetSelectionTest, ASelectionTheHostPlacesElsewhereIsNeverReportedAsMade) {
  struct Case {
    const char* name;
    ChannelMap argument;
  };
  // Each selection lands three characters late, so no read-back agrees.
  const Case cases[] = {
      {"caret", range(20, 20)},
      {"range with expected text", range(20, 26, "gammas")},
      {"range without expected text", range(20, 26)},
  };
  for (const Case& c : cases) {
    // 'gammas' really stands at 24 to 30, so the offsets 20 to 26 are wrong as well. A text search
    // can find the word, but selecting it lands at 27 to 33 and must not be accepted either.
    FakeSelectionEnvironment env(U"alpha beta\r\ngamma alpha gammas beta gamma");
    env.field.landing = [](TextRange r) { return TextRange{r.start + 3, r.end + 3}; };
    EXPECT_EQ(run(env, c.argument), unsupported()) << c.name;
    // Checks the log as well as the answer, so that no fallback on the way claims a success that
    // is later overruled.
    EXPECT_FALSE(env.captured.contains("snippet fallback succeeded")) << c.name;
  }
}

TEST(SetSelectionTest, BrowserModuleRoute) {
  // 'ok' is left at its default, so this is a failure that still reports where the selection ended
  // up: the start moved from 4 to 5 and the end stayed at 9.
  BrowserSelection snapped;
  snapped.error = "block-boundary snap: requested=[4,9) actual=[5,9) text";
  snapped.actual_start = 5;
  snapped.actual_end = 9;
  snapped.hresult = "0x0";
  {
    FakeSelectionEnvironment env(U"text");
    env.info->browser_module = true;
    env.by_offsets = {snapped};
    MethodResult result = run(env, range(4, 9, "hello"));
    ChannelMap details{{"requestedStart", 4}, {"requestedEnd", 9}, {"actualStart", 5}, {"actualEnd", 9},
                       {"hresult", "0x0"}};
    EXPECT_EQ(result, MethodResult::error("BROWSER_SELECT_FAILED", snapped.error, details));
    // A snap to a block boundary ends the route with its details, even though an expected text was
    // given that could have been searched for.
    EXPECT_EQ(std::count(env.calls.begin(), env.calls.end(), "browserSelectByText"), 0);
  }
  {
    // Not found by offsets; found by text.
    FakeSelectionEnvironment env(U"text");
    env.info->browser_module = true;
    // An ordinary mismatch, unlike the snap above, lets the call go on to the search by text.
    BrowserSelection missed;
    missed.error = "read-back mismatch";
    BrowserSelection found;
    found.ok = true;
    env.by_offsets = {missed};
    env.by_text = {found};
    EXPECT_EQ(run(env, range(4, 9, "hello")), MethodResult::success(true));
    EXPECT_EQ(env.restored, std::vector<std::string>{"setSelection browser"});
  }
  {
    // A caret that lands two characters early in a position-verified editor
    // is nudged right twice.
    FakeSelectionEnvironment env(U"text");
    env.info->browser_module = true;
    env.info->position_mode = true;
    BrowserSelection early;
    early.error = "read-back mismatch";
    // The caret is reported at 8 for a request of 10, leaving a delta of 2, which is small enough
    // to be made up with arrow keys.
    early.actual_start = early.actual_end = 8;
    env.by_offsets = {early};
    env.caret_after_arrows = 8;
    EXPECT_EQ(run(env, range(10, 10)), MethodResult::success(true));
    EXPECT_EQ(env.arrows_right, 2);
    EXPECT_TRUE(env.captured.contains("caret_nudge: 8 -> 10 (requested=10 steps=2 landed=1)"));
  }
  {
    FakeSelectionEnvironment env(U"text");
    env.info->browser_module = true;
    // No browser answer is scripted here, so there is no specific error to pass on and the general
    // message is used.
    EXPECT_EQ(run(env, range(1, 2)).errorMessage(), "browser select failed");
  }
}

}  // namespace
}  // namespace runner::text_automation
