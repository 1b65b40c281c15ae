/*
 * Checks which stretches of dictated text are reported as possible spelled-out codes, comparing
 * them with the table in text order and with their casing and punctuation as dictated.
 */
#include "corvane/format/notation/spelled_codes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvane/tests/format/notation/notation_test_text.h"

namespace corvane::notation {
namespace {

TEST(SpelledSuspects, FlagsRunsOfFourSpelledWordsWithALetter) {
  struct Case {
    const char* text;
    std::vector<std::string> expected;
  };
  // Digits and number words count toward the four but are no letters, so "one two three four" is
  // passed over while "oh" is enough to flag "one oh two four". In "double you one two" only the
  // last three words count, one short of a run, and the "a" in "pee tee a en zero" breaks its run
  // into two pairs.
  const Case cases[] = {
      {"", {}},
      {"12, 34.", {}},
      {"why pee tee one ay en zero", {"why pee tee one ay en zero"}},
      {"one two three four", {}},
      {"pee tee one", {}},
      {"Stage: Why Pee Tee One, ay en zero.", {"Why Pee Tee One, ay en zero"}},
      {"pee-tee 2 ay en", {"pee-tee 2 ay en"}},
      {"pee tee a en zero", {}},
      {"one oh two four", {"one oh two four"}},
      {"see you one two", {"see you one two"}},
      {"double you one two", {}},
      {"pee tee one en then ay bee see dee", {"pee tee one en", "ay bee see dee"}},
      // Line breaks and letters outside ASCII only separate words.
      {"pee\ntee\none\nen", {"pee\ntee\none\nen"}},
      {"pee tee \u00e9 one en", {"pee tee \u00e9 one en"}},
      // The same stretch may occur twice.
      {"ay bee see dee, so ay bee see dee", {"ay bee see dee", "ay bee see dee"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> found;
    for (const auto& suspect : find_spelled_code_suspects(test::u32(c.text))) found.push_back(test::u8(suspect));
    EXPECT_EQ(found, c.expected) << c.text;
  }
}

}  // namespace
}  // namespace corvane::notation
