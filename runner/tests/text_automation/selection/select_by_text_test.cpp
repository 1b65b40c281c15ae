/*
 * Runs the select-by-text call as a whole: decoding, the choice of route, and the result's
 * strategy, detail and flags. A plain field is searched in a window of text, with a second, wider
 * pass if the first fails; a field with the browser module is handed to that module instead. The
 * fake field scripts hosts that shift, widen or refuse a selection, and the tests check which
 * fallback takes over and how the result reports it. A selection counts by what the field reads
 * back, so most cases compare requested ranges with the outcome.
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

// Sets neither a target nor an anchor; tests that need those hints fill them in afterwards.
SelectByTextRequest request(std::u32string text, int start, int window_before, int window_after) {
  SelectByTextRequest r;
  r.text = std::move(text);
  r.start = start;
  r.window_before = window_before;
  r.window_after = window_after;
  return r;
}

TEST(SelectByTextTest, ArgumentsAndTheirDefaults) {
  auto refused = [](const ChannelValue& argument) {
    auto decoded = DecodeSelectByText(argument);
    // std::get throws if the argument was accepted, so a missing refusal fails the test.
    return std::get<MethodResult>(decoded);
  };
  EXPECT_EQ(refused(nullptr), MethodResult::error("INVALID_ARGS", "Expected map argument"));
  EXPECT_EQ(refused(ChannelMap{}), MethodResult::error("INVALID_ARGS", "Missing 'text' argument"));
  EXPECT_EQ(refused(ChannelMap{{"text", 4}}), MethodResult::error("INVALID_ARGS", "'text' must be a string"));

  // Optional arguments of the wrong type fall back to defaults where a wrong 'text' is an error. A
  // 64-bit start is ignored, a 64-bit window size keeps its low 32 bits, here 300, and a numeric
  // anchor becomes an empty one.
  auto decoded = DecodeSelectByText(ChannelMap{{"text", "foo"},
                                               {"start", std::int64_t{12}},
                                               {"windowBefore", std::int64_t{(1LL << 32) + 300}},
                                               {"windowAfter", 200},
                                               {"anchorText", 5}});
  const SelectByTextRequest& r = std::get<SelectByTextRequest>(decoded);
  EXPECT_EQ(r.start, -1);  // only a 32-bit start counts
  EXPECT_EQ(r.window_before, 300);
  EXPECT_EQ(r.window_after, 200);
  EXPECT_EQ(r.target_start, -1);
  EXPECT_TRUE(r.anchor_text.empty());
}

TEST(SelectByTextTest, ResultMapKeysInOrder) {
  // An untouched result, so this also pins the defaults: a call that gives up early reports 'none'
  // and 'not_attempted' unless it sets something else.
  SelectionByTextResult result;
  EXPECT_EQ(result.toValue(), ChannelValue(ChannelMap{{"selected", false},
                                                      {"strategy", "none"},
                                                      {"windowAnchoredAttempted", false},
                                                      {"windowWidened", false},
                                                      {"offsetFallbackUsed", false},
                                                      {"exactTextVerified", false},
                                                      {"markerAdjusted", false},
                                                      {"usedWin32Fallback", false},
                                                      {"risky", false},
                                                      {"detail", "not_attempted"}}));
}

TEST(SelectByTextTest, WithoutWindowSizesNothingIsSearched) {
  FakeSelectionEnvironment env(U"some text with foo");
  // One missing side is enough to stop, even with 100 characters after the caret and the text
  // present at 15. The target is restored all the same.
  SelectionByTextResult result = RunSelectByText(env, request(U"foo", 15, 0, 100));
  EXPECT_FALSE(result.selected);
  EXPECT_EQ(result.detail, "missing_window_params");
  EXPECT_FALSE(result.window_anchored_attempted);
  EXPECT_EQ(env.window_reads, 0);
  EXPECT_TRUE(env.field.selects.empty());
  EXPECT_EQ(env.restored, std::vector<std::string>{"setSelectionByText"});
}

TEST(SelectByTextTest, TargetHintPicksTheNearestOccurrence) {
  // 'foo' at 4, 14 and 24; the target names the second.
  const std::u32string document = U"....foo.......foo.......foo....";
  // The anchor text itself occurs at 4 and at 14, so it needs its start offset to name one place,
  // just as 'foo' needs the target.
  SelectByTextRequest r = request(U"foo", 14, 50, 50);
  r.target_start = 14;
  r.target_end = 17;
  r.anchor_text = U"foo.......foo";
  r.anchor_ledger_start = 14;
  {
    FakeSelectionEnvironment env(document);
    SelectionByTextResult result = RunSelectByText(env, r);
    EXPECT_TRUE(result.selected);
    EXPECT_EQ(result.strategy, "word_window_find_text");
    EXPECT_EQ(result.detail, "window_find_text");
    EXPECT_TRUE(result.exact_text_verified);
    EXPECT_FALSE(result.risky);
    EXPECT_EQ(env.field.selects.back(), (TextRange{14, 17}));
  }
  {
    // Every selection lands a character late: the first-occurrence
    // fallback is not tried with three occurrences in the window.
    FakeSelectionEnvironment env(document);
    // Asked for 14-17, the field holds 15-18, which reads 'oo.'. Reading back therefore refuses
    // each attempt, although select() reports success.
    env.field.landing = [](TextRange t) { return TextRange{t.start + 1, t.end + 1}; };
    SelectionByTextResult result = RunSelectByText(env, r);
    EXPECT_FALSE(result.selected);
    // With three hits in the window the first one could be the wrong 'foo', so the call prefers to
    // report failure over guessing.
    EXPECT_TRUE(env.captured.contains("direct-findtext-fallback skipped: 3 occurrences in window"));
    EXPECT_EQ(result.strategy, "none");
    EXPECT_EQ(result.detail, "window_anchored_exhausted");
    EXPECT_TRUE(result.window_widened);
    EXPECT_TRUE(result.risky);
  }
}

TEST(SelectByTextTest, SecondWiderPassFindsTheText) {
  // The caret is at 0 and the text lies 150 characters after it.
  std::u32string document(400, U'.');
  // Six characters replace six, putting the text at 150-156. The first window, 0-100, misses it;
  // the doubled one, 0-200, holds it.
  document.replace(150, 6, U"needle");
  FakeSelectionEnvironment env(document);
  SelectionByTextResult result = RunSelectByText(env, request(U"needle", 150, 100, 100));
  EXPECT_TRUE(result.selected);
  EXPECT_EQ(result.strategy, "word_window_find_text");
  EXPECT_TRUE(result.window_widened);
  // Success after widening is marked risky even though the strategy is the same as for a
  // first-pass hit.
  EXPECT_TRUE(result.risky);
  EXPECT_EQ(env.window_reads, 2);
  EXPECT_TRUE(env.captured.contains("widening to wb=200 wa=200 for retry"));
}

TEST(SelectByTextTest, ListItemHitIsNarrowedOrSelectedWithItsMarker) {
  // The host widens a search hit to the whole list line.
  const std::u32string document = U"intro\n2. {{plan}}\nend";
  auto widenToLine = [](TextRange hit, TextRange within) {
    // The line '2. {{plan}}' is 6-17, 11 characters. Searches over a longer range report the line;
    // a search within it reports the exact hit 9-17.
    return within.length() > 11 ? TextRange{6, 17} : hit;
  };
  {
    FakeSelectionEnvironment env(document);
    env.field.report_hit = widenToLine;
    SelectionByTextResult result = RunSelectByText(env, request(U"{{plan}}", 9, 50, 50));
    EXPECT_TRUE(result.selected);
    EXPECT_EQ(result.strategy, "word_window_find_text");
    EXPECT_FALSE(result.marker_adjusted);
    // The first request is looked at, not the last: the range must already be narrowed before the
    // field is touched.
    EXPECT_EQ(env.field.selects.front(), (TextRange{9, 17}));
  }
  {
    // The host cannot move by the marker's length, so the range is not
    // narrowed: the hit is selected with its marker.
    FakeSelectionEnvironment env(document);
    env.field.report_hit = widenToLine;
    env.field.short_move = [](TextRange r, Endpoint e, int count) -> std::optional<int> {
      // The marker '2. ' is three characters. Moving the end of an empty range by 3 yields 2, so
      // the marker cannot be stepped over exactly, while other moves behave normally.
      if (e == Endpoint::end && r.start == r.end && count == 3) return 2;
      return std::nullopt;
    };
    SelectionByTextResult result = RunSelectByText(env, request(U"{{plan}}", 9, 50, 50));
    EXPECT_TRUE(result.selected);
    EXPECT_EQ(result.strategy, "word_window_marker");
    EXPECT_EQ(result.detail, "window_marker");
    // Tells the caller that the selection holds more than the text asked for: 6-17 starts three
    // characters early.
    EXPECT_TRUE(result.marker_adjusted);
    EXPECT_EQ(env.field.selects.front(), (TextRange{6, 17}));
  }
}

TEST(SelectByTextTest, WindowOffsetRouteCountsOnlyASelectionAtTheHint) {
  struct Case {
    const char* name;
    TextRange selection_before;
    bool selected;
  };
  // 'foo' at 5 (the hint) and at 40; the host refuses every select, so
  // whatever was selected before the call stays.
  const Case cases[] = {
      {"stale selection of another occurrence", {40, 43}, false},
      {"selection already at the hint", {5, 8}, true},
  };
  // Both selections read 'foo', so the text alone cannot separate them; the position has to match
  // the hint at 5 as well.
  for (const Case& c : cases) {
    FakeSelectionEnvironment env(U".....foo................................foo.....");
    // select() returns false and changes nothing, yet the second case succeeds, because this route
    // goes by the selection it reads back and not by the return value.
    env.field.select_fails = true;
    env.field.setSelection(c.selection_before);
    SelectByTextRequest r = request(U"foo", 5, 100, 100);
    // Gives the offset route its hint, the place that a selection must match to count.
    r.target_start = 5;
    SelectionByTextResult result = RunSelectByText(env, r);
    EXPECT_EQ(result.selected, c.selected) << c.name;
    if (c.selected) {
      EXPECT_EQ(result.strategy, "word_window_offset_fallback") << c.name;
      EXPECT_TRUE(result.offset_fallback_used) << c.name;
      EXPECT_TRUE(result.risky) << c.name;
    }
  }
}

TEST(SelectByTextTest, BrowserModuleRoutes) {
  {
    FakeSelectionEnvironment env(U"text");
    env.info->browser_module = true;
    BrowserSelection ok;
    ok.ok = true;
    // Just the success flag is scripted; the fake fills in the requested offsets itself.
    env.by_offsets = {ok};
    SelectionByTextResult result = RunSelectByText(env, request(U"text", 0, 10, 10));
    EXPECT_EQ(result.strategy, "browser_select_by_offset");
    EXPECT_EQ(result.detail, "verified_offset_range");
    EXPECT_TRUE(result.window_anchored_attempted);
    // The module route leaves the window search out entirely, so no text is read from the field.
    EXPECT_EQ(env.window_reads, 0);
  }
  {
    FakeSelectionEnvironment env(U"text");
    env.info->browser_module = true;
    BrowserSelection ok;
    ok.ok = true;
    env.by_text = {ok};
    // A start of -1 leaves no offsets to select by, so the module is asked by text straight away.
    // Window sizes of 0 do not stop this route as they stop the search in a plain field.
    SelectionByTextResult result = RunSelectByText(env, request(U"text", -1, 0, 0));
    EXPECT_EQ(result.strategy, "browser_select_by_text");
    EXPECT_EQ(result.detail, "module_find_text");
    EXPECT_EQ(std::count(env.calls.begin(), env.calls.end(), "browserSelectByOffsets"), 0);
  }
}

TEST(SelectByTextTest, LogLinesNeverQuoteTheText) {
  FakeSelectionEnvironment env(U"the patient's secretive history");
  // The outcome is not checked, only the log. The first window covers 0-10 and the text starts at
  // 14, so the lines include those of a pass that finds nothing.
  RunSelectByText(env, request(U"secretive", 14, 10, 10));
  // Looks for a prefix of the word, so a line quoting a cut-off piece of the text fails as well.
  for (const std::string& line : env.captured.lines()) EXPECT_EQ(line.find("secret"), std::string::npos) << line;
}

}  // namespace
}  // namespace runner::text_automation
