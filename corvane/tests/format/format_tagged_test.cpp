#include <algorithm>
#include <functional>
#include <memory>
#include <numeric>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/json.h"
#include "base/rewrite_trail.h"
#include "base/utf.h"
#include "corvane/commands/processor.h"
#include "corvane/commands/registry.h"
#include "corvane/format/notation/rules.h"
#include "corvane/format/regex_formatter.h"
#include "corvane/records/text_provenance.h"
#include "corvane/tests/support/dictated_corpus.h"

namespace corvane {
namespace {

using base::u32_to_utf8;
using base::utf8_to_u32;

std::shared_ptr<const commands::CommandRegistry> builtin_registry() {
  static const auto registry = std::make_shared<const commands::CommandRegistry>();
  return registry;
}

RegexFormatter formatter_with_commands() {
  return RegexFormatter(std::make_shared<const commands::CommandProcessor>(builtin_registry()));
}

TEST(FormatTagged, CommandPositionsTravelThroughTheSteps) {
  struct Row {
    std::string input;
    std::string preceding;
    std::u32string output;
    std::set<std::int64_t> positions;
  };
  const std::vector<Row> rows = {
      {"hello comma world", "", U"hello, world", {5}},
      {"today. comma", "", U"today,", {5}},
      {"he said open quote yes close quote", "", U"he said \"yes\"", {8, 12}},
      {"was open quote, fizzing, close quote", "", U"was \"fizzing\"", {4, 12}},
      {"2 point 5", "", U"2.5", {1}},
      {"Plt 150000 comma", "", U"Plt 150,000,", {11}},
      {"12345678 comma", "MRN", U"12345678,", {8}},
      {"stage 4a comma", "", U"stage IVA,", {9}},
      {"no command here", "", U"no command here", {}},
      {"", "", U"", {}},
  };
  const RegexFormatter formatter = formatter_with_commands();
  for (const Row& row : rows) {
    const FormattedText got = formatter.format_tagged(utf8_to_u32(row.input), false, false, utf8_to_u32(row.preceding));
    EXPECT_EQ(u32_to_utf8(got.text), u32_to_utf8(row.output)) << row.input;
    EXPECT_EQ(got.command_positions, row.positions) << row.input;
    EXPECT_TRUE(got.closing_quote_positions.empty()) << row.input;
    if (row.preceding.empty()) {
      EXPECT_EQ(formatter.format(utf8_to_u32(row.input)), got.text) << row.input;
    }
  }
}

TEST(FormatTagged, WithoutAProcessorCommandWordsStay) {
  const RegexFormatter formatter;
  const FormattedText got = formatter.format_tagged(U"hello comma world open quote");
  EXPECT_EQ(got.text, U"hello comma world open quote");
  EXPECT_TRUE(got.command_positions.empty());
}

TEST(FormatTagged, SwitchedOffProcessorReplacesNothing) {
  auto processor = std::make_shared<commands::CommandProcessor>(builtin_registry());
  processor->set_enabled(false);
  const RegexFormatter formatter(processor);
  EXPECT_EQ(formatter.format_tagged(U"100 over 50 comma").text, U"100 over 50 comma");
}

TEST(FormatTagged, PersonalDictionaryPushReplacesTheList) {
  RegexFormatter formatter;
  EXPECT_TRUE(formatter.personal_dictionary().is_array());
  EXPECT_TRUE(formatter.personal_dictionary().empty());
  formatter.update_personal_dictionary(base::Json::array({base::Json{{"misspelled", "tylenal"}, {"correct", "Tylenol"}}}));
  EXPECT_EQ(formatter.personal_dictionary().size(), 1u);
  formatter.update_personal_dictionary(base::Json("not a list"));
  EXPECT_TRUE(formatter.personal_dictionary().empty());
}

// Every command position of a formatted chunk holds a character that a
// replacement of a command spoken in that chunk could produce; a chunk
// without commands has none.
TEST(FormatTagged, PositionsHoldCommandOutput) {
  const std::vector<std::u32string> words = {U"the", U"patient", U"Beh\u00e7et", U"caf\u00e9", U"50", U"150000",
                                             U"reports", U"pain", U"three", U"item", U"stage", U"grade"};
  const std::vector<std::u32string> triggers = {U"comma",      U"period",      U"open quote",    U"close quote",
                                                U"new line",   U"percent",     U"over",          U"colon",
                                                U"paragraph",  U"next item",   U"number three",  U"question mark",
                                                U"open parenthesis", U"close parenthesis", U"hashtag"};
  std::u32string produced;
  for (const auto& [key, value] : builtin_registry()->replacement_map()) produced += value;
  for (const auto& rule : builtin_registry()->number_context_rules()) produced += rule.replacement;
  for (const auto& rule : builtin_registry()->pattern_rules()) produced += rule.replacement;

  const RegexFormatter formatter(
      std::make_shared<const commands::CommandProcessor>(builtin_registry(), [] { return true; }));
  std::mt19937 rng(4242);
  for (int round = 0; round < 300; ++round) {
    std::u32string chunk;
    bool spoke_command = false;
    const int length = 3 + static_cast<int>(rng() % 25);
    for (int i = 0; i < length; ++i) {
      if (!chunk.empty()) chunk += rng() % 5 == 0 ? U", " : U" ";
      if (rng() % 4 == 0) {
        chunk += triggers[rng() % triggers.size()];
        spoke_command = true;
      } else {
        chunk += words[rng() % words.size()];
      }
    }
    const FormattedText got = formatter.format_tagged(chunk);
    if (!spoke_command) {
      EXPECT_TRUE(got.command_positions.empty()) << u32_to_utf8(chunk);
    }
    for (const std::int64_t p : got.command_positions) {
      ASSERT_GE(p, 0);
      ASSERT_LT(static_cast<std::size_t>(p), got.text.size()) << u32_to_utf8(chunk);
      EXPECT_NE(produced.find(got.text[static_cast<std::size_t>(p)]), std::u32string::npos)
          << u32_to_utf8(chunk) << " at " << p;
    }
  }
}

// Stage numerals grow and shrink the text ("4a" -> "IVA", "4 a" -> "IVA")
// in the block of steps realigned at its end: the marks that commands made
// keep their positions, and no mark appears that neither the speaker nor a
// command put there.
TEST(FormatTagged, StageNumeralsKeepCommandMarksAndAddNone) {
  struct Row {
    std::u32string input;
    std::vector<std::u32string> forms;  // expected in the result
    std::u32string marks;               // the characters at the command positions, in order
  };
  const std::vector<Row> rows = {
      {U"stage 4a", {U"stage IVA"}, U""},
      {U"stage 4 a", {U"stage IVA"}, U""},
      {U"Stage 4a disease", {U"Stage IVA disease"}, U""},
      {U"stage 4 a full stop", {U"stage IVA"}, U"."},
      {U"stage 4a comma stage 2b question mark", {U"stage IVA", U"stage IIB"}, U",?"},
      // The clinical phrases run before the commands and take "over" into
      // the murmur grade, so the slash is no command's mark.
      {U"grade 3 over 6 semicolon stage 3a comma", {U"grade III/VI", U"stage 3a"}, U";,"},
  };
  const RegexFormatter formatter = formatter_with_commands();
  for (const Row& row : rows) {
    const FormattedText got = formatter.format_tagged(row.input);
    for (const std::u32string& form : row.forms) {
      EXPECT_NE(got.text.find(form), std::u32string::npos) << u32_to_utf8(row.input) << " -> " << u32_to_utf8(got.text);
    }
    std::u32string marks;
    for (const std::int64_t p : got.command_positions) marks += got.text.at(static_cast<std::size_t>(p));
    EXPECT_EQ(u32_to_utf8(marks), u32_to_utf8(row.marks)) << u32_to_utf8(row.input) << " -> " << u32_to_utf8(got.text);
    const auto periods = [](std::u32string_view t) { return std::count(t.begin(), t.end(), U'.'); };
    EXPECT_EQ(periods(got.text), periods(row.input) + std::count(row.marks.begin(), row.marks.end(), U'.'))
        << u32_to_utf8(row.input) << " -> " << u32_to_utf8(got.text);
  }
}

// The clinical notations as the chunk formatter types them, spoken numbers
// and the steps around the two notation passes included: each code in its
// canonical form, and a code the grammar refuses exactly as dictated.
TEST(FormatTagged, ClinicalNotationsAreTypedCanonicalOrAsDictated) {
  struct Row {
    const char* input;
    const char* expected;
  };
  const Row rows[] = {
      {"c T 4 d c N 3 M 1, gleason 3 plus 4, by rads 4 a", "cT4d cN3 M1, Gleason 3+4=7, BI-RADS 4A"},
      {"ypT1aN0M0, Gleason 3+4=7, BI-RADS 4A", "ypT1aN0M0, Gleason 3+4=7, BI-RADS 4A"},
      {"PT. 2 PN1A and gleason score of 4 + 4 equals 9", "pT2 pN1a and gleason score of 4 + 4 equals 9"},
      {"the stage is p T two N one M zero", "the stage is pT2N1M0"},
      {"PT2CN0M0", "pT2 cN0 M0"},
      {"free T4 N0", "free T4 N0"},
      {"T2 weighted images", "T2 weighted images"},
      {"by rads category five", "BI-RADS Category 5"},
      {"delivered by rads", "delivered by rads"},
      {"lung rads 4 as", "Lung-RADS 4 as"},
      {"Gleason three plus four", "Gleason 3+4=7"},
      {"Gleason 3 plus 4 is 2 of 12 cores", "Gleason 3+4=7 is 2 of 12 cores"},
      {"Gleason 4 plus 4 equals 9", "Gleason 4 plus 4 equals 9"},
      {"Gleason four plus four equals nine", "Gleason 4 plus 4 equals 9"},
      {"Gleason 3 plus 6", "Gleason 3 plus 6"},
  };
  const RegexFormatter formatter = formatter_with_commands();
  for (const Row& row : rows) {
    EXPECT_EQ(u32_to_utf8(formatter.format_tagged(utf8_to_u32(row.input)).text), row.expected) << row.input;
  }
}

// The steps whose command positions move along their own account of what
// they changed (the spoken numbers, the number-context commands, the
// clinical transforms) report every change, and a character of the text
// before a step lands where the full alignment of the two texts puts it:
// every index is followed, marks that a rule takes and writes again among
// them (", ," made one comma, ". :" made a colon, a period moved inside a
// bracket). Each row sits between long unchanged stretches, as a mark in a
// chunk does; the dictated text brings a chunk's mix of all of them.
TEST(FormatTagged, StepEditMapsPlaceEveryCharacterAsTheAlignmentDoes) {
  const commands::CommandProcessor processor(builtin_registry());
  const RegexFormatter formatter = formatter_with_commands();
  using Step = std::function<std::u32string(std::u32string_view)>;
  const std::vector<std::pair<std::string, Step>> steps = {
      {"spoken numbers", [](std::u32string_view t) { return RegexFormatter::convert_word_numbers(t, U""); }},
      {"number context", [&](std::u32string_view t) { return processor.process_number_context_tagged(t).text; }},
      {"clinical numerals", RegexFormatter::normalize_clinical_numerals},
      {"times", RegexFormatter::normalize_times_multiplier},
      {"units", RegexFormatter::normalize_units},
      {"recogniser artifacts", RegexFormatter::normalize_stt_artifacts},
      {"spacing", RegexFormatter::clean_spacing},
      {"repeats", RegexFormatter::dedupe_adjacent_repeats},
      {"sentence capitals", [&](std::u32string_view t) { return formatter.capitalize_after_sentence(t); }},
      {"unit casing", RegexFormatter::fix_unit_abbreviation_casing},
      {"letter designators", RegexFormatter::fix_letter_designator_casing},
      {"clinical notation", notation::normalize_clinical_notation},
  };
  const std::u32string before = U"The patient was seen in clinic today for a follow up visit and ";
  const std::u32string after = U" as noted by the attending physician during the visit today.";
  const std::vector<std::u32string> rows = {
      U"twenty one tablets, one of them at night, one hundred and five",
      U"2 point 5 mg, 120 over 80, 5 percent, 3 colon 15",
      U"grade 3 over 6 murmur, stage 4 a, NYHA class 3, stage 3a",
      U"taken 3 times daily, 10 milligrams per kilogram, 5 MG",
      U"temperature 38 . 5 degrees, open ( left ) close, 2+ plus",
      U"findings . : none , , next ( , x ,y done .) again. ) . and x:,y",
      U"a,b 1,5 she said:, fine;, then.. and the the the end",
      U"T2 N0 M0 disease, gleason 3 plus 4, bi rads 4, hello. world",
  };
  std::vector<std::u32string> texts;
  for (const std::u32string& row : rows) texts.push_back(before + row + after);
  // Whether each row was changed by some step: none may pass unread.
  std::vector<bool> changed(rows.size(), false);
  // The dictated text reaches each step as the steps before it left it.
  std::u32string chunk = corvane::test::dictated_text(4096);
  for (const auto& [name, step] : steps) {
    texts.push_back(chunk);
    chunk = step(chunk);
  }
  for (const auto& [name, step] : steps) {
    for (std::size_t t = 0; t < texts.size(); ++t) {
      const std::u32string& text = texts[t];
      base::RewriteTrail trail(text.size());
      std::u32string out;
      {
        const base::RewriteTrail::Recording recording(trail);
        out = step(text);
      }
      if (out == text) continue;
      ASSERT_TRUE(trail.intact() && trail.size() == out.size()) << name << ": " << u32_to_utf8(text);
      std::vector<std::int64_t> every(text.size());
      std::iota(every.begin(), every.end(), 0);
      EXPECT_EQ(KeptStretches(trail.kept()).realigned(text, every, out), remap_sorted_positions(text, every, out))
          << name << ": " << u32_to_utf8(text) << " -> " << u32_to_utf8(out);
      if (t < rows.size()) changed[t] = true;
    }
  }
  for (std::size_t r = 0; r < rows.size(); ++r) EXPECT_TRUE(changed[r]) << u32_to_utf8(rows[r]);
}

TEST(DetectBoundaryKind, Table) {
  const std::optional<BoundaryKind> end = BoundaryKind::SENTENCE_END;
  struct Row {
    std::u32string text;
    std::optional<BoundaryKind> kind;
  };
  const std::vector<Row> rows = {
      {U"done.", end},     {U"done?  \t", end}, {U"done!", end},        {U"plan:", end},  {U"a;", end},
      {U"line\n", end},    {U"line\n  ", end},  {U"so,", std::nullopt}, {U"word", std::nullopt},
      {U"take 2", std::nullopt}, {U"take 2.", std::nullopt}, {U"12.", std::nullopt},
      {U"", std::nullopt}, {U" \t ", std::nullopt},
  };
  for (const Row& row : rows) EXPECT_EQ(detect_boundary_kind(row.text), row.kind) << u32_to_utf8(row.text);
}

}  // namespace
}  // namespace corvane
