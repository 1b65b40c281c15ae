// The start of a commit against the typed text: repeats, seam artifacts,
// formatting-only leftovers.
#include "corvane/commit/postprocess/commit_edges.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/regex.h"
#include "base/utf.h"
#include "corvane/commit/postprocess/postprocess_tables.h"

namespace corvane::postprocess {
namespace {

std::string label(std::u32string_view a, std::u32string_view b) {
  return base::u32_to_utf8(a) + " | " + base::u32_to_utf8(b);
}

TEST(OverlapTrim, DropsTheStartThatRepeatsTheTypedText) {
  struct Case {
    const char32_t* previous;
    const char32_t* current;
    const char32_t* expected;
  };
  const std::vector<Case> cases{
      {U"The patient was seen today.", U"seen today. Vitals stable", U"Vitals stable"},
      // The character overlap is found in any case.
      {U"The patient was SEEN TODAY.", U"seen today. Vitals", U"Vitals"},
      {U"no acute distress", U"distress, alert", U", alert"},
      // Five characters or fewer never match by characters; a repeated word
      // followed only by marks stays.
      {U"was given", U"given.", U"given."},
      {U"saw Tom", U"Tom\u2019s chart", U"Tom\u2019s chart"},
      {U"saw Tom", U"Tom's chart", U"Tom's chart"},
      {U"was stable", U"stable patient", U"patient"},
      // A repeated word before more text goes.
      {U"reviewed labs", U"labs were normal", U"were normal"},
      {U"The patient", U"  today", U"today"},
      {U"", U"  today", U"  today"},
      {U"today", U"", U""},
      // An overlap that leaves nothing but blanks is not taken.
      {U"seen today.", U"seen today.", U"seen today."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(trim_overlap_prefix(c.previous, c.current), c.expected) << label(c.previous, c.current);
  }
}

// The search for the tail's last word starts late and finds what a search
// of the whole tail finds: words with hyphens and digits, marks, blanks,
// non-ASCII letters and digits, underscores, and tails without any word.
TEST(OverlapTrim, TheLastWordSearchFromItsStartFindsWhatTheWholeSearchFinds) {
  const base::Regex& last_word = postprocess_tables().OVERLAP_TAIL_LAST_WORD;
  const std::vector<std::u32string> tails{
      U"The patient was seen today.",
      U"follow-up in two weeks -- ",
      U"x-ray-3 ...!? ",
      U"taken 3x daily 40-",
      U"see above (ref 12) — ",
      U"café visits",
      U"Behcetç ",
      U"dose_level ",
      U"value ٣٤ ",
      U"abc٣ ",
      U"ab -cd",
      U"12 34 ...",
      U"... !!!",
      U"-abc-",
      U"a",
      U"",
  };
  for (const std::u32string& tail : tails) {
    const auto whole = last_word.search(tail);
    const auto late = last_word.search(tail, last_word_search_start(tail));
    ASSERT_EQ(whole.has_value(), late.has_value()) << base::u32_to_utf8(tail);
    if (whole) {
      EXPECT_EQ(whole->span(1), late->span(1)) << base::u32_to_utf8(tail);
    }
  }
}

TEST(EdgeArtifacts, TrimsSeamLeftoversUnlessTheMarkWasVoicedOrDeclared) {
  struct Case {
    const char32_t* previous;
    const char32_t* current;
    bool voiced_lead;
    bool prev_is_command;
    const char* declared_join;
    const char32_t* expected;
  };
  const std::vector<Case> cases{
      {U"Temperature 38", U"degrees, pulse 80", false, false, "", U"pulse 80"},
      {U"Temperature 38\u00b0", U"Degrees pulse", false, false, "", U"pulse"},
      {U"Temperature normal", U"degrees", false, false, "", U"degrees"},
      {U"anything", U"new recent labs reviewed", false, false, "", U"Recent labs reviewed"},
      {U"stable.", U", and alert", false, false, "", U"and alert"},
      {U"stable.", U". Next", false, false, "", U". Next"},
      {U"stable\n", U", patient", false, false, "", U"patient"},
      {U"stable", U". And", false, true, "", U"And"},
      {U"Plan:\n\u2022 ", U". patient", false, false, "", U"patient"},
      {U"Plan:\n2. ", U", patient", false, false, "", U"patient"},
      // A voiced mark, or a declared join whose mark leads the commit, stays.
      {U"stable.", U", and", true, false, "", U", and"},
      {U"stable.", U", and", false, false, "comma", U", and"},
      {U"stable.", U"; and", false, false, "comma", U"and"},
      {U"stable", U"   ", false, false, "", U""},
      {U"stable", U"", false, false, "", U""},
  };
  for (const Case& c : cases) {
    const std::u32string text(c.current);
    const FormattedText formatted{.text = text, .command_positions = c.voiced_lead ? std::set<std::int64_t>{0}
                                                                                  : std::set<std::int64_t>{}};
    EXPECT_EQ(drop_commit_edge_artifacts(c.previous, text, &formatted, c.prev_is_command, c.declared_join),
              c.expected)
        << label(c.previous, c.current);
  }
  EXPECT_EQ(drop_commit_edge_artifacts(U"stable.", U", and", nullptr), U"and");
}

TEST(FormattingOnlyCommit, LosesTheMarkThatWouldShowBeforeAListMarker) {
  struct Case {
    const char32_t* text;
    const char32_t* expected;
  };
  const std::vector<Case> cases{
      {U"\n.", U"\n"},
      {U"\n\n.", U"\n\n"},
      {U"\n.\n", U"\n\n"},
      {U"\n, ", U"\n, "},
      {U"Patient stable.\n", U"Patient stable.\n"},
      {U".", U"."},
      {U",", U","},
      {U"\n\t.;", U"\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(strip_trailing_punct_after_formatting_only(c.text), c.expected) << base::u32_to_utf8(c.text);
  }
}

}  // namespace
}  // namespace corvane::postprocess
