// Whether a commit is only commands: the run test decides prose at the
// first letter no trigger covers. It must answer as removing every trigger
// (and macro) match and looking for a letter left does, over dictated text
// and over runs of the session's own triggers with and without a word of
// prose among them.
#include "corvane/preinject/pre_inject_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/unicode.h"
#include "base/utf.h"
#include "corvane/commands/phrase_match.h"
#include "corvane/intake/sync_slice_holds.h"
#include "corvane/session/engine_commands.h"
#include "corvane/tests/support/dictated_corpus.h"

namespace corvane {
namespace {

namespace uc = base::unicode;

bool has_letter(std::u32string_view text) { return std::any_of(text.begin(), text.end(), uc::is_letter); }

// The run test as a replacement of every match states it.
bool replaced_run(std::u32string_view text, const commands::CommandRegistry& registry,
                  const std::vector<std::u32string>& macros) {
  if (!has_letter(text)) return false;
  for (const std::u32string& word : sync_command_words(text)) {
    const std::u32string folded = uc::case_fold(word);
    if (folded == U"colon" || folded == U"period" || folded == U"quote") return false;
  }
  const auto to_space = [](const base::Match&) { return std::u32string(U" "); };
  std::u32string rest(text);
  if (!macros.empty()) rest = commands::phrase_pattern(macros)->replace(rest, to_space);
  rest = registry.trigger_phrase_pattern().replace(rest, to_space);
  return !has_letter(rest);
}

std::vector<std::u32string> run_texts(const commands::CommandRegistry& registry,
                                      const std::vector<std::u32string>& macros) {
  std::vector<std::u32string> phrases = macros;
  for (const commands::VoiceCommandDef& command : registry.all_commands()) {
    if (commands::is_speakable_command_trigger(command.trigger_phrase())) phrases.push_back(command.trigger_phrase());
  }
  const std::vector<std::u32string> joins = {U" ", U", ", U". ", U"  ", U"\n", U"-"};
  const std::vector<std::u32string> prose = {U"patient", U"x", U"\u00E9", U"Plan", U"2", U"colon"};
  std::mt19937 rng(23);
  std::vector<std::u32string> texts = {U"", U"  ", U"...", U"12 34", U" next line ", U"Next, line."};
  for (int i = 0; i < 1500; ++i) {
    std::u32string text = i % 3 == 0 ? U" " : U"";
    const std::size_t count = 1 + rng() % 5;
    const std::size_t prose_at = i % 2 == 0 ? rng() % (count + 1) : count + 1;
    for (std::size_t k = 0; k <= count; ++k) {
      if (k == prose_at) text += prose[rng() % prose.size()] + joins[rng() % joins.size()];
      if (k < count) text += phrases[rng() % phrases.size()] + joins[rng() % joins.size()];
    }
    if (i % 5 == 0) text = uc::to_upper(text);
    texts.push_back(std::move(text));
  }
  for (const test::SeededDictation& dictation : test::seeded_dictations(43, 400)) texts.push_back(dictation.text);
  return texts;
}

TEST(PreInjectCommands, CommandRunAnswersAsRemovingEveryMatch) {
  const auto registry = session_command_registry(ColonCommandMode::STANDARD, false);
  const std::vector<std::vector<std::string>> macro_lists = {{}, {"insert normal exam", "my signature", "ros"}};
  for (const std::vector<std::string>& macro_list : macro_lists) {
    std::vector<std::u32string> macros;
    for (const std::string& macro : macro_list) macros.push_back(base::utf8_to_u32(macro));
    const PreInjectCommandSnapshot snapshot(true, registry, macro_list, ColonCommandMode::STANDARD);
    int runs = 0;
    for (const std::u32string& text : run_texts(*registry, macros)) {
      const bool expected = replaced_run(text, *registry, macros);
      runs += expected ? 1 : 0;
      ASSERT_EQ(snapshot.is_command_run(text), expected) << base::u32_to_utf8(text);
    }
    // Both answers are exercised.
    EXPECT_GT(runs, 100);
  }
}

}  // namespace
}  // namespace corvane
