// Laying a spellcheck answer onto commit text: positions, edge whitespace,
// the personal dictionary's final pass and the session's misspellings.
#include "corvane/commit/spellcheck_results.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/log.h"
#include "corvane/format/regex_formatter.h"
#include "corvane/format/spellcheck_merge.h"

namespace corvane {
namespace {

using Positions = std::set<std::int64_t>;

InjectCommit commit_with(std::u32string text, Positions positions) {
  InjectCommit commit;
  commit.final_text = text;
  commit.formatted = FormattedText{std::move(text), std::move(positions), {}};
  return commit;
}

CorrectionDetail fix(std::string original, std::string corrected, std::string reason = "symspell") {
  return {std::move(original), std::move(corrected), std::move(reason)};
}

// A context whose only hook is a word mapping.
SpellcheckResultContext mapping_context(std::map<std::u32string, std::u32string> entries) {
  SpellcheckResultContext context;
  context.personal_dictionary_word = [entries](std::u32string_view word) {
    const auto it = entries.find(std::u32string(word));
    return it == entries.end() ? std::u32string(word) : it->second;
  };
  return context;
}

struct RemapCase {
  const char* name;
  std::u32string text;
  Positions positions;
  bool merged;  // through the merge's replacements, else adopted whole
  std::u32string answer;  // for an adopted answer
  Positions expected;
};

TEST(SpellcheckResults, CommandPositionsMoveByTheReplacementsMade) {
  const std::vector<CorrectionDetail> hemorrhage{fix("hemorage", "hemorrhage")};
  const std::array<RemapCase, 7> cases{{
      {"comma after the word", U"hemorage, then stable", {8}, false, U"hemorrhage, then stable", {10}},
      {"both occurrences replaced", U"hemorage, hemorage.", {8, 18}, false, U"hemorrhage, hemorrhage.", {10, 22}},
      {"the merge replaced only the first", U"hemorage, hemorage.", {8, 18}, true, U"", {10, 20}},
      {"a position before the word", U"Then hemorage, stable", {4, 13}, true, U"", {4, 15}},
      {"case-insensitive", U"Hemorage, stable", {8}, true, U"", {10}},
      {"no length change", U"recieve, then", {7}, false, U"receive, then", {7}},
      {"no positions", U"hemorage, then", {}, true, U"", {}},
  }};
  for (const RemapCase& c : cases) {
    SCOPED_TRACE(c.name);
    InjectCommit commit = commit_with(c.text, c.positions);
    const SpellcheckResultContext context;
    if (c.merged) {
      const WordMerge merge = apply_word_corrections(c.text, hemorrhage);
      apply_spellcheck_results(commit, merge.text, merge.landed, &merge.replacements, context);
    } else {
      apply_spellcheck_results(commit, c.answer, hemorrhage, nullptr, context);
    }
    ASSERT_TRUE(commit.formatted);
    EXPECT_EQ(commit.formatted->text, commit.final_text);
    EXPECT_EQ(commit.formatted->command_positions, c.expected);
  }
}

TEST(SpellcheckResults, APositionWhoseMarkWouldNotSurviveIsDropped) {
  const std::u32string text = U"a,b stable";
  // A replacement over the marked comma: the position has nowhere to go.
  const PositionRemap inside = shift_positions(text, {1, 3}, {{0, 3, 1}}, U"x stable");
  EXPECT_EQ(inside.positions, Positions{1});
  EXPECT_EQ(inside.dropped, Positions{1});
  // The end offset of a replaced word moves with it.
  const PositionRemap at_end = shift_positions(U"mg, then", {2}, {{0, 2, 10}}, U"milligrams, then");
  EXPECT_EQ(at_end.positions, Positions{10});
}

TEST(SpellcheckResults, PositionsFollowTheNumeralStep) {
  InjectCommit commit = commit_with(U"murmur grade 3/6, stable", {16});
  apply_spellcheck_results(commit, U"murmur grade 3/6, stable", {}, nullptr, SpellcheckResultContext());
  EXPECT_EQ(commit.final_text, U"murmur grade III/VI, stable");
  EXPECT_EQ(commit.formatted->command_positions, Positions{19});
}

struct EdgeCase {
  const char* name;
  std::u32string input;
  std::u32string answer;
  std::u32string expected;
};

TEST(SpellcheckResults, EdgeWhitespaceTheBackendTrimmedComesBack) {
  const std::array<EdgeCase, 4> cases{{
      {"paragraph break", U"\n\nPatient denies chest pian", U"Patient denies chest pain",
       U"\n\nPatient denies chest pain"},
      {"leading space and trailing break", U" chest pian\n", U"chest pain", U" chest pain\n"},
      {"no edge whitespace keeps the answer", U"chest pian", U" chest pain", U" chest pain"},
      {"whitespace only", U"  ", U"chest", U"chest"},
  }};
  for (const EdgeCase& c : cases) {
    SCOPED_TRACE(c.name);
    InjectCommit commit = commit_with(c.input, {});
    apply_spellcheck_results(commit, c.answer, {fix("pian", "pain")}, nullptr, SpellcheckResultContext());
    EXPECT_EQ(commit.final_text, c.expected);
  }
}

TEST(SpellcheckResults, CorrectionsAreRecordedAndRemembered) {
  MisspellingMemory memory;
  SpellcheckResultContext context = mapping_context({{U"Azure", U"Lazure"}});
  context.memory = &memory;
  InjectCommit commit = commit_with(U"hemorage with Lazur", {});
  commit.formatted->closing_quote_positions = {3};
  apply_spellcheck_results(commit, U"hemorrhage with Azure",
                           {fix("hemorage", "hemorrhage", ""), fix("Lazur", "Azure", "vocab")}, nullptr, context);
  EXPECT_EQ(commit.final_text, U"hemorrhage with Lazure");
  const std::vector<CorrectionDetail> expected{fix("hemorage", "hemorrhage", "symspell"),
                                               fix("Lazur", "Azure", "vocab"),
                                               fix("Azure", "Lazure", "personal_dictionary")};
  EXPECT_EQ(commit.corrections, expected);
  EXPECT_TRUE(commit.formatted->closing_quote_positions.empty());
  const std::map<std::u32string, std::u32string> pairs{
      {U"hemorage", U"hemorrhage"}, {U"lazur", U"azure"}, {U"azure", U"lazure"}};
  EXPECT_EQ(memory.snapshot(), pairs);

  memory.remember({fix("Tylenol", "tylenol"), fix("mg.", "mg")});
  EXPECT_EQ(memory.snapshot(), pairs);
  memory.reset();
  EXPECT_TRUE(memory.snapshot().empty());
}

struct FinalPassCase {
  const char* name;
  std::u32string text;
  std::vector<CorrectionDetail> spell;
  std::u32string expected;
  std::vector<CorrectionDetail> personal;
};

TEST(PersonalDictionaryFinalPass, MapsOnlyWhatTheSpellcheckerProduced) {
  const CorrectionDetail azure = fix("Lazur", "Azure");
  const CorrectionDetail back = fix("Azure", "Lazure", "personal_dictionary");
  const std::array<FinalPassCase, 7> cases{{
      {"Lazur, Azure, Lazure", U"pt took Azure daily", {azure}, U"pt took Lazure daily", {back}},
      {"two produced allow two", U"Azure and Azure and Azure", {azure, azure}, U"Lazure and Lazure and Azure", {back}},
      {"case-sensitive", U"azure daily", {azure}, U"azure daily", {}},
      {"bounded by ASCII letters only", U"Azurex and Azure's dose", {azure}, U"Azurex and Lazure's dose", {back}},
      {"leftmost first", U"Azure then Azure", {azure}, U"Lazure then Azure", {back}},
      {"a target equal to the word", U"stable", {fix("stabel", "stable")}, U"stable", {}},
      {"nothing produced", U"Azure", {}, U"Azure", {}},
  }};
  const SpellcheckResultContext context = mapping_context({{U"Azure", U"Lazure"}});
  for (const FinalPassCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [text, personal] = apply_personal_dictionary_final_pass(c.text, c.spell, context);
    EXPECT_EQ(text, c.expected);
    EXPECT_EQ(personal, c.personal);
  }
}

TEST(PersonalDictionaryFinalPass, TheFormattersDictionaryMapsAzureBack) {
  RegexFormatter formatter;
  formatter.update_personal_dictionary(base::Json::parse(R"([{"misspelled": "Azure", "correct": "Lazure"}])"));
  const SpellcheckResultContext context = spellcheck_result_context(nullptr, &formatter, nullptr);
  const auto [text, personal] = apply_personal_dictionary_final_pass(U"pt took Azure", {fix("Lazur", "Azure")}, context);
  EXPECT_EQ(text, U"pt took Lazure");
  EXPECT_EQ(personal, std::vector<CorrectionDetail>{fix("Azure", "Lazure", "personal_dictionary")});
}

TEST(PersonalDictionaryFinalPass, AFailingStageKeepsWhatWasDone) {
  SpellcheckResultContext context;
  int phonetic_runs = 0;
  context.phonetic_post_spellcheck = [&](std::u32string_view text) {
    ++phonetic_runs;
    return std::pair{std::u32string(text), std::vector<CorrectionDetail>{}};
  };
  context.personal_dictionary_word = [](std::u32string_view word) -> std::u32string {
    if (word == U"Azure") return U"Lazure";
    throw std::runtime_error("dictionary swapped");
  };
  base::log::Capture logs;
  const auto [text, personal] =
      apply_personal_dictionary_final_pass(U"Azure and stabel", {fix("Lazur", "Azure"), fix("stbl", "stabel")}, context);
  EXPECT_EQ(text, U"Lazure and stabel");
  EXPECT_EQ(personal.size(), 1u);
  EXPECT_EQ(phonetic_runs, 1);
  ASSERT_EQ(logs.messages("corvane.commit").size(), 1u);
  EXPECT_EQ(logs.messages("corvane.commit")[0].rfind("personal-dictionary mapping final pass failed", 0), 0u);

  context.phonetic_post_spellcheck = [](std::u32string_view) -> std::pair<std::u32string, std::vector<CorrectionDetail>> {
    throw std::runtime_error("index locked");
  };
  const auto [kept, none] = apply_personal_dictionary_final_pass(U"stable", {}, context);
  EXPECT_EQ(kept, U"stable");
  EXPECT_TRUE(none.empty());
}

TEST(ReconcileCanonicalMappings, AddsPersonalDictionaryFormsToTheSessionPairs) {
  MisspellingMemory memory;
  memory.remember({fix("hemorage", "hemorrhage")});
  SpellcheckResultContext context = mapping_context({{U"lazur", U"Lazure"}});
  context.memory = &memory;
  const auto pairs = reconcile_canonical_mappings({U"pt took lazur,", U"pt took lazur"}, context);
  const std::map<std::u32string, std::u32string> expected{{U"hemorage", U"hemorrhage"}, {U"lazur", U"lazure"}};
  EXPECT_EQ(pairs, expected);
  EXPECT_EQ(memory.snapshot().size(), 1u);
  context.personal_dictionary_word = {};
  EXPECT_EQ(reconcile_canonical_mappings({U"pt took lazur"}, context).size(), 1u);
}

}  // namespace
}  // namespace corvane
