/*
 * Exercises the command processor against the built-in registry, from spoken phrases in a dictated
 * chunk to the formatted text and the sets of positions marking what commands wrote. Table-driven
 * cases run the number-context pass alone, then the whole chunk, then the gate that decides
 * whether list continuations are replaced. Most compare the tagged call with its plain
 * counterpart, since both must yield the same text. Later tests cover the helpers beneath, folded
 * matching and template expansion, and a seeded random run checks which characters may be marked.
 */
#include "corvane/commands/processor.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/regex.h"
#include "base/utf.h"
#include "corvane/commands/list_sentinels.h"
#include "corvane/commands/registry.h"
#include "corvane/tests/support/dictated_corpus.h"

namespace corvane::commands {
namespace {

using base::u32_to_utf8;
using base::utf8_to_u32;

// The static local is built on first use and shared by the tests here; being const, it can't carry
// changes from one test into the next.
std::shared_ptr<const CommandRegistry> builtin_registry() {
  static const auto registry = std::make_shared<const CommandRegistry>();
  return registry;
}

// Positions index code points of the output, not UTF-8 bytes: in "Behçet\n\n" the breaks are at 6
// and 7, although "Behçet" takes seven bytes.
struct Case {
  std::string input;
  std::u32string output;
  Positions positions;
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// Case.
void PrintTo(const Case& c, std::ostream* os) { *os << c.input; }

// ---------------------------------------------------------------------------
// Number-context pass with the built-in table

class NumberContextTable : public ::testing::TestWithParam<Case> {};

// Texts are compared as UTF-8 so that a failure prints readably. The plain pass runs on the same
// input and must give the same text without the marks.
TEST_P(NumberContextTable, RewritesAndMarksOnlyTheSymbol) {
  const CommandProcessor processor(builtin_registry());
  const Case& c = GetParam();
  const FormattedText result = processor.process_number_context_tagged(utf8_to_u32(c.input));
  EXPECT_EQ(u32_to_utf8(result.text), u32_to_utf8(c.output));
  EXPECT_EQ(result.command_positions, c.positions);
  EXPECT_TRUE(result.closing_quote_positions.empty());
  EXPECT_EQ(processor.apply_number_context_rules(utf8_to_u32(c.input)), c.output);
}

// Marks refer to the final text, after later rewrites have shifted it: "50 percent of 100 over 50"
// shrinks to "50% of 100/50", with "%" at 2 and "/" at 10. Currency symbols move ahead of the
// number, so their mark is 0. Unchanged rows show the limits: a four-digit left operand for
// "over", a longer word such as "percentage", and numbers spelled as words.
INSTANTIATE_TEST_SUITE_P(
    BuiltIn, NumberContextTable,
    ::testing::Values(Case{"100 over 50", U"100/50", {3}}, Case{"1.5 over 2", U"1.5/2", {3}},
                      Case{"since 2019 over 30 patients", U"since 2019 over 30 patients", {}},
                      Case{"50 percent", U"50%", {2}}, Case{"50 percentage", U"50 percentage", {}},
                      Case{"50 dollars", U"$50", {0}}, Case{"50 dollar sign", U"$50", {0}},
                      Case{"12.5 euros", U"\u20ac12.5", {0}}, Case{"4 colon 30", U"4:30", {1}},
                      Case{"4colon30", U"4:30", {1}}, Case{"4 c\u00f4lon 30", U"4:30", {1}},
                      Case{"2 point 5", U"2.5", {1}},
                      Case{"50 percent of 100 over 50", U"50% of 100/50", {2, 10}},
                      Case{"two point five", U"two point five", {}}, Case{"no rule here", U"no rule here", {}},
                      // A mark inside an operand a later rule copies keeps its place.
                      Case{"2 point 5 percent", U"2.5%", {1, 3}},
                      Case{"4 colon 30 over 2", U"4:30/2", {1, 4}}));

TEST(NumberContext, SwitchedOffReturnsInput) {
  CommandProcessor processor(builtin_registry());
  processor.set_enabled(false);
  const FormattedText result = processor.process_number_context_tagged(U"100 over 50");
  EXPECT_EQ(result.text, U"100 over 50");
  EXPECT_TRUE(result.command_positions.empty());
}

// The tagged pass keeps its folded text in step with each rewrite; the
// plain pass folds the whole text again before every rule. Accents next to
// and inside the rewritten numbers, several rules firing in one text, and
// long seeded dictations must come out the same from both.
TEST(NumberContext, TaggedPassMatchesAsOnATextFoldedAfreshEachRule) {
  const CommandProcessor processor(builtin_registry());
  // Accents sit inside triggers and directly against digits. The last text adds the Kelvin sign
  // and the long s, non-ASCII characters whose Unicode case folding is a plain "k" and "s".
  std::vector<std::u32string> texts = {
      U"4 c\u00f4lon 30 p\u00f4int 5 p\u00e9rcent of 100 \u00f6ver 50",
      U"Beh\u00e7et 2 point 5 percent, caf\u00e9 12.5 \u00e9uros and 3 d\u00f3llars",
      U"\u00e93 over 2\u00e9 and 4colon30 \u00e9 50 percent \u00e9 1 point 2 over 3",
      U"\u212a 9 per cent \u017f 7 over 8 colon 15 point 25 euro sign"};
  const std::vector<std::u32string> pieces = {U"5",     U"12",       U"2.5",    U"over",     U"\u00f6ver", U"colon",
                                              U"point", U"p\u00f4int", U"percent", U"per cent", U"dollars",  U"euro",
                                              U"caf\u00e9", U"Beh\u00e7et", U"the",  U"\u00e9",      U"1990",    U"3"};
  // The standard fixes the output of mt19937 for a given seed, and plain modulo avoids the library
  // distributions, whose results may differ between implementations. A failing text therefore
  // comes back on each run.
  std::mt19937 rng(41);
  for (int round = 0; round < 400; ++round) {
    std::u32string text;
    // Gives 2 to 15 pieces.
    const int length = 2 + static_cast<int>(rng() % 14);
    for (int i = 0; i < length; ++i) {
      // About one join in five has no space, which produces run-together input such as "5over" or
      // "12colon".
      if (!text.empty() && rng() % 5 != 0) text += U' ';
      text += pieces[rng() % pieces.size()];
    }
    texts.push_back(std::move(text));
  }
  for (const test::SeededDictation& dictation : test::seeded_dictations(29, 300)) texts.push_back(dictation.text);
  texts.push_back(test::dictated_text(16 * 1024));
  for (const std::u32string& text : texts) {
    // Only the texts are compared here; positions are pinned by the table above. The input is
    // printed on failure because random texts have no name.
    EXPECT_EQ(u32_to_utf8(processor.apply_number_context_rules_tagged(text).text),
              u32_to_utf8(processor.apply_number_context_rules(text)))
        << u32_to_utf8(text);
  }
}

// ---------------------------------------------------------------------------
// The whole chunk

class ProcessTable : public ::testing::TestWithParam<Case> {};

TEST_P(ProcessTable, TaggedAndPlainAgree) {
  const CommandProcessor processor(builtin_registry());
  const Case& c = GetParam();
  const FormattedText result = processor.process_tagged(utf8_to_u32(c.input));
  EXPECT_EQ(u32_to_utf8(result.text), u32_to_utf8(c.output));
  EXPECT_EQ(result.command_positions, c.positions);
  EXPECT_EQ(processor.process(utf8_to_u32(c.input)), c.output);
}

// Only the trigger itself is replaced for "comma", so the spaces on both sides stay and the mark
// is at 6. "paragraph" also takes the space before it, putting its breaks right after the word. A
// capital or a comma inside "Question, mark" doesn't prevent a match, while "recomma" does because
// triggers match whole words. In "50% ," the marks of the number rule and of the simple command
// end up in one set.
INSTANTIATE_TEST_SUITE_P(
    BuiltIn, ProcessTable,
    ::testing::Values(Case{"hello comma world", U"hello , world", {6}},
                      Case{"caf\u00e9 comma cr\u00e8me", U"caf\u00e9 , cr\u00e8me", {5}},
                      Case{"is it Question, mark", U"is it ?", {6}},
                      Case{"50 percent comma", U"50% ,", {2, 4}},
                      Case{"commas and recomma", U"commas and recomma", {}}, Case{"", U"", {}},
                      Case{"Beh\u00e7et paragraph", U"Beh\u00e7et\n\n", {6, 7}}));

// The closing quote at 14 belongs to both sets, the opening one at 8 only to the command
// positions. Consumers of the closing set can thus tell apart two identical characters.
TEST(Process, QuotesMarkTheClosingOne) {
  const CommandProcessor processor(builtin_registry());
  const FormattedText result = processor.process_tagged(U"he said open quote yes close quote");
  EXPECT_EQ(result.text, U"he said \" yes \"");
  EXPECT_EQ(result.text.size(), 15u);
  EXPECT_EQ(result.command_positions, (Positions{8, 14}));
  EXPECT_EQ(result.closing_quote_positions, (Positions{14}));
}

TEST(Process, SwitchedOffLeavesTextAlone) {
  CommandProcessor processor(builtin_registry());
  processor.set_enabled(false);
  EXPECT_FALSE(processor.enabled());
  EXPECT_EQ(processor.process(U"hello comma world"), U"hello comma world");
  const FormattedText result = processor.process_tagged(U"hello comma world");
  EXPECT_EQ(result.text, U"hello comma world");
  EXPECT_TRUE(result.command_positions.empty());
  EXPECT_TRUE(result.closing_quote_positions.empty());
}

// Swapping the registry must leave the on/off state alone, hence the check between the swap and
// switching on. With only "period" known, "comma" stays a spoken word. A null registry is refused
// with an exception.
TEST(Process, ReplaceRegistryInstallsTheNewPolicy) {
  CommandProcessor processor(builtin_registry());
  processor.set_enabled(false);
  auto period_only = std::make_shared<const CommandRegistry>(std::vector<VoiceCommandDef>{VoiceCommandDef(
      {.trigger_phrase = U"period", .category = CommandCategory::PUNCTUATION, .replacement_text = U"."})});
  processor.replace_registry(period_only);
  EXPECT_FALSE(processor.enabled());
  processor.set_enabled(true);
  EXPECT_EQ(processor.process(U"hello comma world period"), U"hello comma world .");
  EXPECT_THROW(processor.replace_registry(nullptr), std::invalid_argument);
}

// ---------------------------------------------------------------------------
// The list-continuation gate

struct GateCase {
  std::string input;
  // Absent and false differ: with no predicate continuations are replaced, with a false one they
  // are left as spoken.
  std::optional<bool> list_active;  // absent: no predicate
  std::u32string output;
  // Whether the predicate is consulted at all, which is separate from its answer.
  bool predicate_called;
};

void PrintTo(const GateCase& c, std::ostream* os) { *os << c.input; }

class GateTable : public ::testing::TestWithParam<GateCase> {};

TEST_P(GateTable, ContinuationsFollowTheListState) {
  const GateCase& c = GetParam();
  int calls = 0;
  CommandProcessor::ListActiveFn fn;
  // Without a list state fn stays an empty std::function, which the processor has to accept as "no
  // predicate".
  if (c.list_active) fn = [&calls, active = *c.list_active] { ++calls; return active; };
  const CommandProcessor processor(builtin_registry(), fn);
  const FormattedText tagged = processor.process_tagged(utf8_to_u32(c.input));
  EXPECT_EQ(u32_to_utf8(tagged.text), u32_to_utf8(c.output));
  EXPECT_EQ(processor.process(utf8_to_u32(c.input)), c.output);
  // The counter spans the tagged and the plain call, so the test asks only whether a call
  // happened, not how many.
  EXPECT_EQ(calls > 0, c.predicate_called);
  // Text returned unchanged must carry no marks; a refused continuation may not leave any behind.
  if (tagged.text == utf8_to_u32(c.input)) {
    EXPECT_TRUE(tagged.command_positions.empty());
  }
}

// The line break is part of the expected replacement, and the space before the trigger survives:
// "take number three" becomes "take ", a break, then the item sentinel.
const std::u32string kNext = std::u32string(U"\n") + std::u32string(SENTINEL_NEXT);
const std::u32string kStart = std::u32string(U"\n") + std::u32string(SENTINEL_START);
const std::u32string kItemThree = U"\n" + item_sentinel(U"three");

// The predicate is a last resort. A list started earlier in the same chunk opens the gate for
// "next item" even though the predicate would say false, and "next number three" needs no list, so
// neither row calls it. A bare "number three" depends on the answer.
INSTANTIATE_TEST_SUITE_P(
    BuiltIn, GateTable,
    ::testing::Values(
        GateCase{"the next item on the plan", false, U"the next item on the plan", true},
        GateCase{"the next item on the plan", true, U"the " + kNext + U" on the plan", true},
        GateCase{"the next item on the plan", std::nullopt, U"the " + kNext + U" on the plan", false},
        GateCase{"start numbered list aspirin next item statin", false,
                 kStart + U" aspirin " + kNext + U" statin", false},
        GateCase{"take number three", false, U"take number three", true},
        GateCase{"take next number three", false, U"take " + kItemThree, false},
        GateCase{"take number three", true, U"take " + kItemThree, true}));

// The ordinal is copied from what was spoken, so it isn't command output even though it lies
// inside the replacement.
TEST(Gate, ReplacedItemNumberMarksAllButTheSpeakersWord) {
  const CommandProcessor processor(builtin_registry(), [] { return true; });
  const FormattedText result = processor.process_tagged(U"number three");
  const std::u32string expected = kItemThree;
  ASSERT_EQ(result.text, expected);
  const std::size_t word = expected.find(U"three");
  Positions want;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // The unmarked range is half open, from word up to word + 5, the five letters of "three". The
    // break and sentinel characters on either side are all expected as marks.
    if (i < word || i >= word + 5) want.insert(static_cast<std::int64_t>(i));
  }
  EXPECT_EQ(result.command_positions, want);
}

// Prior text that holds a bullet-start sentinel answers the question by itself. With only an end
// sentinel the predicate is asked, and its false is final. Without a predicate any prior text is
// allowed.
TEST(Gate, PriorTextWithSentinelSkipsThePredicate) {
  int calls = 0;
  const CommandProcessor processor(builtin_registry(), [&calls] { ++calls; return false; });
  EXPECT_TRUE(processor.next_replacement_allowed(U"x" + std::u32string(SENTINEL_BULLET_SMART)));
  EXPECT_EQ(calls, 0);
  EXPECT_FALSE(processor.next_replacement_allowed(U"x" + std::u32string(SENTINEL_END)));
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(CommandProcessor(builtin_registry()).next_replacement_allowed(U"anything"));
}

// The phrase must open with the whole words "next number"; case, a comma between them and a
// following number don't matter. "next numbers" fails on the word boundary, and "next item"
// belongs to the gated continuations.
TEST(Gate, UngatedNextTrigger) {
  for (const char32_t* yes : {U"next number", U"Next, number three", U"next number 4"}) {
    EXPECT_TRUE(CommandProcessor::is_ungated_next_trigger(yes)) << u32_to_utf8(yes);
  }
  for (const char32_t* no : {U"next numbers", U"next item", U""}) {
    EXPECT_FALSE(CommandProcessor::is_ungated_next_trigger(no)) << u32_to_utf8(no);
  }
}

// Punctuation goes and runs of blanks shrink to one space, but the underscore counts as part of a
// word and stays.
TEST(Normalize, FoldsStripsAndJoins) {
  EXPECT_EQ(CommandProcessor::normalize_spoken(U"  Next,   number "), U"next number");
  EXPECT_EQ(CommandProcessor::normalize_spoken(U"c\u00f4lon"), U"colon");
  EXPECT_EQ(CommandProcessor::normalize_spoken(U"snake_case!"), U"snake_case");
}

// ---------------------------------------------------------------------------
// Folded matching and template expansion

std::vector<TemplateSegment> segments_for(const char32_t* pattern, std::u32string_view original,
                                          std::u32string_view templ) {
  const base::Regex re(pattern, base::RegexFlags::case_insensitive);
  std::vector<TemplateSegment> out;
  bool found = false;
  // Matching runs on folded text while the captures are taken from the original, so a pattern with
  // "colon" matches "côlon" and a copied group keeps its accent.
  finditer_folded(re, original, [&](const base::Match& m) {
    // Later matches are skipped, so the result describes the first one only.
    if (found) return;
    found = true;
    out = expansion_segments(m, templ, original);
  });
  // An empty template also yields an empty vector; this check keeps a pattern that never matched
  // from passing as that case.
  EXPECT_TRUE(found);
  return out;
}

// The flag in a segment is true for text copied from the match and false for text supplied by the
// template, the distinction that decides what gets marked as command output.
TEST(Expansion, SegmentsTable) {
  using S = std::vector<TemplateSegment>;
  const std::u32string item = std::u32string(U"\n") + std::u32string(SENTINEL_ITEM_PREFIX);
  struct Row {
    const char32_t* pattern;
    std::u32string original;
    std::u32string templ;
    S want;
  };
  // Neighbouring literal pieces merge into one segment, so two escaped newlines come back
  // together. A group that took no part in the match still gives an empty copied segment. An
  // escaped backslash followed by 1 is a literal "\1", not a group reference, and an escape before
  // punctuation, as in "\-", keeps its backslash.
  const std::vector<Row> rows = {
      {U"(\\d+)\\s*colon\\s*(\\d+)", U"4 c\u00f4lon 30", U"\\1:\\2", S{{U"4", true}, {U":", false}, {U"30", true}}},
      {U"(\\w+)\\s+paragraph$", U"Beh\u00e7et paragraph", U"\\1\\n\\n", S{{U"Beh\u00e7et", true}, {U"\n\n", false}}},
      {U"number (?<ordinal>\\w+)", U"number three", item + U"\\g<ordinal>\x03",
       S{{item, false}, {U"three", true}, {U"\x03", false}}},
      {U"(a)(b)", U"ab", U"\\g<2>", S{{U"b", true}}},
      {U"c\\w+", U"c\u00f4lon", U"\\0|\\g<0>", S{{U"c\u00f4lon", true}, {U"|", false}, {U"c\u00f4lon", true}}},
      {U"x", U"x", U"a\\\\1", S{{U"a\\1", false}}},
      {U"(x)(y)?", U"x", U"[\\2]", S{{U"[", false}, {U"", true}, {U"]", false}}},
      {U"x", U"x", U"\\t\\-", S{{U"\t\\-", false}}},
      {U"x", U"x", U"", S{}},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(segments_for(row.pattern, row.original, row.templ), row.want) << u32_to_utf8(row.templ);
  }
}

// Covers a group number beyond the pattern's single group, an unknown group name, an unknown
// letter escape and a lone trailing backslash. The exception has to travel out through the
// finditer_folded callback to reach the check.
TEST(Expansion, DefectiveTemplatesThrow) {
  for (const char32_t* templ : {U"\\3", U"\\g<missing>", U"\\q", U"tail\\"}) {
    EXPECT_THROW(segments_for(U"(x)", U"x", templ), std::invalid_argument) << u32_to_utf8(templ);
  }
}

// Match offsets count code points of the original: "colon" after "café " starts at 5, where a
// UTF-8 byte count would give 6. Substitution leaves the accented text outside the match as it
// was.
TEST(Expansion, OffsetsHoldAroundFoldedCharacters) {
  const base::Regex colon(U"colon");
  std::vector<std::size_t> starts;
  finditer_folded(colon, U"caf\u00e9 colon", [&](const base::Match& m) { starts.push_back(m.start()); });
  EXPECT_EQ(starts, std::vector<std::size_t>{5});
  EXPECT_EQ(sub_folded(colon, U":", U"caf\u00e9 colon"), U"caf\u00e9 :");
  EXPECT_EQ(sub_folded(colon, U":", U"no match"), U"no match");
}

// ---------------------------------------------------------------------------
// Property: command positions only ever hold command output

TEST(ProcessProperty, PositionsHoldCommandOutput) {
  // These words must not form a trigger among themselves, because a round built only from them is
  // expected to have no marks. "three" and "item" are just the tails of triggers in the next list.
  const std::vector<std::u32string> words = {U"the", U"patient", U"Behçet", U"café", U"50", U"100", U"reports",
                                             U"pain", U"three", U"item"};
  const std::vector<std::u32string> triggers = {U"comma",         U"period",     U"open quote", U"close quote",
                                                U"new line",      U"percent",    U"over",       U"colon",
                                                U"question mark", U"paragraph",  U"next item",  U"number three",
                                                U"next number",   U"open parenthesis"};
  // The reference outlives the temporary shared_ptr because the static inside builtin_registry
  // keeps the registry alive.
  const auto& map = builtin_registry()->replacement_map();
  // Pools the characters of every replacement and rule template. The test below looks up single
  // characters in it, so it shows that a marked character can come from a command, not which
  // command wrote it.
  std::u32string produced;
  for (const auto& [key, value] : map) produced += value;
  for (const auto& rule : builtin_registry()->number_context_rules()) produced += rule.replacement;
  for (const auto& rule : builtin_registry()->pattern_rules()) produced += rule.replacement;

  std::mt19937 rng(20251219);
  // A predicate that is always true lets "next item" and "number three" be replaced wherever they
  // turn up.
  const CommandProcessor processor(builtin_registry(), [] { return true; });
  for (int round = 0; round < 300; ++round) {
    std::u32string chunk;
    bool spoke_command = false;
    const int length = 3 + static_cast<int>(rng() % 20);
    for (int i = 0; i < length; ++i) {
      if (!chunk.empty()) chunk += U' ';
      if (rng() % 4 == 0) {
        chunk += triggers[rng() % triggers.size()];
        // Set even if the trigger ends up unreplaced, such as "over" without numbers around it.
        // That is why only the opposite case, no trigger and so no marks, is asserted.
        spoke_command = true;
      } else {
        chunk += words[rng() % words.size()];
      }
    }
    const FormattedText result = processor.process_tagged(chunk);
    if (!spoke_command) {
      EXPECT_TRUE(result.command_positions.empty()) << u32_to_utf8(chunk);
    }
    for (const std::int64_t p : result.command_positions) {
      // ASSERT rather than EXPECT, since the next check indexes the text with p. A negative p
      // turns into a huge value in the cast and fails here too.
      ASSERT_LT(static_cast<std::size_t>(p), result.text.size()) << u32_to_utf8(chunk);
      EXPECT_NE(produced.find(result.text[static_cast<std::size_t>(p)]), std::u32string::npos)
          << u32_to_utf8(chunk) << " at " << p;
    }
    // Closing quotes must be a subset of the command positions. std::includes requires both ranges
    // in ascending order.
    EXPECT_TRUE(std::includes(result.command_positions.begin(), result.command_positions.end(),
                              result.closing_quote_positions.begin(), result.closing_quote_positions.end()));
    EXPECT_EQ(processor.process(chunk), result.text);
  }
}

}  // namespace
}  // namespace corvane::commands
