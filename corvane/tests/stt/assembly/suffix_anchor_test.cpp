#include "corvane/stt/assembly/suffix_anchor.h"

#include <gtest/gtest.h>

#include <array>

#include "corvane/tests/stt/assembly/words_fixture.h"

namespace corvane {
namespace {

using namespace assembly;
using test::shown;
using test::u32;
using test::utf8;
using test::words;

TEST(SuffixAnchor, ComparisonFormToleratesCaseEdgePunctuationAndSpelledUnits) {
  struct Case {
    const char* word;
    const char* norm;
  };
  const std::array cases{
      Case{" Milligrams, ", "mg"}, Case{"(mg)", "mg"},       Case{"Kilograms.", "kg"},
      Case{"(Tears.)", "tears"},   Case{"e.g.", "e.g"},      Case{"mg/kg", "mg/kg"},
      Case{"left-sided", "left-sided"}, Case{"ML", "ml"},    Case{"don't", "don't"},
      Case{"\"Micrograms\"", "mcg"}, Case{"millilitre", "ml"}, Case{"[note]", "[note]"},
      Case{"ÉTAT,", "état"},       Case{"...", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(utf8(norm_word(u32(c.word))), c.norm) << c.word;
}

TEST(SuffixAnchor, EmitsOnlyWhatFollowsTheLongestLatestAnchor) {
  struct Case {
    const char* recent;
    const char* candidate;
    std::optional<const char*> after;  // none: no anchor
  };
  const std::array cases{
      Case{"She is here today", "She is here today with knee pain", "with knee pain"},
      Case{"pain in her right knee.", "her right knee. MRI showed tears", "MRI showed tears"},
      Case{"no pain", "no pain no pain today", "today"},
      Case{"left knee pain", "left knee pain and right knee pain worse", "and right knee pain worse"},
      Case{"the knee is fine", "so the knee is fine", ""},
      Case{"the knee", "knee pain today", std::nullopt},
      Case{"patient reports pain", "pain", std::nullopt},
      Case{"", "anything at all", "anything at all"},
      Case{"something emitted", "", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto out = emit_after_overlap(words(c.recent), words(c.candidate));
    const std::optional<Words> expected = c.after ? std::optional<Words>(words(*c.after)) : std::nullopt;
    EXPECT_EQ(out, expected) << c.recent << " | " << c.candidate << " gave " << shown(out);
  }
}

TEST(SuffixAnchor, AnchorsAreCappedAtTheLastEightyWordsOfRecent) {
  Words shared;
  for (int i = 0; i < 120; ++i) shared.push_back(U"w" + u32(std::to_string(i)));
  Words candidate = shared;
  candidate.push_back(U"fresh");
  EXPECT_EQ(emit_after_overlap(shared, candidate), (Words{U"fresh"}));
  // With a cap of 3 only the last three words may anchor: a candidate that
  // shares just an earlier run finds nothing.
  const Words early(shared.begin(), shared.begin() + 10);
  EXPECT_EQ(emit_after_overlap(shared, early, 2, 3), std::nullopt);
}

TEST(SuffixAnchor, LeadingOverlapGuardPeelsOnlyAHeadThatEndsRecent) {
  struct Case {
    const char* candidate;
    const char* recent;
    std::size_t min_k;
    const char* kept;
  };
  const std::array cases{
      Case{"History of present illness,", "History", 1, "of present illness,"},
      Case{"pain in the knee", "the knee", 1, "pain in the knee"},
      Case{"chest pain radiating", "chest pain", 1, "radiating"},
      Case{"Tolerance for exercise", "tolerance.", 1, "for exercise"},
      Case{"Tolerance for exercise", "tolerance.", 0, "for exercise"},
      Case{"Tolerance for exercise", "tolerance.", 2, "Tolerance for exercise"},
      Case{"anything", "", 1, "anything"},
      Case{"", "recent", 1, ""},
  };
  for (const Case& c : cases) {
    const Words out = strip_leading_overlap(words(c.candidate), words(c.recent), c.min_k);
    EXPECT_EQ(out, words(c.kept)) << c.candidate << " | " << c.recent << " gave " << shown(out);
  }
}

TEST(SuffixAnchor, RestatedLeadBlocksOfFourOrMoreArePeeled) {
  struct Case {
    const char* candidate;
    const char* recent;
    const char* kept;
  };
  const std::array cases{
      Case{"denies chest pain or shortness of breath today", "patient denies chest pain or shortness of breath",
           "today"},
      Case{"no acute distress noted", "exam shows no acute distress today", "no acute distress noted"},
      Case{"alert and oriented times three lungs are clear to auscultation now",
           "lungs are clear to auscultation bilaterally then alert and oriented times three", "now"},
      Case{"anything new", "", "anything new"},
  };
  for (const Case& c : cases) {
    const Words out = strip_restated_lead(words(c.candidate), words(c.recent));
    EXPECT_EQ(out, words(c.kept)) << c.candidate << " gave " << shown(out);
  }
}

}  // namespace
}  // namespace corvane
