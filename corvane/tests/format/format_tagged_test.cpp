#include <algorithm>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/json.h"
#include "base/utf.h"
#include "corvane/commands/processor.h"
#include "corvane/commands/registry.h"
#include "corvane/format/regex_formatter.h"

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
