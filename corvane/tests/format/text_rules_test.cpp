/*
 * Checks the text rules that clean a dictated chunk, first one at a time and then chained through
 * the formatter. Rules that map text to text run over tables of input and expected output, with
 * control characters made visible in failure messages. The blank-run rule is instead compared with
 * a regex model over every short text of a small alphabet. The last tests run the whole pipeline
 * without and with voice commands, where the order of the rules shows.
 */
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/regex.h"
#include "base/utf.h"
#include "corvane/commands/list_sentinels.h"
#include "corvane/commands/processor.h"
#include "corvane/commands/registry.h"
#include "corvane/format/regex_formatter.h"
#include "corvane/format/rules/casing.h"
#include "corvane/format/rules/disfluencies.h"
#include "corvane/format/rules/repeats.h"
#include "corvane/format/rules/sentinel_punct.h"
#include "corvane/format/rules/spacing.h"
#include "corvane/format/rules/stt_artifacts.h"
#include "corvane/format/rules/text_tables.h"
#include "corvane/format/rules/units.h"

namespace corvane {
namespace {

using base::u32_to_utf8;
using base::utf8_to_u32;

using Step = std::function<std::u32string(std::u32string_view)>;

// One input and its exact expected output; a row with both sides equal pins text that the rule
// must leave alone.
struct Row {
  std::u32string input;
  std::u32string expected;
};

// Shows control characters, so that a sentinel or a line break in a failure
// message is readable.
std::string shown(std::u32string_view text) {
  // Line breaks and tabs become escapes, and other characters below 0x20 become their decimal code
  // in angle brackets, so code 7 prints as "<7>". The rest goes out as UTF-8, one code point at a
  // time.
  std::string out;
  for (const char32_t c : text) {
    if (c == U'\n') {
      out += "\\n";
    } else if (c == U'\t') {
      out += "\\t";
    } else if (c < 0x20) {
      out += "<" + std::to_string(static_cast<int>(c)) + ">";
    } else {
      out += u32_to_utf8(std::u32string(1, c));
    }
  }
  return out;
}

// Both sides pass through shown() before the comparison, so a mismatch prints in readable form.
// EXPECT lets the remaining rows run after a failure.
void expect_rows(const Step& step, const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    EXPECT_EQ(shown(step(row.input)), shown(row.expected)) << "input: " << shown(row.input);
  }
}

// Joins pieces around a sentinel, whose constants are taken here as string views. The last piece
// may be left out for rows that end at the sentinel.
std::u32string with(std::u32string_view a, std::u32string_view b, std::u32string_view c = {}) {
  std::u32string out(a);
  out += b;
  out += c;
  return out;
}

TEST(StripDisfluencies, FillersAndTrailingEllipsesGo) {
  // Fillers match as whole words in either case, so "umbrella" stays, and "hmm" and "mm" are not
  // on the list. Between two words one blank survives, but a filler at the start or end leaves its
  // blank behind: "uhm ok uhmm" gives " ok ". Trimming that is left to later spacing work. Runs of
  // three or more dots go too, together with a blank before them.
  expect_rows(rules::strip_disfluencies, {
      {U"the um patient", U"the patient"},
      {U"pain uh, then", U"pain, then"},
      {U"Umm uhh yes", U" yes"},
      {U"uhm ok uhmm", U" ok "},
      {U"umbrella hmm mm", U"umbrella hmm mm"},
      {U"um", U""},
      {U"he was... tired", U"he was tired"},
      {U"wait .... there", U"wait there"},
      {U"", U""},
  });
}

TEST(NormalizeSttArtifacts, RecogniserArtefactsAreRepaired) {
  // The hard choice is a split decimal against a numbered list. "dose 1. 5" joins to 1.5 because
  // nothing follows the 5, while in "items 4. 5." the second number has its own dot, so both stay
  // list numbers. Number labels repeated at a line start shrink to one, as in "2. 2. 2. second". A
  // degree sign makes the word "degrees" redundant, also when the sign is preceded by a stray
  // U+00C2, which is kept. "mcg /kg" closes up but "mg /Kg" does not, so case matters there.
  expect_rows(rules::normalize_stt_artifacts, {
      {U"temp 98 . 6 today", U"temp 98.6 today"},
      {U"dose 1. 25 mg", U"dose 1.25 mg"},
      {U"items 1. 2. 3. done", U"items 1. 2. 3. done"},
      {U"1. 2. 3. ", U"1. 2. 3. "},
      {U"1. 2. 3.", U"1. 2. 3."},
      {U"items 4. 5.", U"items 4. 5."},
      {U"dose 1. 5", U"dose 1.5"},
      {U"38\u00B0C degrees", U"38\u00B0C"},
      {U"101 \u00B0F DEGREES", U"101 \u00B0F"},
      {U"30\u00C2\u00B0 Degree", U"30\u00C2\u00B0"},
      {U"flexion 30 degrees", U"flexion 30\u00B0"},
      {U"a 30-degree angle", U"a 30\u00B0 angle"},
      {U"open (see above", U"(see above"},
      {U"note) close here", U"note) here"},
      {U"note close (", U"note )"},
      {U"note closed (", U"note )"},
      {U"2+ plus edema", U"2+ edema"},
      {U"new recent labs", U"Recent labs"},
      {U"3. 3. item", U"3. item"},
      {U"first\n  2. 2. 2. second", U"first\n  2. second"},
      {U"give 2 and a half milligrams", U"give 2.5 mg"},
      {U"mcg /kg", U"mcg/kg"},
      {U"mg /Kg", U"mg /Kg"},
  });
}

TEST(StripPunctAfterSentinels, RecogniserMarksAfterAListCommandGo) {
  // An item sentinel carries its own number text, so the rule must recognise the end of that
  // payload before it looks for marks.
  const std::u32string item = item_sentinel(U"3");
  // Marks after a sentinel go together with the blanks around them: " . " and a tab before "b"
  // leave just "b". The END row has a blank but no mark, and its blank stays. Marks that follow
  // ordinary words are untouched.
  expect_rows(rules::strip_trailing_punct_after_formatting_sentinels, {
      {with(U"\n", SENTINEL_NEXT, U", patient"), with(U"\n", SENTINEL_NEXT, U"patient")},
      {with(U"\n", SENTINEL_START_BULLET_DOT, U"."), with(U"\n", SENTINEL_START_BULLET_DOT)},
      {with(U"a", SENTINEL_NEXT, U" . \tb"), with(U"a", SENTINEL_NEXT, U"b")},
      {with(U"\n", item, U",!"), with(U"\n", item)},
      {with(U"\n", SENTINEL_END, U" next"), with(U"\n", SENTINEL_END, U" next")},
      {U"a, b. c!", U"a, b. c!"},
  });
}

// The one pass gives what four substitutions in a row give, over every
// text of up to six characters from blanks, line breaks and two others.
TEST(CollapseBlankRuns, AgreesWithTheFourSubstitutionsOnEveryShortText) {
  // The order of the model matters. In "\n \n \n" the first substitution removes the blanks and
  // leaves three breaks in a row, which the third then cuts to two. Were the third to run first,
  // it would find no run of three.
  const std::array<base::Regex, 4> patterns = {
      base::Regex(UR"([ \t]+\n)"), base::Regex(UR"(\n[ \t]+)"), base::Regex(UR"(\n{3,})"), base::Regex(UR"([ \t]{2,})")};
  const std::array<std::u32string_view, 4> replacements = {U"\n", U"\n", U"\n\n", U" "};
  // The carriage return is there as an ordinary character: the patterns name neither it as a blank
  // nor as a line break, so the single pass must not treat it as one.
  constexpr std::u32string_view kAlphabet = U" \t\nx\r";
  std::vector<std::u32string> texts = {U""};
  // Each round extends the texts of the previous length by every letter of the alphabet. With five
  // letters and lengths 0 to 6 that makes 1 + 5 + 25 + 125 + 625 + 3125 + 15625 = 19531 texts.
  for (std::size_t length = 1; length <= 6; ++length) {
    std::vector<std::u32string> longer;
    for (const std::u32string& text : texts) {
      // The list also holds the shorter texts of earlier rounds; extending those again would
      // produce duplicates.
      if (text.size() + 1 != length) continue;
      for (const char32_t c : kAlphabet) longer.push_back(text + c);
    }
    // Added after the inner loop has ended, since growing the vector while iterating over it would
    // invalidate the loop's iterators and the reference to the current text.
    texts.insert(texts.end(), longer.begin(), longer.end());
  }
  for (const std::u32string& text : texts) {
    std::u32string expected = text;
    for (std::size_t i = 0; i < patterns.size(); ++i) expected = patterns[i].replace(expected, replacements[i]);
    // ASSERT stops at the first mismatch. The texts are ordered by length, so the one reported is
    // among the shortest that fail.
    ASSERT_EQ(shown(rules::collapse_blank_runs(text)), shown(expected)) << "input: " << shown(text);
  }
}

TEST(DedupeAdjacentRepeats, ImmediateRepeatsCollapse) {
  // The first copy survives with its casing, as in "Patient patient". Three copies of "yes" come
  // down to two, not one, and "no no" is left alone. Phrases collapse as well, even with a number
  // inside. "new line" and "new paragraph" are exempt because saying them twice asks for two
  // breaks; "old line" shows that the exemption belongs to those phrases and not to the word
  // "line".
  expect_rows(rules::dedupe_adjacent_repeats, {
      {U"no no", U"no no"},
      {U"Patient patient is stable", U"Patient is stable"},
      {U"stable\nstable today", U"stable today"},
      {U"yes yes yes", U"yes yes"},
      {U"the theory", U"the theory"},
      {U"x-ray X-RAY", U"x-ray"},
      {U"blood pressure  blood pressure today", U"blood pressure today"},
      {U"heart rate 80  heart rate 80 bpm", U"heart rate 80 bpm"},
      {U"old line  old line today", U"old line today"},
      {U"new line  new line today", U"new line  new line today"},
      {U"New Paragraph  new paragraph today", U"New Paragraph  new paragraph today"},
  });
}

TEST(CapitalizeAfterSentence, SentenceEndsLineStartsAndColons) {
  // The second argument switches off capitals after a colon and is false here, so this table
  // covers both sentence ends and colons.
  const Step on = [](std::u32string_view t) { return rules::capitalize_after_sentence(t, false); };
  // After a full stop, "and", "but" and "or" stay lowercase, because the recogniser often splits a
  // sentence there. They match as whole words, so "andrew" is still raised, and "?" and "!" make
  // no such exception. "e.g." ends no sentence, while "Dr." is followed by a name and does raise
  // it. A line start capitalizes even after a comma. After a colon, unit and lab tokens such as
  // "mg" and "ph" keep their case.
  expect_rows(on, {
      {U"see e.g. the chart", U"see e.g. the chart"},
      {U"seen by Dr. smith", U"seen by Dr. Smith"},
      {U"take 5. then rest", U"take 5. Then rest"},
      {U"stop. and then", U"stop. and then"},
      {U"stop. but not", U"stop. but not"},
      {U"stop. or not", U"stop. or not"},
      {U"stop. andrew came", U"stop. Andrew came"},
      {U"really? and then", U"really? And then"},
      {U"wow! but", U"wow! But"},
      {U"end.\n\nnext", U"end.\n\nNext"},
      {U"a,\n  b", U"a,\n  B"},
      {U"hello. world", U"hello. World"},
      {U"hello", U"hello"},
      {U"Plan: start aspirin", U"Plan: Start aspirin"},
      {U"Dose: mg daily", U"Dose: mg daily"},
      {U"Urine: ph 6", U"Urine: ph 6"},
      {U"Level: iu", U"Level: iu"},
      {U"Labs: eGFR low", U"Labs: EGFR low"},
  });
  // With the switch on, the word after a colon keeps its case, but sentence ends still capitalize.
  const Step off = [](std::u32string_view t) { return rules::capitalize_after_sentence(t, true); };
  expect_rows(off, {
      {U"Plan: start aspirin", U"Plan: start aspirin"},
      {U"done. next", U"done. Next"},
  });
}

TEST(FixLetterDesignatorCasing, LitreAndVitaminLetters) {
  // A lone "l" is raised when it stands as its own word, including after a range such as "1.5–2"
  // or before a hyphen. Joined to a digit or other letters, as in "1l" or "ml", it stays. After
  // "vitamin" a letter is raised only if it is a known designator with a plausible number, so "f"
  // and "b123" stay. "b12" is raised without the word "vitamin" too, but not inside "Ab12".
  expect_rows(rules::fix_letter_designator_casing, {
      {U"1.5\u20132 l/day", U"1.5\u20132 L/day"},
      {U"2 l", U"2 L"},
      {U"l", U"L"},
      {U"L", U"L"},
      {U"5 ml of oil", U"5 ml of oil"},
      {U"1l", U"1l"},
      {U"l-arginine", U"L-arginine"},
      {U"vitamin b12", U"vitamin B12"},
      {U"Vitamin d3", U"Vitamin D3"},
      {U"VITAMIN k", U"VITAMIN K"},
      {U"vitamins d", U"vitamins D"},
      {U"vitamin f", U"vitamin f"},
      {U"vitamin b123", U"vitamin b123"},
      {U"b12 and folate", U"B12 and folate"},
      {U"Ab12", U"Ab12"},
  });
}

TEST(ProtectedLowercaseToken, UnitAndLabTokensKeepTheirCasing) {
  struct Case {
    std::u32string word;
    bool protected_token;
  };
  // The lookup ignores case but needs the whole token: "MG" is protected, "mgs" is not, and an
  // empty word never is.
  const std::vector<Case> cases = {{U"MG", true},   {U"Ph", true},  {U"mL", true}, {U"iu", true},
                                   {U"ng", true},   {U"mmHg", true}, {U"", false},  {U"mgs", false},
                                   {U"start", false}};
  for (const Case& c : cases) EXPECT_EQ(corvane::is_protected_lowercase_token(c.word), c.protected_token) << shown(c.word);
  // Titles are looked up without their dot. "etc" is no title, so a stop after it can still be
  // treated as a sentence end.
  EXPECT_TRUE(rules::is_title_abbreviation(U"Dr"));
  EXPECT_FALSE(rules::is_title_abbreviation(U"etc"));
}

TEST(CleanSpacing, MarksBracketsAndLineBreaks) {
  // The rules interact, so many rows need several of them. In "word. (New sentence.)" the stop
  // before the bracket goes and the inner one moves out, giving "word (New sentence)."; dotted
  // abbreviations such as "e.g." are exempt. A stop before "And" is removed and the word lowered,
  // but not after "Dr." or "vs.". A colon or comma gains a blank unless it sits inside a number:
  // "BP:120" is spaced, while "10:30" and "1,000" are not. "x 3" closes up before doses or tablets
  // but not before days.
  expect_rows(rules::clean_spacing, {
      // Decimal points, blanks before marks and inside brackets.
      {U"3, .5", U"3.5"},
      {U"3;.5 mg", U"3.5 mg"},
      {U"word , next", U"word, next"},
      {U"( note )", U"(note)"},
      {U"{a} b", U"{a}b"},
      // Marks beside line breaks.
      {U"first\n. second", U"first\nsecond"},
      {U"\n.", U"\n."},
      {U"item,\nnext", U"item\nnext"},
      // Marks beside brackets.
      {U"word, (note)", U"word (note)"},
      {U"the end!(note)", U"the end (note)"},
      {U"word. (New sentence.)", U"word (New sentence)."},
      {U"e.g. (note)", U"e.g. (note)"},
      {U"(see above.)", U"(see above)."},
      {U"word.) .", U"word)."},
      {U"(i.e.)", U"(i.e.)"},
      {U"(a; b,)", U"(a; b)"},
      {U"( , 2 years)", U"(2 years)"},
      // A sentence the recogniser split before a conjunction.
      {U"pain. And then", U"pain and then"},
      {U"pain.\nAnd then", U"pain and then"},
      {U"today. And then", U"today and then"},
      {U"take 2 tabs. Or not", U"take 2 tabs or not"},
      {U"Dr. And", U"Dr. And"},
      {U"vs. or", U"vs. or"},
      {U"e.g. and", U"e.g. and"},
      {U"A. and", U"A. and"},
      {U"etc. and so", U"etc and so"},
      {U"bid.And", U"bid. And"},
      // Doubled and conflicting marks.
      {U",,", U","},
      {U"ok !!", U"ok!"},
      {U"a;;b", U"a; b"},
      {U"?!", U"?!"},
      {U"..", U"."},
      {U"...", U"..."},
      {U"a. :b", U"a: b"},
      {U"a,:b", U"a: b"},
      {U"a.,b", U"a. b"},
      // Slashes.
      {U"and / or", U"and/or"},
      {U"120 / 80", U"120/80"},
      {U"mg/dL", U"mg/dL"},
      {U"yes \\ no", U"yes\\no"},
      // The space after marks, and dotted abbreviations.
      {U"end.Next", U"end. Next"},
      {U"U.S.A.", U"U.S.A."},
      {U"e.g.", U"e.g."},
      {U"a.m.", U"a.m."},
      {U"q.i.d.", U"q.i.d."},
      {U"p.o.", U"p.o."},
      {U"3.5", U"3.5"},
      {U"Ph.D.", U"Ph. D."},
      {U"e. g", U"e. g"},
      {U"a,b", U"a, b"},
      {U"a,5", U"a, 5"},
      {U"1,000", U"1,000"},
      {U"BP:120", U"BP: 120"},
      {U"10:30", U"10:30"},
      {U"a;b", U"a; b"},
      {U"a;5", U"a; 5"},
      // Numbers and words.
      {U"day3", U"day 3"},
      {U"B12", U"B12"},
      {U"SpO2", U"SpO2"},
      {U"x 3 doses", U"x3 doses"},
      {U"X 2 Tablets", U"x2 Tablets"},
      {U"x 3 days", U"x 3 days"},
      {U"stage3a", U"stage 3a"},
      {U"Stage2B", U"Stage 2B"},
      // Line breaks and blank runs.
      {U"a\n\n\n\nb", U"a\n\nb"},
      {U"a  b", U"a b"},
      {U" \tword \t", U"word"},
      {U"\nword\n", U"\nword\n"},
      {U"a \t\n\t b", U"a\nb"},
      {U"", U""},
  });
}

// Spacing cleanup gives the same result here as the sentinel rule tested above. The line break
// before the sentinel must survive, since the sentinel's place at a line start depends on it.
TEST(CleanSpacing, SentinelMarksGoWithTheirBlanks) {
  expect_rows(rules::clean_spacing, {
      {with(U"pain\n", SENTINEL_NEXT, U", patient"), with(U"pain\n", SENTINEL_NEXT, U"patient")},
      {with(U"list\n", SENTINEL_START, U"."), with(U"list\n", SENTINEL_START)},
  });
}

// The dotted-abbreviation test before a bracket reads a bounded window; far
// from the start of a long text it answers as it does near it.
TEST(CleanSpacing, DottedAbbreviationBeforeABracketFarIntoTheText) {
  // The prefix is made longer than three context windows, so the window cannot reach the start of
  // the text when it examines the bracket.
  std::u32string prefix;
  while (prefix.size() < 3 * rules::kMarkContextWindow) prefix += U"and then the patient ";
  // The dots inside the word decide: "i.e." keeps its stop and gains no blank, while "ie." counts
  // as an ordinary word, loses the stop and gets a blank before the bracket.
  expect_rows(rules::clean_spacing, {
      {prefix + U"e.g. (note)", prefix + U"e.g. (note)"},
      {prefix + U"word. (New sentence.)", prefix + U"word (New sentence)."},
      {prefix + U"i.e.(x)", prefix + U"i.e.(x)"},
      {prefix + U"ie.(x)", prefix + U"ie (x)"},
  });
}

// Rows whose result the chunk pipeline states as a whole; no command
// processor, so the words stay as dictated.
TEST(FormatTaggedTextRules, WholePipelineResults) {
  // A formatter built without arguments has no command processor, so phrases such as "new line"
  // would pass as plain words.
  const RegexFormatter formatter;
  // These rows depend on the order of the rules. "dose 1. 5 today" must be joined to 1.5 before
  // sentence ends are looked for, and fillers must be gone before blanks and commas are tidied.
  // The first word of a chunk is not raised: "patient patient" becomes a lowercase "patient".
  expect_rows([&](std::u32string_view t) { return formatter.format_tagged(t).text; },
              {
                  {U"the um patient uh , reports pain. And then it stopped", U"the patient, reports pain and then it stopped"},
                  {U"word. (New sentence.)", U"word (New sentence)."},
                  {U"3, .5", U"3.5"},
                  {U"pain. And then", U"pain and then"},
                  {U"Ph.D.", U"Ph. D."},
                  {U"dose 1. 5 today. then rest", U"dose 1.5 today. Then rest"},
                  {U"b12 and folate. vitamin d low", U"B12 and folate. Vitamin D low"},
                  {U"patient patient is stable", U"patient is stable"},
                  {U"Plan: start 2 l/day", U"Plan: Start 2 L/day"},
              });
}

// With the built-in commands: the recogniser's marks after a list command go,
// the ellipsis a command produces survives the hesitation strip, and "new
// line" said twice gives two line breaks.
TEST(FormatTaggedTextRules, WithVoiceCommands) {
  // The processor and registry are held through shared pointers to const, so the formatter can use
  // them but not change them.
  const RegexFormatter formatter(
      std::make_shared<const commands::CommandProcessor>(std::make_shared<const commands::CommandRegistry>()));
  // The ellipsis row needs the hesitation strip to run before the command writes its dots, since
  // that strip would delete them. The double "new line" row relies on the exemption in the repeat
  // rule; without it one break would be lost. The word after a line break is raised, while the
  // word after a list sentinel keeps its case.
  expect_rows([&](std::u32string_view t) { return formatter.format_tagged(t).text; },
              {
                  {U"pain next item, patient stable", with(U"pain\n", SENTINEL_NEXT, U"patient stable")},
                  {U"insert bullet list. aspirin", with(U"\n", SENTINEL_START_BULLET_DOT, U"aspirin")},
                  {U"wait ellipsis then", U"wait... Then"},
                  {U"first new line new line second", U"first\n\nSecond"},
              });
}

}  // namespace
}  // namespace corvane
