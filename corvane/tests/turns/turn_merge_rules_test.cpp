/*
 * Checks the rules that decide, for each difference between streamed and final words, which side
 * survives. Most of them compare runs by a key without casing, accents or marks, and an optional
 * canonicalizer makes different wordings of one spoken command equal. Inserted words are tested as
 * echoes of their context, as returns of a word the partials had replaced, or as a number stacked
 * on another; dropped words are tested as stutters, fillers or withdrawn words. Substitutions and
 * token edges are covered at the end.
 */
#include "corvane/turns/turn_merge_rules.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <tuple>

#include "corvane/tests/turns/turn_merge_words.h"

namespace corvane::turn_merge {
namespace {

using test::utf8;
using test::words;

TEST(TurnMergeWordKeys, KeysOfRuns) {
  struct Case {
    const char* run;
    const char* key;
  };
  // The key also joins words and removes decimal points, so "37.6," and "376" share the key "376".
  // Equal keys therefore do not prove equal values.
  const std::array cases{
      Case{"Recent—", "recent"},
      Case{"count,", "count"},
      Case{"—", "—"},  // no letters: the lower-cased text, so dashes stay apart
      Case{"–", "–"},
      Case{"µ", "µ"},
      Case{"Behçet's", "behcets"},
      Case{"37.6,", "376"},
      Case{"steato. hepatitis", "steatohepatitis"},
      Case{"— –", "— –"},
      Case{"ÉCHO", "echo"},
  };
  for (const auto& c : cases) EXPECT_EQ(utf8(letters(words(c.run))), c.key) << c.run;
  EXPECT_NE(letters_of(U"—"), letters_of(U"–"));
  // Unlike letters, spelling has no fallback to the text itself, so a run of symbols yields an
  // empty result here.
  EXPECT_EQ(spelling(words("—")), U"");
  EXPECT_EQ(utf8(norm_words(words("Behçet's 37.6,"))), "behcets 376");
  // Splits compounds at their hyphens, which lets a dropped "on chronic" be found inside
  // "acute-on-chronic".
  EXPECT_EQ(utf8(sub_tokens(words("acute-on-chronic"))), "acute on chronic");
  EXPECT_TRUE(sub_tokens(words("—")).empty());
}

TEST(TurnMergeWordKeys, SameRunWithAndWithoutCanonicalizer) {
  const RunCanonicalizer commands = test::command_canonicalizer();
  // An empty canonicalizer is allowed and leaves only the key comparison.
  EXPECT_TRUE(same_run(words("Recent"), words("Recent—"), {}));
  EXPECT_TRUE(same_run(words("count,"), words("count"), {}));
  EXPECT_FALSE(same_run(words("close parenthesis"), words("Close parentheses."), {}));
  EXPECT_TRUE(same_run(words("close parenthesis"), words("Close parentheses."), commands));
  EXPECT_FALSE(same_run(words("close parenthesis"), words("close quote"), commands));
  // A run that is no command is not canonicalised against one that is.
  EXPECT_FALSE(same_run(words("close door"), words("close parenthesis"), commands));
}

TEST(TurnMergeEchoes, StrippedAtEitherEdge) {
  const RunCanonicalizer commands = test::command_canonicalizer();
  struct Case {
    const char* name;
    const char* segment;
    const char* before;
    const char* after;
    bool with_commands;
    const char* kept;
    std::size_t removed;
  };
  // The head is stripped first, then the tail of what remains. "b c x d" between "a b c" and "d e"
  // loses "b c", then "d", so 3 are removed and "x" stays. A lone "b" between two others is
  // removed once, not counted twice. Words are matched one count against the same count, so
  // "ironsucrose" is no echo of "iron sucrose".
  const std::array cases{
      Case{"back-to-back repeat at the tail", "Recent", "cords.", "Recent labs:", false, "", 1},
      Case{"repeat at the head", "count,", "count,", "lactate", false, "", 1},
      Case{"head then tail", "b c x d", "a b c", "d e", false, "x", 3},
      Case{"the tail sees only what the head left", "b", "b", "b", false, "", 1},
      Case{"a fused word is no echo of two", "ironsucrose", "iron sucrose", "", false, "ironsucrose", 0},
      Case{"two words against two, by joined spelling", "ironsucrose x", "iron sucrose", "", false, "ironsucrose x", 0},
      Case{"command under another alias", "Close parentheses.", "close parenthesis", "", true, "", 2},
      Case{"command without the canonicaliser", "Close parentheses.", "close parenthesis", "", false,
           "Close parentheses.", 0},
      Case{"context too short", "a b", "b", "", false, "a b", 0},
      Case{"empty segment", "", "a", "a", false, "", 0},
  };
  for (const auto& c : cases) {
    const auto stripped = strip_echoes(words(c.segment), words(c.before), words(c.after),
                                       c.with_commands ? commands : RunCanonicalizer{});
    EXPECT_EQ(utf8(stripped.remaining), c.kept) << c.name;
    EXPECT_EQ(stripped.removed, c.removed) << c.name;
  }
  // Edge and neighbour hold the same number of words, and the edge is the
  // segment's side that touches the context.
  EXPECT_EQ(echo_run_length(words("x y z"), words("z y"), false), 1u);
  // With true the segment's first words are held against the context's last ones: "y" against "q"
  // and "y z" against "z q" both fail, although the two texts start alike.
  EXPECT_EQ(echo_run_length(words("y z x"), words("y z q"), true), 0u);
  EXPECT_EQ(echo_run_length(words("y z x"), words("y z"), true), 2u);
}

TEST(TurnMergeReDecodes, DigitsOneOffAndSuperseded) {
  struct Case {
    std::u32string_view key, earlier;
    bool re_decode;
  };
  // Digit keys may differ in one place but must have equal length: 386 and 385 match, 386 and 395
  // differ twice. Other keys must be equal, and non-ASCII digits count as digits.
  const std::array cases{
      Case{U"386", U"385", true},   Case{U"abc", U"abc", true},  Case{U"386", U"3860", false},
      Case{U"386", U"395", false},  Case{U"abc", U"abd", false}, Case{U"\u0663\u0664", U"\u0663\u0665", true},
      Case{U"", U"1", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_re_decode_of(c.key, c.earlier), c.re_decode) << utf8(c.key) << " / " << utf8(c.earlier);
  }

  // Partials heard "temperature 38.6", then replaced 38.6 by 36.8.
  const std::set<SupersededPartialWord> superseded{{U"temperature", U"386", U"368"}};
  // "38.5," has the key 385, one digit off the replaced 386. With "temperature" before it and 36.8
  // after it, both context words of the recorded entry match, so the insertion is refused.
  const auto final_words = words("temperature 38.5, 36.8");
  const WordSpan all(final_words);
  EXPECT_TRUE(reinserts_superseded_words(all.subspan(1, 1), all.first(1), all.subspan(2), superseded));
  // As the turn's last word there is no successor: never refused.
  EXPECT_FALSE(reinserts_superseded_words(all.subspan(1, 1), all.first(1), {}, superseded));
  // Mid-turn after another anchor, or in front of another successor.
  EXPECT_FALSE(reinserts_superseded_words(words("38.5,"), words("pulse"), words("36.8"), superseded));
  // The recorded successor is 368, so the same word in front of 40.1 is a different reading and is
  // let through.
  EXPECT_FALSE(reinserts_superseded_words(words("38.5,"), words("temperature"), words("40.1"), superseded));
  // At the turn's start only the opener's anchor matches.
  EXPECT_FALSE(reinserts_superseded_words(words("38.5,"), {}, words("36.8"), superseded));
  const std::set<SupersededPartialWord> opener{{U"", U"386", U"368"}};
  EXPECT_TRUE(reinserts_superseded_words(words("38.5,"), {}, words("36.8"), opener));
  // Each later word is anchored to the inserted word before it.
  const std::set<SupersededPartialWord> chained{{U"a", U"b", U"d"}, {U"b", U"c", U"d"}};
  // Both entries name "d" as successor, the word after the whole inserted run, while the anchor
  // moves on: "a" for "b", then "b" for "c".
  EXPECT_TRUE(reinserts_superseded_words(words("b c"), words("a"), words("d"), chained));
  // In the reverse order "c" would need "a" as its anchor, and no entry has that pair.
  EXPECT_FALSE(reinserts_superseded_words(words("c b"), words("a"), words("d"), chained));
  EXPECT_FALSE(reinserts_superseded_words(words("b"), words("a"), words("d"), {}));
}

TEST(TurnMergeNumbers, ValuesAndStacking) {
  struct Case {
    const char* word;
    bool numeric;
  };
  // Accepts groups of digits joined by single separators, with an optional percent sign and marks
  // around them. A leading sign, a doubled separator or a unit glued to the digits makes the token
  // non-numeric.
  const std::array cases{
      Case{"37.6,", true}, Case{"106/68", true}, Case{"93%", true},    Case{"2–3", true},   Case{"(120)", true},
      Case{"٣٤", true},    Case{"-5", false},    Case{"%5", false},    Case{"5%%", false},  Case{"1..2", false},
      Case{"5mg", false},  Case{".", false},     Case{"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_numeric_token(base::utf8_to_u32(c.word)), c.numeric) << c.word;

  EXPECT_TRUE(is_stacked_number(words("37.6,"), words("temperature"), words("36.8 degrees")));
  // A number on one side is enough, and its closing period does not hide it.
  EXPECT_TRUE(is_stacked_number(words("9.8"), words("hemoglobin 9.5."), {}));
  EXPECT_FALSE(is_stacked_number(words("132,"), words("sodium"), words("potassium")));
  EXPECT_FALSE(is_stacked_number({}, words("1"), words("2")));
  // Only a run that is a single number can be stacked, so a number with its unit passes even
  // directly after another number.
  EXPECT_FALSE(is_stacked_number(words("5 mg"), words("1"), {}));
}

TEST(TurnMergeStutters, DroppedRunsAgainstStreamedNeighbours) {
  const RunCanonicalizer commands = test::command_canonicalizer();
  struct Case {
    const char* name;
    const char* deleted;
    const char* before;
    const char* after;
    bool with_commands;
    bool stutter;
  };
  // A dropped run is a stutter if it repeats words right beside it, also when they are parts of a
  // compound. Parts must match whole, so "in" is not found in "pain". A spoken command next to the
  // run is skipped if the canonicalizer knows it: "Recent—" then meets "Recent" behind "new
  // paragraph.". Two words away, "pain" is out of reach for a one-word run.
  const std::array cases{
      Case{"a repeated phrase", "over the last 6", "pain over the last 6", "months", false, true},
      Case{"pieces of a compound", "on chronic", "acute-on-chronic", "kidney", false, true},
      Case{"a piece must match whole", "in", "pain", "today", false, false},
      Case{"symbols only", "—", "a", "b", false, true},
      Case{"past a command to its neighbour", "Recent—", "cords.", "new paragraph. Recent labs:", true, true},
      Case{"the command counts without a canonicaliser", "Recent—", "cords.", "new paragraph. Recent labs:", false,
           false},
      Case{"outside the window", "pain", "pain a b", "c", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_streamed_stutter(words(c.deleted), words(c.before), words(c.after),
                                  c.with_commands ? commands : RunCanonicalizer{}),
              c.stutter)
        << c.name;
  }

  // The longest command at an edge, never more than four words.
  int calls = 0;
  // Knows commands of one, two and five words. The first two overlap, which shows that the longest
  // match wins; the five-word one must never be asked about.
  const RunCanonicalizer counting = [&](const Words& run) -> std::optional<std::u32string> {
    ++calls;
    const auto key = letters(run);
    if (key == U"newparagraph" || key == U"paragraph" || key == U"abcde") return U"x";
    return std::nullopt;
  };
  EXPECT_EQ(command_run_length(words("labs new paragraph."), {}, true), 0u);
  EXPECT_EQ(command_run_length(words("labs new paragraph."), counting, true), 2u);
  // The flag picks the edge: true looks at the end of the words, false at their start.
  EXPECT_EQ(command_run_length(words("new paragraph. labs"), counting, false), 2u);
  // The checks above already called the lambda, so the counter restarts before the calls are
  // measured.
  calls = 0;
  EXPECT_EQ(command_run_length(words("a b c d e"), counting, true), 0u);
  // Four calls mean that runs of one to four words were tried and the whole five-word run was not.
  EXPECT_EQ(calls, 4);
}

TEST(TurnMergeDeletionRule, DecisionsAndCounts) {
  struct Case {
    const char* name;
    const char* streamed;
    // The dropped words as a half-open range of indexes into streamed; retracted uses the same
    // indexes.
    std::size_t start, end;
    std::set<std::int64_t> retracted;
    const char* kept;
    std::int64_t accepted, accepted_retracted, rejected;
  };
  // The stutter test comes before the withdrawn test, so a word that is both counts only as
  // accepted. Withdrawal must cover the whole run: with just "chest" withdrawn, "chest wall" stays
  // and both words count as rejected. The counters count words, not runs, hence 4 for the repeated
  // phrase.
  const std::array cases{
      Case{"stutter", "over the last 6 over the last 6 months", 4, 8, {}, "", 4, 0, 0},
      Case{"fillers", "Um, uh the dose", 0, 2, {}, "", 2, 0, 0},
      Case{"withdrawn", "take Leave daily", 1, 2, {1}, "", 0, 1, 0},
      Case{"stutter and withdrawn counts once", "take take daily", 1, 2, {1}, "", 1, 0, 0},
      Case{"partly withdrawn", "no chest wall pain", 1, 3, {1}, "chest wall", 0, 0, 2},
      Case{"a clause the final lost", "no chest pain today", 1, 2, {}, "chest", 0, 0, 1},
  };
  for (const auto& c : cases) {
    TurnMergeStats stats;
    const auto streamed = words(c.streamed);
    EXPECT_EQ(utf8(words_kept_after_final_drop(streamed, c.start, c.end, c.retracted, stats)), c.kept) << c.name;
    EXPECT_EQ(stats.deletes_accepted, c.accepted) << c.name;
    EXPECT_EQ(stats.deletes_accepted_retracted, c.accepted_retracted) << c.name;
    EXPECT_EQ(stats.deletes_rejected, c.rejected) << c.name;
  }
  EXPECT_TRUE(is_filler_only(words("Um, uh")));
  EXPECT_FALSE(is_filler_only(words("um dose")));
  // An empty run counts as filler, whereas the empty range below does not count as withdrawn;
  // callers cannot treat the two tests alike.
  EXPECT_TRUE(is_filler_only({}));
  EXPECT_TRUE(is_retracted_run(3, 5, {3, 4}));
  EXPECT_FALSE(is_retracted_run(3, 5, {3}));
  EXPECT_FALSE(is_retracted_run(3, 3, {3}));
}

TEST(TurnMergeSubstitutions, WhichSideStays) {
  struct Case {
    const char* streamed;
    const char* final_run;
    bool keeps_streamed;
  };
  // With equal letters the side with fewer tokens stays. With different letters the final normally
  // wins, unless it has a dash glued to a word, is empty or is only a fragment. "metoprolol" has
  // 10 of the 12 letters of "metoprololol", too many for a fragment, so there the final stays.
  const std::array cases{
      Case{"steatohepatitis", "steato. hepatitis", true},      // same letters, fewer streamed tokens
      Case{"thyroid-stimulating", "thyroid stimulating", true},
      Case{"B 12", "B12", false},                              // fewer final tokens
      Case{"pain", "Pain.", false},                            // a tie goes to the final
      Case{"natural", "natural—", false},                      // same key: the final's form
      Case{"neutral", "natural—", true},                       // a glued dash
      Case{"Reticulocytes", "—Retic", true},
      Case{"well-known", "wel-known", false},                  // a hyphen is no glued dash
      Case{"Thromboembolic", "embolic", true},                 // a fragment
      Case{"metoprololol", "metoprolol", false},               // a stutter the final dropped
      Case{"word", "", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(prefer_streamed_substitution(words(c.streamed), words(c.final_run)), c.keeps_streamed)
        << c.streamed << " / " << c.final_run;
  }
  // A fragment must be strictly shorter than the whole, so an identical word does not count.
  EXPECT_FALSE(is_fragment_of(U"abc", U"abc"));
  EXPECT_FALSE(is_fragment_of(U"xyz", U"abcdefghij"));
  EXPECT_FALSE(is_fragment_of(U"abcdefg", U"abcdefghij"));  // 7 is not below 7
  // Six letters out of ten fall below the limit of 7 that the line above just reaches.
  EXPECT_TRUE(is_fragment_of(U"abcdef", U"abcdefghij"));
}

TEST(TurnMergeTokenEdges, SplitsAtWordCharacters) {
  struct Case {
    std::u32string_view token;
    TokenEdges edges;
  };
  // The middle runs from the first to the last word character, so the inner period of "U.S." stays
  // and only the closing one is split off. A token of symbols alone lands in the first part. A
  // combining accent goes to the trailing part here, whereas injected_merge::edge_split keeps it
  // on its letter.
  const std::array cases{
      Case{U"(word),", {U"(", U"word", U"),"}},
      Case{U"U.S.", {U"", U"U.S", U"."}},
      Case{U"—", {U"—", U"", U""}},
      Case{U"x_y", {U"", U"x_y", U""}},
      Case{U"cafe\u0301", {U"", U"cafe", U"\u0301"}},  // a combining mark is no word character
      Case{U"", {U"", U"", U""}},
      Case{U"\u00BD.", {U"", U"\u00BD", U"."}},  // a numeric counts
  };
  for (const auto& c : cases) EXPECT_EQ(token_edges(c.token), c.edges) << utf8(c.token);
}

}  // namespace
}  // namespace corvane::turn_merge
