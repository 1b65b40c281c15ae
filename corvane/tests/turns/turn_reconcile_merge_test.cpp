/*
 * Drives merge_turn_transcripts with small streamed and final texts and checks the merged words
 * together with the counters that explain each choice. A table of cases covers single edits;
 * separate tests cover blank finals, command aliases, a long turn and merge_changed_words, which
 * tells whether a merge altered the streamed words. The text and merge helpers turn UTF-8 literals
 * into the UTF-32 the merge takes, and expect_counts compares the counters. The last test has no
 * hand-written results: it applies random edits and checks properties that must hold whatever the
 * merge chose.
 */
#include "corvane/turns/turn_reconcile_merge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "corvane/tests/turns/turn_merge_words.h"
#include "corvane/turns/turn_merge_rules.h"

namespace corvane {
namespace {

using test::utf8;

// A null pointer becomes an absent streamed text, while "" becomes a present but empty one, so a
// case can tell the two apart.
std::optional<std::u32string> text(const char* t) {
  if (t == nullptr) return std::nullopt;
  return base::utf8_to_u32(t);
}

// Only the streamed side may be null; final_text goes straight to the UTF-8 conversion.
TurnMergeResult merge(const char* streamed, const char* final_text, TurnMergeInputs inputs = {}) {
  return merge_turn_transcripts(text(streamed), base::utf8_to_u32(final_text), inputs);
}

// The counters a case sets besides the word counts; every other stays 0.
struct Counts {
  // The short names follow the labels printed by as_log_fields, and expect_counts pairs them with
  // the longer stats members: sub_final, for example, is replaces_took_final.
  std::int64_t ins_ok = 0, ins_echo = 0, ins_superseded = 0, ins_num = 0;
  std::int64_t del_ok = 0, del_retracted = 0, del_kept = 0;
  std::int64_t sub_final = 0, sub_streamed = 0, unglued = 0;
};

// All ten counters are compared, so one that a case leaves out is asserted to be 0 and a stray
// increment fails the case too. The three word counts are left to the caller, which derives them
// from the texts.
void expect_counts(const TurnMergeStats& s, const Counts& c, const std::string& name) {
  EXPECT_EQ(s.inserts_accepted, c.ins_ok) << name;
  EXPECT_EQ(s.inserts_rejected_echo, c.ins_echo) << name;
  EXPECT_EQ(s.inserts_rejected_superseded, c.ins_superseded) << name;
  EXPECT_EQ(s.inserts_rejected_number, c.ins_num) << name;
  EXPECT_EQ(s.deletes_accepted, c.del_ok) << name;
  EXPECT_EQ(s.deletes_accepted_retracted, c.del_retracted) << name;
  EXPECT_EQ(s.deletes_rejected, c.del_kept) << name;
  EXPECT_EQ(s.replaces_took_final, c.sub_final) << name;
  EXPECT_EQ(s.replaces_kept_streamed, c.sub_streamed) << name;
  EXPECT_EQ(s.final_words_unglued, c.unglued) << name;
}

TEST(TurnMergeStats, AcceptedEditsAndLogFields) {
  EXPECT_EQ(TurnMergeStats{}.accepted_edits(), 0);
  EXPECT_EQ(TurnMergeStats{}.as_log_fields(),
            "streamed=0 final=0 merged=0 ins_ok=0 ins_echo=0 ins_superseded=0 ins_num=0 del_ok=0 del_retracted=0 "
            "del_kept=0 sub_final=0 sub_streamed=0 unglued=0");
  // Rejected deletes, kept streamed words and unglued final tokens are no accepted edits, however
  // many there are.
  const TurnMergeStats rejections{.deletes_rejected = 4, .replaces_kept_streamed = 2, .final_words_unglued = 1};
  EXPECT_EQ(rejections.accepted_edits(), 0);
  // Inserts, both kinds of accepted delete and replacements by the final add up: 2 + 1 + 1 + 1 =
  // 5.
  const TurnMergeStats mixed{.inserts_accepted = 2, .deletes_accepted = 1, .deletes_accepted_retracted = 1,
                             .replaces_took_final = 1};
  EXPECT_EQ(mixed.accepted_edits(), 5);
  // Thirteen different values set by position: a swapped pair in the log line or a reordered
  // member shows as a wrong number, which equal values would hide.
  const TurnMergeStats all{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
  EXPECT_EQ(all.as_log_fields(),
            "streamed=1 final=2 merged=3 ins_ok=4 ins_echo=5 ins_superseded=6 ins_num=7 del_ok=8 del_retracted=9 "
            "del_kept=10 sub_final=11 sub_streamed=12 unglued=13");
}

TEST(TurnTranscriptMerge, EditsTakenFromThePlausibleSide) {
  // Two cases share this set. The inserted number is counted as superseded when another number
  // follows it, but accepted when it is the last word.
  const std::set<SupersededPartialWord> temperature{{U"temperature", U"386", U"368"}};
  struct Case {
    const char* name;
    const char* streamed;
    const char* final_text;
    // Zero-based indices into the streamed words: {1} names Leave in "take Leave daily". With the
    // index the word goes and counts as retracted; without it the word stays.
    std::set<std::int64_t> retracted;
    std::set<SupersededPartialWord> superseded;
    const char* merged;
    Counts counts;
  };
  // For "five Aortic valve" against "5. valve", five pairs with 5. and takes the final's form
  // (sub_final 1), while Aortic has no partner and stays (del_kept 1). For "iron sucrose" against
  // ironsucrose, the final token is split in two (unglued 1) and both halves count as taken from
  // the final (sub_final 2). A run replaced as a whole counts once: x against "a b c" gives
  // sub_final 1.
  const std::array cases{
      Case{"nothing streamed", nullptr, "Hello   world", {}, {}, "Hello world", {}},
      Case{"the final's casing and marks", "the patient has pain", "The patient has pain.", {}, {},
           "The patient has pain.", {}},
      Case{"a back-to-back repeat", "cords. Recent labs:", "cords. Recent Recent labs:", {}, {},
           "cords. Recent labs:", {.ins_echo = 1}},
      Case{"a repeated comma word", "count, lactate", "count, count, lactate", {}, {}, "count, lactate",
           {.ins_echo = 1}},
      Case{"a dropped clause stays", "no chest pain today", "no pain today", {}, {}, "no chest pain today",
           {.del_kept = 1}},
      Case{"a dropped filler goes", "um the dose", "The dose", {}, {}, "The dose", {.del_ok = 1}},
      Case{"a stacked number", "temperature 36.8 degrees", "temperature 37.6, 36.8 degrees", {}, {},
           "temperature 36.8 degrees", {.ins_num = 1}},
      Case{"a restored number beside words", "sodium potassium 4", "sodium 132, potassium 4", {}, {},
           "sodium 132, potassium 4", {.ins_ok = 1}},
      Case{"a superseded decode put back", "temperature 36.8", "temperature 38.5, 36.8", {}, temperature,
           "temperature 36.8", {.ins_superseded = 1}},
      Case{"the superseded decode as the last word", "temperature", "temperature 38.5,", {}, temperature,
           "temperature 38.5,", {.ins_ok = 1}},
      Case{"an echo over withdrawn words", "take Leave daily", "take take daily", {1}, {}, "take daily",
           {.ins_echo = 1, .del_retracted = 1}},
      Case{"an echo over kept words", "take Leave daily", "take take daily", {}, {}, "take Leave daily",
           {.ins_echo = 1, .sub_streamed = 1}},
      Case{"a split word", "steatohepatitis", "steato. hepatitis", {}, {}, "steatohepatitis", {.sub_streamed = 1}},
      Case{"a lost prefix", "Thromboembolic", "embolic", {}, {}, "Thromboembolic", {.sub_streamed = 1}},
      Case{"a dropped stutter", "metoprololol", "metoprolol", {}, {}, "metoprolol", {.sub_final = 1}},
      Case{"more final words are never paired", "x", "a b c", {}, {}, "a b c", {.sub_final = 1}},
      Case{"a number word paired", "five Aortic valve", "5. valve", {}, {}, "5. Aortic valve",
           {.del_kept = 1, .sub_final = 1}},
      Case{"a lost space", "iron sucrose daily", "ironsucrose daily", {}, {}, "iron sucrose daily",
           {.sub_final = 2, .unglued = 1}},
      Case{"a withdrawn phantom", "take Leave Levothyroxine", "take Levothyroxine", {1}, {}, "take Levothyroxine",
           {.del_retracted = 1}},
      Case{"indices outside the streamed words", "take Leave daily", "take daily", {-1, 7}, {}, "take Leave daily",
           {.del_kept = 1}},
      Case{"a glued dash keeps the streamed word", "natural history", "neutral— history", {}, {},
           "natural history", {.sub_streamed = 1}},
  };
  for (const auto& c : cases) {
    const auto result = merge(c.streamed, c.final_text,
                              TurnMergeInputs{.retracted_streamed_indices = c.retracted,
                                              .superseded_partial_words = c.superseded});
    EXPECT_EQ(utf8(result.text), c.merged) << c.name;
    // An absent streamed text counts as 0 words. The null test has to come first, because building
    // a string_view from a null pointer is undefined.
    EXPECT_EQ(result.stats.streamed_words,
              static_cast<std::int64_t>(c.streamed ? test::words(c.streamed).size() : 0))
        << c.name;
    // Counted on the final as it arrived: ironsucrose is one word here although the merge splits
    // it, so that row has 2 final words and 3 merged ones.
    EXPECT_EQ(result.stats.final_words, static_cast<std::int64_t>(test::words(c.final_text).size())) << c.name;
    EXPECT_EQ(result.stats.merged_words, static_cast<std::int64_t>(test::words(c.merged).size())) << c.name;
    expect_counts(result.stats, c.counts, c.name);
  }
}

// Three words against two, but a single edit: um is deleted, and the step from "the" to "The"
// changes casing only, which no counter records.
TEST(TurnTranscriptMerge, FillerCaseLogLine) {
  const auto result = merge("um the dose", "The dose");
  EXPECT_EQ(result.stats.accepted_edits(), 1);
  EXPECT_EQ(result.stats.as_log_fields(),
            "streamed=3 final=2 merged=2 ins_ok=0 ins_echo=0 ins_superseded=0 ins_num=0 del_ok=1 del_retracted=0 "
            "del_kept=0 sub_final=0 sub_streamed=0 unglued=0");
}

// A final of whitespace only would erase a turn whose words are on screen.
TEST(TurnTranscriptMerge, FinalWithoutWordsKeepsTheStreamedWords) {
  // The third text is the ideographic space U+3000, which must separate words like an ASCII blank
  // and not pass as a word itself.
  for (const char* final_text : {"", "  \n\t ", "\u3000"}) {
    const auto result = merge("a  b", final_text);
    EXPECT_EQ(utf8(result.text), "a b");
    EXPECT_EQ(result.stats.merged_words, 2);
    // One rejected delete for each streamed word, not one for the whole run.
    EXPECT_EQ(result.stats.deletes_rejected, 2);
    EXPECT_EQ(result.stats.accepted_edits(), 0);
  }
  EXPECT_EQ(utf8(merge(nullptr, " ").text), "");
  EXPECT_EQ(utf8(merge("", "").text), "");
}

TEST(TurnTranscriptMerge, CommandsUnderAnotherAlias) {
  const TurnMergeInputs commands{.canonicalize_run = test::command_canonicalizer()};
  // The final repeats the command under another alias at its end.
  const auto echoed = merge("Pain close parenthesis", "Pain close parenthesis Close parentheses.", commands);
  // Both spellings give the same command key, so the tail counts as a repeat. The counter goes up
  // by word: the two-word command adds 2.
  EXPECT_EQ(utf8(echoed.text), "Pain close parenthesis");
  EXPECT_EQ(echoed.stats.inserts_rejected_echo, 2);
  // Without the canonicaliser, parenthesis and parentheses are different words, so the tail is
  // kept as new text.
  EXPECT_EQ(utf8(merge("Pain close parenthesis", "Pain close parenthesis Close parentheses.").text),
            "Pain close parenthesis Close parentheses.");
  // A false start before a command: the dropped word repeats the word past it.
  const char* streamed = "cords. Recent— new paragraph. Recent labs:";
  const char* final_text = "cords. new paragraph. Recent labs:";
  // The final drops "Recent—". With "new paragraph." known as a command, the word beyond it is
  // Recent again, so the drop is accepted as a false start.
  const auto dropped = merge(streamed, final_text, commands);
  EXPECT_EQ(utf8(dropped.text), final_text);
  EXPECT_EQ(dropped.stats.deletes_accepted, 1);
  // Without the canonicaliser the command is not skipped, the dropped word has no repeat next to
  // it, and it stays.
  const auto kept = merge(streamed, final_text);
  EXPECT_EQ(utf8(kept.text), streamed);
  EXPECT_EQ(kept.stats.deletes_rejected, 1);
}

// However long the turn, the final's revision is taken.
TEST(TurnTranscriptMerge, ALongTurnIsMergedLikeAShortOne) {
  std::string streamed, final_text;
  for (int i = 0; i < 2001; ++i) {
    // The numbered words all differ, so 5 against 6 in the middle is the only edit to find. Index
    // 1000 adds two words, which makes 2002 on each side.
    const std::string word = i == 1000 ? "5 mg " : "w" + std::to_string(i) + " ";
    streamed += word;
    final_text += i == 1000 ? "6 mg " : word;
  }
  const auto merged = merge(streamed.c_str(), final_text.c_str());
  // Splitting the final into words and joining them again removes its trailing space, which the
  // merged text does not have.
  EXPECT_EQ(utf8(merged.text), utf8(test::words(final_text)));
  EXPECT_GT(merged.stats.accepted_edits(), 0);
  const auto nothing_streamed = merge(nullptr, final_text.c_str());
  EXPECT_EQ(utf8(nothing_streamed.text), utf8(test::words(final_text)));
}

TEST(TurnTranscriptMerge, ChangedWords) {
  struct Case {
    const char* streamed;
    const char* merged;
    bool changed;
  };
  // Casing and marks attached to a word are no change, so "Pain, severe" equals "pain severe." A
  // word that is only a symbol does count: an em dash and an en dash differ.
  const std::array cases{
      Case{nullptr, "", false},          Case{"Pain, severe", "pain severe.", false},
      Case{"pain", "pain severe", true}, Case{"pain severe", "pain", true},
      Case{"5 mg", "6 mg", true},        Case{"a —", "a –", true},
  };
  for (const auto& c : cases) {
    // The stats stay at zero even in rows that expect true, so the verdict has to come from the
    // words and not from the edit counters.
    EXPECT_EQ(merge_changed_words(text(c.streamed), TurnMergeResult{base::utf8_to_u32(c.merged), {}}), c.changed)
        << (c.streamed ? c.streamed : "(none)") << " / " << c.merged;
  }
  const auto same = merge("the patient has pain", "The patient has pain.");
  EXPECT_FALSE(merge_changed_words(text("the patient has pain"), same));
}

// Random edits of random word lists: the merge never throws, counts its
// output, writes only words of its inputs, and never changes a text merged
// with itself.
TEST(TurnTranscriptMerge, RandomEditsKeepTheInvariants) {
  // Ordinary words sit beside bare symbols, a non-ASCII digit, a combining accent, a zero-width
  // space and a control character. Keep each entry free of whitespace: the merge would split it,
  // and its parts could be missing from the allowed set below.
  static const std::vector<std::u32string> vocabulary = {
      U"the",   U"patient", U"pain",  U"five", U"5.",      U"Recent", U"labs:", U"—",     U"–",   U"um",
      U"iron",  U"sucrose", U"38.5,", U"36.8", U"count,",  U"(",      U"µ",     U"٣",     U"e\u0301", U"\u200b",
      U"close", U"parenthesis", U"new", U"paragraph.", U"acute-on-chronic", U"%", U"Aortic", U"…", U"\x01"};
  const RunCanonicalizer commands = test::command_canonicalizer();
  // The fixed seed and the plain remainder in pick give the same rounds on each platform; the
  // standard distributions may differ between libraries.
  std::mt19937 rng(4511);
  // n must not be 0, since the remainder would divide by zero; callers test for an empty list
  // first.
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  for (int round = 0; round < 400; ++round) {
    // Rounds 0, 97, 194, 291 and 388 use 1999 or 2000 words; the others use 0 to 23, so empty
    // turns occur as well.
    const std::size_t length = round % 97 == 0 ? 2000 - pick(2) : pick(24);
    std::vector<std::u32string> streamed;
    for (std::size_t i = 0; i < length; ++i) streamed.push_back(vocabulary[pick(vocabulary.size())]);
    std::vector<std::u32string> final_words = streamed;
    const std::size_t edits = pick(6);
    for (std::size_t e = 0; e < edits; ++e) {
      const std::size_t at = final_words.empty() ? 0 : pick(final_words.size());
      switch (pick(5)) {
        case 0:  // drop
          if (!final_words.empty()) final_words.erase(final_words.begin() + static_cast<std::ptrdiff_t>(at));
          break;
        case 1:  // insert
          final_words.insert(final_words.begin() + static_cast<std::ptrdiff_t>(at), vocabulary[pick(vocabulary.size())]);
          break;
        case 2:  // fuse a pair
          if (at + 1 < final_words.size()) {
            // Joins two neighbours without a space, as in iron and sucrose becoming ironsucrose,
            // to exercise the splitting of glued tokens.
            final_words[at] += final_words[at + 1];
            final_words.erase(final_words.begin() + static_cast<std::ptrdiff_t>(at + 1));
          }
          break;
        case 3:  // repeat
          if (!final_words.empty()) {
            // Puts a copy directly in front of the original. Inserting a vector's own element by
            // reference is allowed, even when the vector reallocates.
            final_words.insert(final_words.begin() + static_cast<std::ptrdiff_t>(at), final_words[at]);
          }
          break;
        default:  // a symbol-only word
          final_words.insert(final_words.begin() + static_cast<std::ptrdiff_t>(at), U"—");
          break;
      }
    }
    std::u32string streamed_text, final_text;
    // Two blanks after each streamed word and a newline before each final word: the spacing
    // differs throughout, so only the words can match.
    for (const auto& w : streamed) streamed_text += w + U"  ";
    for (const auto& w : final_words) final_text += U"\n" + w;
    std::set<std::int64_t> retracted;
    // Gives indices from -3 to 26, so some fall before the first word or past the end of a short
    // turn. Duplicates collapse in the set.
    for (std::size_t k = 0; k < 3; ++k) retracted.insert(static_cast<std::int64_t>(pick(30)) - 3);
    std::set<SupersededPartialWord> superseded{{U"temperature", U"386", U"368"}, {U"", U"five", U"5"}};
    // Even rounds recognise commands and odd rounds do not. The long rounds fall on both.
    const TurnMergeInputs inputs{.retracted_streamed_indices = retracted,
                                 .superseded_partial_words = superseded,
                                 .canonicalize_run = round % 2 == 0 ? commands : RunCanonicalizer{}};
    SCOPED_TRACE("round " + std::to_string(round));
    // Declared outside the macro because ASSERT_NO_THROW runs its statement in an inner scope, and
    // the checks below need the result.
    TurnMergeResult result;
    ASSERT_NO_THROW(result = merge_turn_transcripts(streamed_text, final_text, inputs));
    const auto out = whitespace_words(result.text);
    EXPECT_EQ(result.stats.merged_words, static_cast<std::int64_t>(out.size()));
    std::set<std::u32string> allowed(streamed.begin(), streamed.end());
    allowed.insert(final_words.begin(), final_words.end());
    for (const auto& token : final_words) {
      // The halves of a split final token.
      for (std::size_t cut = 1; cut < token.size(); ++cut) {
        // The test does not know where the merge would split a token, so it allows both sides of
        // each cut: ironsucrose cut at 4 gives iron and sucrose.
        allowed.insert(token.substr(0, cut));
        allowed.insert(token.substr(cut));
      }
    }
    for (const auto& word : out) EXPECT_TRUE(allowed.contains(word)) << utf8(word);
    // The retracted indices and superseded words are still passed in. They must not remove a word
    // that the final also has.
    const auto itself = merge_turn_transcripts(streamed_text, streamed_text, inputs);
    EXPECT_FALSE(merge_changed_words(streamed_text, itself));
  }
}

}  // namespace
}  // namespace corvane
