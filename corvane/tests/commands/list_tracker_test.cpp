/*
 * Drives a list tracker through short text scripts and compares the pending prefix after each
 * step, the final snapshot and the logged lines. One helper turns a script word into one tracker
 * call; the table tests give each row a fresh tracker and feed it the steps in order, so rows do
 * not depend on each other. The later tests cover the expansion of sentinels in a text, which
 * starts from a snapshot instead of a live tracker, and the text form of the styles. The log test
 * changes a shared threshold and has to put it back.
 */
#include "corvane/commands/list_tracker.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "base/log.h"
#include "base/utf.h"

namespace corvane {
namespace {

using base::u32_to_utf8;
using base::utf8_to_u32;

// Filter for the log capture. It has to equal the name the tracker logs under, or the captured
// list stays empty and the log rows fail.
constexpr std::string_view kLogger = "corvane.commands.list_tracker";

// Runs one step of a script on `tracker` and gives what the step leaves to
// see: the pending prefix afterwards ("-" when none), or for "consume" what
// it returned. Steps: a staged list command ("next:7"), "consume",
// "restore:<prefix>", "adopt:<n>", "seed:<style>:<n>", "reset".
std::string run_step(ListStateTracker& tracker, const std::string& step) {
  // The offset is the length of the keyword with its colon: "restore:" has 8 characters, so
  // "restore:2. " gives "2. " with its trailing blank kept.
  const auto arg = [&step](std::size_t from) { return step.substr(from); };
  // Returns early because the trace records what was handed out, not what is pending afterwards.
  // With nothing pending the result is empty, not "-", which is why a script whose second consume
  // finds nothing has a trace ending in a bare "|".
  if (step == "consume") return u32_to_utf8(tracker.consume_prefix());
  if (step == "reset") {
    tracker.reset();
  } else if (step.starts_with("restore:")) {
    tracker.restore_prefix(utf8_to_u32(arg(8)));
  } else if (step.starts_with("adopt:")) {
    tracker.adopt_literal_item(std::stoi(arg(6)));
  } else if (step.starts_with("seed:")) {
    // Splits at the first colon, which works because no style name holds one: "seed:bullet_dash:4"
    // leaves "bullet_dash:4", the colon is at index 11, and the two sides are "bullet_dash" and 4.
    const std::string rest = arg(5);
    const auto colon = rest.find(':');
    const auto style = parse_list_style(rest.substr(0, colon));
    // A misspelled style is reported but does not stop the step; the fallback to NUMBERED below
    // keeps an empty optional from being read. A fatal ASSERT could not be used here, since it
    // needs a function that returns void.
    EXPECT_TRUE(style) << step;
    tracker.seed(style.value_or(ListStyle::NUMBERED), std::stoi(rest.substr(colon + 1)));
  } else {
    // Whatever has no keyword of its own ends up here, so a mistyped step fails the test too. The
    // tracker is then left untouched and the trace repeats the earlier prefix.
    const auto command = ListCommand::parse_staged(step);
    EXPECT_TRUE(command) << step;
    if (command) tracker.process_command(*command);
  }
  // Looking does not consume: the prefix stays pending for the next step. The "-" for none cannot
  // be mistaken for a dash list's prefix, which is "- " with a blank.
  const auto& pending = tracker.pending_prefix();
  return pending ? u32_to_utf8(*pending) : std::string("-");
}

// Idle means inactive with a count of 0, yet a style is already set. That remembered style is what
// a later "next" without a start opens. Consuming with nothing pending gives an empty string.
TEST(ListStateTracker, ANewTrackerIsIdleAndNumbered) {
  ListStateTracker tracker;
  EXPECT_EQ(tracker.snapshot(), (ListSnapshot{ListStyle::NUMBERED, false, 0}));
  EXPECT_FALSE(tracker.is_active());
  EXPECT_FALSE(tracker.is_numbered_active());
  EXPECT_FALSE(tracker.pending_prefix());
  EXPECT_EQ(tracker.consume_prefix(), U"");
}

// The rows pin how style, count and pending prefix move together. In a numbered list a spoken
// number becomes the position; in an open bullet list it counts as one more item, so start,
// "next", "next:7" ends at 3, not 7. Once a dot list has ended, the same spoken number switches
// the style to numbered. Adopting and seeding set a position without arming a prefix, so the
// prefix shows up with the following "next".
TEST(ListStateTracker, ScriptsGiveTheirPrefixesAndEndState) {
  struct Row {
    std::string name;
    std::vector<std::string> script;
    // What each step leaves, joined by "|".
    std::string trace;
    // The last field is the number of the last item, not of the next one: after "1. |2. " it is 2.
    // It goes back to 0 when the list closes, while the style stays.
    ListSnapshot end;
  };
  // Has to be UTF-8, because run_step converts the tracker's UTF-32 prefix to it before comparing.
  // The blank belongs to the prefix.
  const std::string dot = "\u2022 ";
  const std::vector<Row> rows = {
      {"numbered items follow spoken numbers both ways",
       {"start_numbered", "next", "next", "next:7", "next", "next:2"},
       "1. |2. |3. |7. |8. |2. ",
       {ListStyle::NUMBERED, true, 2}},
      {"a dot list shows the bullet and ignores a spoken number",
       {"start_bullet_dot", "next", "next:7"},
       dot + "|" + dot + "|" + dot,
       {ListStyle::BULLET_DOT, true, 3}},
      {"a spoken number right after a dot start only advances the count",
       {"start_bullet_dot", "next:7"},
       dot + "|" + dot,
       {ListStyle::BULLET_DOT, true, 2}},
      {"a dash list shows the dash", {"start_bullet_dash", "next", "next"}, "- |- |- ", {ListStyle::BULLET_DASH, true, 3}},
      {"a smart bullet opens a dot list, then adds to it",
       {"ensure_bullet_dot", "ensure_bullet_dot"},
       dot + "|" + dot,
       {ListStyle::BULLET_DOT, true, 2}},
      {"a smart bullet inside a numbered list restarts as dots",
       {"start_numbered", "next", "ensure_bullet_dot"},
       "1. |2. |" + dot,
       {ListStyle::BULLET_DOT, true, 1}},
      {"a smart bullet inside a dash list restarts as dots",
       {"start_bullet_dash", "next", "ensure_bullet_dot"},
       "- |- |" + dot,
       {ListStyle::BULLET_DOT, true, 1}},
      {"a start inside an open list restarts at 1 in its style",
       {"start_numbered", "next", "start_bullet_dash"},
       "1. |2. |- ",
       {ListStyle::BULLET_DASH, true, 1}},
      {"a numbered start inside a dot list restarts numbered",
       {"start_bullet_dot", "next", "start_numbered"},
       dot + "|" + dot + "|1. ",
       {ListStyle::NUMBERED, true, 1}},
      {"an end clears the list but keeps the style",
       {"start_bullet_dash", "next", "end"},
       "- |- |-",
       {ListStyle::BULLET_DASH, false, 0}},
      {"an end on an idle tracker changes nothing", {"end"}, "-", {ListStyle::NUMBERED, false, 0}},
      {"after a dot list ended a plain next reopens dots at 1",
       {"start_bullet_dot", "end", "next"},
       dot + "|-|" + dot,
       {ListStyle::BULLET_DOT, true, 1}},
      {"after a reset that followed a dot list a plain next reopens dots",
       {"start_bullet_dot", "reset", "next"},
       dot + "|-|" + dot,
       {ListStyle::BULLET_DOT, true, 1}},
      {"after a dot list ended a spoken number opens a numbered list there",
       {"start_bullet_dot", "end", "next:3"},
       dot + "|-|3. ",
       {ListStyle::NUMBERED, true, 3}},
      {"an idle next auto-starts numbered at 1", {"next"}, "1. ", {ListStyle::NUMBERED, true, 1}},
      {"a start and a next before any consume leave only the second prefix",
       {"start_numbered", "next", "consume", "consume"},
       "1. |2. |2. |",
       {ListStyle::NUMBERED, true, 2}},
      {"a restore never overwrites a pending prefix",
       {"start_numbered", "restore:2. ", "consume"},
       "1. |1. |1. ",
       {ListStyle::NUMBERED, true, 1}},
      {"a restore re-arms a consumed prefix",
       {"start_numbered", "next", "consume", "restore:2. "},
       "1. |2. |2. |2. ",
       {ListStyle::NUMBERED, true, 2}},
      {"restoring the empty string changes nothing",
       {"start_numbered", "consume", "restore:"},
       "1. |1. |-",
       {ListStyle::NUMBERED, true, 1}},
      {"adopting a literal 1 opens a numbered list without a prefix",
       {"adopt:1", "next"},
       "-|2. ",
       {ListStyle::NUMBERED, true, 2}},
      {"adopting 0 changes nothing", {"adopt:0"}, "-", {ListStyle::NUMBERED, false, 0}},
      {"adopting inside a dot list changes nothing",
       {"start_bullet_dot", "adopt:4"},
       dot + "|" + dot,
       {ListStyle::BULLET_DOT, true, 1}},
      {"adopting inside a numbered list moves it and drops the prefix",
       {"start_numbered", "next:5", "adopt:2", "next"},
       "1. |5. |-|3. ",
       {ListStyle::NUMBERED, true, 3}},
      {"adopting past the item bound changes nothing", {"adopt:10000"}, "-", {ListStyle::NUMBERED, false, 0}},
      {"seeding an open tracker changes nothing",
       {"start_numbered", "seed:bullet_dash:4"},
       "1. |1. ",
       {ListStyle::NUMBERED, true, 1}},
      {"seeding with 0 changes nothing", {"seed:bullet_dash:0"}, "-", {ListStyle::NUMBERED, false, 0}},
      {"seeding past the item bound changes nothing", {"seed:numbered:10000"}, "-", {ListStyle::NUMBERED, false, 0}},
      {"a seeded dash list continues after its last item",
       {"seed:bullet_dash:4", "next"},
       "-|- ",
       {ListStyle::BULLET_DASH, true, 5}},
      {"a seeded numbered list continues after its last item",
       {"seed:numbered:3", "next"},
       "-|4. ",
       {ListStyle::NUMBERED, true, 4}},
      {"a reset keeps the style but ends the list",
       {"start_bullet_dash", "next", "reset"},
       "- |- |-",
       {ListStyle::BULLET_DASH, false, 0}},
  };
  for (const Row& row : rows) {
    ListStateTracker tracker;
    std::string trace;
    for (const std::string& step : row.script) {
      // Compares addresses, not text, because a script may repeat its first step: with
      // {"ensure_bullet_dot", "ensure_bullet_dot"} a text comparison would drop the separator.
      // This relies on the loop variable being a reference; a copy would have another address.
      if (&step != &row.script.front()) trace += "|";
      trace += run_step(tracker, step);
    }
    EXPECT_EQ(trace, row.trace) << row.name;
    EXPECT_EQ(tracker.snapshot(), row.end) << row.name;
    EXPECT_EQ(tracker.is_active(), row.end.active) << row.name;
    // Both parts are needed: an open dash list is active but not numbered, and an ended numbered
    // list keeps its style but is not active.
    EXPECT_EQ(tracker.is_numbered_active(), row.end.active && row.end.style == ListStyle::NUMBERED) << row.name;
  }
}

// The lines are compared whole and in order, so silence is tested as well: "reset", "adopt:0" and
// "seed:numbered:0" appear in scripts without a line of their own, and an extra message would fail
// the row.
TEST(ListStateTracker, StepsLogWhatTheyDid) {
  struct Row {
    std::string name;
    std::vector<std::string> script;
    std::vector<std::string> lines;
  };
  const std::vector<Row> rows = {
      {"start, item, end",
       {"start_numbered", "next", "next:7", "end"},
       {"List started (style=numbered)", "List item 2 (style=numbered, spoken=None)",
        "List item 7 (style=numbered, spoken=7)", "List ended after 7 items (style=numbered)"}},
      {"smart bullets",
       {"ensure_bullet_dot", "ensure_bullet_dot"},
       {"Bullet list started via ENSURE_BULLET_DOT (style=bullet_dot)", "Bullet list item 2 (style=bullet_dot)"}},
      {"an end on an idle tracker reports the remembered style",
       {"start_bullet_dot", "reset", "end"},
       {"List started (style=bullet_dot)", "List ended after 0 items (style=bullet_dot)"}},
      {"auto-starts", {"next:3", "end", "next"},
       {"List auto-started via NEXT at 3 (style=numbered)", "List ended after 3 items (style=numbered)",
        "List auto-started via NEXT at 1 (style=numbered)"}},
      {"literal and seeded items",
       {"adopt:2", "reset", "seed:bullet_dash:4", "adopt:0", "seed:numbered:0"},
       {"List synced to literal item 2", "List seeded from document at item 4 (style=bullet_dash)"}},
  };
  // The threshold outlives this test, so the old value is kept and put back at the end. The checks
  // in between are non-fatal; an ASSERT in the loop would return early and leave the debug level
  // set for later tests.
  const base::log::Level before = base::log::threshold();
  base::log::set_threshold(base::log::Level::debug);
  for (const Row& row : rows) {
    // Created inside the loop, so each row starts with no lines, and before the tracker, so that
    // anything logged from its construction on is caught.
    base::log::Capture capture;
    ListStateTracker tracker;
    for (const std::string& step : row.script) run_step(tracker, step);
    EXPECT_EQ(capture.messages(kLogger), row.lines) << row.name;
  }
  base::log::set_threshold(before);
}

TEST(ListStateTracker, ExpandSentinelsRendersOnAFreshTracker) {
  const std::u32string start(SENTINEL_START);
  const std::u32string next(SENTINEL_NEXT);
  const std::u32string end(SENTINEL_END);
  struct Row {
    std::string name;
    std::u32string text;
    // State the rendering starts from; nullopt stands for an idle tracker. The count is the last
    // item already written, so {NUMBERED, true, 3} turns the next sentinel into "4. ".
    std::optional<ListSnapshot> from;
    std::u32string expected;
  };
  const std::vector<Row> rows = {
      {"start and next", U"\n" + start + U"Aspirin\n" + next + U"Statin", std::nullopt, U"\n1. Aspirin\n2. Statin"},
      {"a next at the head auto-starts numbered", next + U"Aspirin", std::nullopt, U"1. Aspirin"},
      {"a next from an open numbered snapshot", U"\n" + next + U"Statin", ListSnapshot{ListStyle::NUMBERED, true, 3},
       U"\n4. Statin"},
      {"a next from an open dot snapshot", next + U"Metformin", ListSnapshot{ListStyle::BULLET_DOT, true, 2},
       U"\u2022 Metformin"},
      {"an item sentinel jumps", U"\n" + item_sentinel(U"seven") + U"x", ListSnapshot{ListStyle::NUMBERED, true, 3},
       U"\n7. x"},
      {"an end renders as nothing", U"a\n" + end + U"b", ListSnapshot{ListStyle::NUMBERED, true, 3}, U"a\nb"},
      {"no sentinels", U"plain text\n", std::nullopt, U"plain text\n"},
  };
  for (const Row& row : rows) {
    // Just the sentinels are replaced; the text and line breaks around them must come through
    // unchanged. Both sides take the same conversion, so a mismatch is printed as UTF-8 text.
    EXPECT_EQ(u32_to_utf8(ListStateTracker::expand_sentinels(row.text, row.from)), u32_to_utf8(row.expected))
        << row.name;
  }
}

TEST(ListStateTracker, ExpandSentinelsLeavesALiveTrackerAlone) {
  ListStateTracker live;
  live.process_action(ListAction::START_BULLET_DASH);
  const ListSnapshot before = live.snapshot();
  // Would move the live count from 1 to 2 if the expansion worked on that tracker. The pending
  // prefix would read "- " either way, so the snapshot comparison below is the check that tells
  // the two apart.
  EXPECT_EQ(ListStateTracker::expand_sentinels(std::u32string(SENTINEL_NEXT), before), U"- ");
  EXPECT_EQ(live.snapshot(), before);
  EXPECT_EQ(live.pending_prefix(), std::optional<std::u32string>(U"- "));
}

TEST(ListStyle, WireValuesReadBack) {
  for (const ListStyle style : {ListStyle::NUMBERED, ListStyle::BULLET_DOT, ListStyle::BULLET_DASH}) {
    EXPECT_EQ(parse_list_style(wire_value(style)), style);
  }
  // The round trip above would pass with any set of distinct strings; this literal pins the real
  // text. Reading is exact: a capital letter or an empty string gives no style.
  EXPECT_EQ(wire_value(ListStyle::BULLET_DOT), "bullet_dot");
  EXPECT_FALSE(parse_list_style("Numbered"));
  EXPECT_FALSE(parse_list_style(""));
}

}  // namespace
}  // namespace corvane
