/*
 * Checks the three-way merge that carries a final transcript's changes over to text already
 * injected on screen. The streamed text is the common base: final against streamed shows what the
 * final revised, and injected against streamed shows what was changed on screen since. Tables
 * compare both the merged text and the full log line, so a case fails if the right text comes from
 * the wrong decision. Further tests cover a misspelling map, a long turn and random edits with a
 * fixed seed.
 */
#include "corvane/turns/reconcile_injected_merge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <vector>
#include <string>

#include "base/unicode.h"
#include "base/utf.h"
#include "corvane/turns/turn_reconcile_merge.h"

namespace corvane {
namespace {

std::u32string u(const char* s) { return base::utf8_to_u32(s); }

// Rebuilds the log line for a merge that did not fall back. Names, order and spacing must match
// as_log_fields exactly, since whole strings are compared; a counter that moves unexpectedly
// therefore fails the case too.
std::string fields(std::int64_t kept, std::int64_t surface, std::int64_t replaced, std::int64_t recased,
                   std::int64_t pipeline_wins, std::int64_t mapping_kept, std::int64_t ins, std::int64_t del,
                   std::int64_t del_kept) {
  return "kept=" + std::to_string(kept) + " surface=" + std::to_string(surface) + " replaced=" +
         std::to_string(replaced) + " recased=" + std::to_string(recased) + " pipeline_wins=" +
         std::to_string(pipeline_wins) + " mapping_kept=" + std::to_string(mapping_kept) + " ins=" +
         std::to_string(ins) + " del=" + std::to_string(del) + " del_kept=" + std::to_string(del_kept);
}

TEST(FinalRevisions, LaidOverTheInjectedText) {
  struct Case {
    const char* name;
    // The base of both comparisons. In "both rewrote the word", streamed "atoprolol" became
    // "atenolol" in the final and "metoprolol" on screen, so the screen's word stays and
    // pipeline_wins is 1.
    const char* streamed;
    const char* final_text;
    const char* injected;
    const char* result;
    // Either the nine counters or, when the merge gives up and returns the final text, a line
    // naming the fallback reason.
    std::string log;
  };
  // Anchoring needs half the slots: with "a b x y" two of four match and the injected text is
  // kept, while "a x y z" matches one and falls back to the final. A dropped word goes if the
  // screen changed only its casing or marks, but "coughing" in place of "Cough" stays and counts
  // in del_kept. When "new" is dropped from "cough\nnew line", its line break moves on to "line".
  // For a word put over two slots, "Dry, cough." becomes "Drycough,", with the comma of the first
  // slot.
  const std::array cases{
      Case{"all equal", "a b c d e", "a b c d e", "a b c d e", "a b c d e", fields(5, 0, 0, 0, 0, 0, 0, 0, 0)},
      Case{"surface only", "she has a cough. she is", "she has a cough, she is", "she has a cough. she is",
           "she has a cough, she is", fields(5, 1, 0, 0, 0, 0, 0, 0, 0)},
      Case{"a spelling correction stays", "started on atoprolol daily", "started on atoprolol daily.",
           " started on metoprolol daily", " started on metoprolol daily.", fields(3, 1, 0, 0, 0, 0, 0, 0, 0)},
      Case{"an untouched rewrite", "page was seen", "patient was seen", "page was seen", "patient was seen",
           fields(2, 0, 1, 0, 0, 0, 0, 0, 0)},
      Case{"both rewrote the word", "start atoprolol today", "start atenolol today", "start metoprolol today",
           "start metoprolol today", fields(2, 0, 0, 0, 1, 0, 0, 0, 0)},
      Case{"both rewrote, casing only", "the Female patient", "the woman patient", "the female patient",
           "the woman patient", fields(2, 0, 0, 1, 0, 0, 0, 0, 0)},
      Case{"the injected edges", "the (female) patient", "the (woman) patient", "the (Female) patient",
           "the (Woman) patient", fields(2, 0, 0, 1, 0, 0, 0, 0, 0)},
      Case{"one new word over two slots", "dry, cough.", "drycough.", "Dry, cough.", "Drycough,",
           fields(0, 0, 0, 1, 0, 0, 0, 0, 0)},
      Case{"a turn-opening capital", "from the chart", "From the chart,", "from the chart", "from the chart,",
           fields(1, 2, 0, 0, 0, 0, 0, 0, 0)},
      Case{"a sentence-start capital kept", "Hello there", "hello there", "Hello there", "Hello there",
           fields(1, 1, 0, 0, 0, 0, 0, 0, 0)},
      Case{"only the first slot", "the patient from home", "the patient From home", "the patient from home",
           "the patient From home", fields(3, 1, 0, 0, 0, 0, 0, 0, 0)},
      Case{"an insert", "the cough is dry", "the cough is very dry", "the cough is dry", "the cough is very dry",
           fields(4, 0, 0, 0, 0, 0, 1, 0, 0)},
      Case{"an insert before the first word", "stable", "Patient stable", " stable", " Patient stable",
           fields(1, 0, 0, 0, 0, 0, 1, 0, 0)},
      Case{"a duplicate dropped", "the the cough", "the cough", "the the cough", "the cough",
           fields(2, 0, 0, 0, 0, 0, 0, 1, 0)},
      Case{"a re-punctuated word still goes", "cough Cough", "cough", "cough cough.", "cough",
           fields(1, 0, 0, 0, 0, 0, 0, 1, 0)},
      Case{"a changed word stays", "cough Cough", "cough", "cough coughing", "cough coughing",
           fields(1, 0, 0, 0, 0, 0, 0, 0, 1)},
      Case{"a line break carried", "cough\nnew line", "cough line", "cough\nnew line", "cough\nline",
           fields(2, 0, 0, 0, 0, 0, 0, 1, 0)},
      Case{"a token with its own break", "a\nb\nc", "a c", "a\nb\nc", "a\nc", fields(2, 0, 0, 0, 0, 0, 0, 1, 0)},
      Case{"injected words in front", "patient is stable", "patient is stable.", "The patient is stable",
           "The patient is stable.", fields(2, 1, 0, 0, 0, 0, 0, 0, 0)},
      Case{"a word the screen lacks", "one two three four five six", "one two three four five six",
           "one two three five six", "one two three five six", fields(6, 0, 0, 0, 0, 0, 0, 0, 0)},
      Case{"a rewritten word the screen lacks", "one two three four five six", "one two three for five six",
           "one two three five six", "one two three five six", fields(5, 0, 0, 0, 1, 0, 0, 0, 0)},
      Case{"half the slots anchor", "a b c d", "a b c d", "a b x y", "a b x y", fields(4, 0, 0, 0, 0, 0, 0, 0, 0)},
      Case{"unanchored", "a b c d", "a b c d", "a x y z", "a b c d",
           "fallback=unanchored matched=1 streamed=4 injected=4"},
      Case{"no injected text", "a b", "A b.", " \n", "A b.", "fallback=no_injected_text"},
      Case{"no streamed text", "", "Hello there.", "hello there", "hello there.", fields(0, 2, 0, 0, 0, 0, 0, 0, 0)},
      Case{"an empty final, words kept", "the cough", "", "the Cough", "", fields(0, 0, 0, 0, 0, 0, 0, 2, 0)},
      Case{"an empty final, word changed", "the coff", " ", "the cough", "the cough", fields(0, 0, 0, 0, 0, 0, 0, 0, 2)},
      Case{"an accented word keeps its letters", "le cafe", "le cafe.", "le café", "le café",
           fields(2, 0, 0, 0, 0, 0, 0, 0, 0)},
  };
  for (const auto& c : cases) {
    // Argument order matters and the compiler cannot catch a swap, because all three texts have
    // the same type: streamed, final, injected.
    const InjectedMergeResult result = apply_final_revisions(u(c.streamed), u(c.final_text), u(c.injected));
    EXPECT_EQ(base::u32_to_utf8(result.text), c.result) << c.name;
    EXPECT_EQ(result.stats.as_log_fields(), c.log) << c.name;
  }
}

TEST(FinalRevisions, KnownMisspellingIsNotWrittenOverTheScreen) {
  // Keys are misspellings and values their corrections. The mixed casing of this pair still has to
  // match the lower-case words below, so lookup ignores case.
  const MisspellingMap map{{U"Recieved", U"RECEIVED"}, {U"", U"x"}, {U"y", U""}};
  const auto kept = apply_final_revisions(U"we received the labs", U"we recieved the labs.", U"we received the labs", map);
  EXPECT_EQ(kept.text, U"we received the labs.");
  // Refusing "recieved" does not stop the other revisions: the period on "labs." still arrives and
  // is the one surface change.
  EXPECT_EQ(kept.stats.mapping_kept, 1);
  EXPECT_EQ(kept.stats.surface_from_final, 1);
  // The same texts without a map show that the map alone made the difference; here the final's
  // spelling replaces the word.
  const auto without = apply_final_revisions(U"we received the labs", U"we recieved the labs.", U"we received the labs");
  EXPECT_EQ(without.text, U"we recieved the labs.");
  EXPECT_EQ(without.stats.replaced, 1);
  // A map that does not cover the pair changes nothing.
  const auto other = apply_final_revisions(U"page was seen", U"patient was seen", U"page was seen",
                                           MisspellingMap{{U"pateint", U"patient"}});
  EXPECT_EQ(other.text, U"patient was seen");
  EXPECT_EQ(other.stats.replaced, 1);
  // The kept word's accented last letter stays and takes the final's mark.
  const auto accented = apply_final_revisions(u("un cafe noir"), u("un caffe, noir"), u("un café noir"),
                                              MisspellingMap{{U"caffe", u("café")}});
  EXPECT_EQ(base::u32_to_utf8(accented.text), "un café, noir");
  EXPECT_EQ(accented.stats.mapping_kept, 1);
}

// However long the turn, the final's revision reaches the injected text.
TEST(FinalRevisions, ALongTurnIsMergedLikeAShortOne) {
  std::u32string injected;
  std::u32string final_text;
  // Builds 2001 distinct words, w0 to w2000, with a comma after w1000 as the only difference in
  // the final.
  for (int i = 0; i <= 2000; ++i) {
    const std::u32string word = base::utf8_to_u32("w" + std::to_string(i));
    injected += word + U" ";
    final_text += word + (i == 1000 ? U", " : U" ");
  }
  // The injected text also serves as the streamed one, so the comma is the sole edit to carry
  // over.
  const auto result = apply_final_revisions(injected, final_text, injected);
  // A fallback would return the final text, comma included, so the text check below could not tell
  // it from a real merge.
  EXPECT_EQ(result.stats.as_log_fields().find("fallback"), std::string::npos) << result.stats.as_log_fields();
  EXPECT_NE(result.text.find(U"w1000, w1001"), std::u32string::npos);
}

// Random texts with marks, line breaks and odd characters, edited apart:
// the merge never throws, and three equal texts give the injected text back
// without its trailing whitespace.
TEST(FinalRevisions, RandomTextsKeepTheInvariants) {
  // Mixes ordinary words with tokens that are hard to classify: lone marks, a combining accent, a
  // non-ASCII digit, a zero-width space, a control character and caseless script.
  static const std::vector<std::u32string> pieces = {
      U"the", U"Cough,", U"(female)", U".", U",", U"\u2014", U"caf\u00e9", U"e\u0301", U"\u0663", U"\u200b",
      U"\"quote", U"I", U"HELLO", U"\u00df", U"5\u201310", U"\n", U"  ", U"\t", U"\x01", U"\u4e2d\u6587"};
  // A fixed seed makes the engine yield the same sequence on each run, so a failing round can be
  // repeated; the trace names the round.
  std::mt19937 rng(4612);
  auto draw = [&](std::size_t count) {
    std::u32string text;
    for (std::size_t i = 0; i < count; ++i) {
      text += pieces[rng() % pieces.size()];
      // About one piece in three gets no space after it and fuses with the next, which produces
      // tokens no single piece contains.
      if (rng() % 3 != 0) text += U' ';
    }
    return text;
  };
  auto edit = [&](std::u32string text) {
    // The empty check also guards the modulo below, which would divide by zero if an edit had
    // removed the whole text.
    for (int e = 0; e < 3 && !text.empty(); ++e) {
      const std::size_t at = rng() % text.size();
      // Replaces zero to three characters, clamped to the end of the text. A count of zero is a
      // pure insertion, and a cut may fall inside a word.
      text.replace(at, std::min<std::size_t>(text.size() - at, rng() % 4), pieces[rng() % pieces.size()]);
    }
    return text;
  };
  for (int round = 0; round < 300; ++round) {
    const std::u32string streamed = draw(rng() % 20);
    // Both edits start from the same streamed text but draw separately, so final and injected
    // drift apart from a common base.
    const std::u32string final_text = edit(streamed);
    const std::u32string injected = edit(streamed);
    // Maps two of the pieces, so the map can come into play during the rounds.
    const MisspellingMap map{{U"caf\u00e9", U"cafe"}, {U"the", U"tha"}};
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_NO_THROW(apply_final_revisions(streamed, final_text, injected, map));
    // A blank injected text makes the merge return the final as it stands, so the equality below
    // is checked only when there is something to merge.
    if (base::unicode::strip(streamed).empty()) continue;
    const auto same = apply_final_revisions(streamed, streamed, streamed);
    // Only trailing whitespace may go; leading whitespace and the breaks between words must come
    // back unchanged.
    EXPECT_EQ(same.text, std::u32string(base::unicode::rstrip(streamed)));
  }
}

}  // namespace
}  // namespace corvane
