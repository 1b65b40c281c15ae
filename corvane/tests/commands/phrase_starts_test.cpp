#include "corvane/commands/phrase_starts.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/regex.h"
#include "base/utf.h"
#include "corvane/commands/phrase_match.h"
#include "corvane/commands/registry.h"
#include "corvane/tests/support/dictated_corpus.h"

namespace corvane::commands {
namespace {

using Phrases = std::vector<std::u32string>;
using Spans = std::vector<std::pair<std::size_t, std::size_t>>;

Phrases built_in_simple_triggers() {
  const CommandRegistry registry;
  Phrases out;
  for (const VoiceCommandDef& command : registry.simple_commands()) out.push_back(command.trigger_phrase());
  return out;
}

// The alternation tried only where the scan says, against a full search.
void expect_same_matches(const Phrases& phrases, std::u32string_view text) {
  const auto pattern = phrase_pattern(phrases);
  Spans everywhere;
  for (const base::Match& m : pattern->find_all(text)) everywhere.emplace_back(m.start(), m.end());
  Spans scanned;
  pattern->for_each_at_starts(text, PhraseStarts(phrases).in(text),
                              [&](const base::Match& m) { scanned.emplace_back(m.start(), m.end()); });
  EXPECT_EQ(scanned, everywhere) << "text: " << base::u32_to_utf8(text);
}

TEST(PhraseStarts, TheAlternationTriedWhereTheScanSaysMatchesAsEverywhere) {
  const std::vector<std::u32string> texts = {
      U"", U"c", U"comma", U"Comma, PERIOD. new line\nnew  paragraph", U"x-ray x ray X, ray xray",
      U"a b a", U"_comma 1comma comma1 comma_", U"dash-dash -dash --dash", U" comma  comma",
      U"\u212Aelvin kelvin \u017Ftop stop", U"caf\u00E9 comma \u00E9comma comma\u00E9", U"q.u.o.t.e quote",
      U"open quote close quote open-quote", U"semi colon semicolon semi-colon", U"go\tgo\u00A0go",
  };
  const std::vector<Phrases> phrase_sets = {
      built_in_simple_triggers(),
      // One-character words, marks at a phrase's start or end, and a blank.
      {U"x ray", U"a", U"-dash", U" comma", U"ok go", U"go", U"  ", U"dash-"},
      // Text outside ASCII that matches an ASCII phrase, ignoring case.
      {U"kelvin", U"stop"},
      // A phrase beginning outside ASCII: every word boundary is tried.
      {U"\u00E9comma", U"stop"},
      {U"k\u00E9lvin", U"stop"},
  };
  for (const Phrases& phrases : phrase_sets) {
    for (const std::u32string& text : texts) expect_same_matches(phrases, text);
  }
  expect_same_matches(built_in_simple_triggers(), test::dictated_text(16 * 1024));
}

// Words that share their first letters with a phrase's first word, and
// first words that end in a mark, a digit or text outside ASCII.
TEST(PhraseStarts, WordsLongerOrShorterThanAPhrasesFirstWordMatchAsEverywhere) {
  const std::vector<std::u32string> texts = {
      U"commander com comma's comma! commas co, comma", U"newline new-line new line newer line ne line",
      U"e.g. e.g e. g. eg e.gx", U"don't dont don\u2019t don't stop", U"x2 ray x2ray x 2 ray X2, ray",
      U"stop\u212A stops sto\u017F stop\u00E9 stop\u201D",
  };
  const std::vector<Phrases> phrase_sets = {
      built_in_simple_triggers(),
      {U"comma", U"new line", U"e.g.", U"don't stop", U"x2 ray", U"stop"},
      {U"sto", U"new", U"co"},
  };
  for (const Phrases& phrases : phrase_sets) {
    for (const std::u32string& text : texts) expect_same_matches(phrases, text);
  }
}

// After a first word that only goes on, the scan reads the separator and
// the second word: marks, blanks of every kind, glued and longer words.
TEST(PhraseStarts, SecondWordsAfterEverySeparatorMatchAsEverywhere) {
  const std::vector<std::u32string> texts = {
      U"x ray x- ray x -ray x.\tray x\u00a0ray x\u2003ray x\u001cray x_ray x ray's x rays x  Ray X ,ray",
      U"new line new-line new  line new\nline new. line new.. line newline new lines new l\u00ednea",
      U"open quote open\u00a0quote open- quote open \u212Aquote open \u017Fquote open q1 open -  quote",
      U"e.g. x e line e.g x e. line e  line", U"stop x ray stop", U"new\u0085line new\u200bline new\x1fline",
  };
  const std::vector<Phrases> phrase_sets = {
      built_in_simple_triggers(),
      {U"x ray", U"new line", U"open quote", U"x ray stop", U"open q1"},
      // A lead that also ends a phrase, or goes on with a mark or a word
      // that begins outside ASCII or with a mark, stays open.
      {U"new", U"new line", U"x ray"},
      {U"e.g. x", U"e line", U"open -quote", U"open \u00e9quote"},
  };
  for (const Phrases& phrases : phrase_sets) {
    for (const std::u32string& text : texts) expect_same_matches(phrases, text);
  }
}

}  // namespace
}  // namespace corvane::commands
