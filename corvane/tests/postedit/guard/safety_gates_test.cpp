/*
 * Runs edits through the whole guard to show which gate stops each one, or which exception lets it
 * through, and the exact line logged. Inputs differ in profile and structure hints, because these
 * switch gates on or relax them. Log lines mostly give lengths in place of text, so a changed
 * length or wording fails a row just as a wrong span does. A last stress test feeds very long
 * replacements through with many gates active.
 */
#include "corvane/postedit/guard/safety_gates.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "corvane/tests/postedit/guard/guard_run.h"

namespace corvane::guard {
namespace {

using test::find_edit;
using test::offset_edit;
using test::one_edit;
using test::run_guard;

// Replaces the whole set of hints, so anything set earlier on the input is lost.
PostEditGuardInput with_hints(PostEditGuardInput input, schemas::StructureHints hints) {
  input.structure_hints = std::move(hints);
  return input;
}

// The churn gate needs both settings: the same edit with the same timing hint is dropped under
// sealed_local and kept under owned_cleanup.
PostEditGuardInput with_profile(PostEditGuardInput input, std::string profile, schemas::StructureHints hints) {
  input.profile = std::move(profile);
  input.structure_hints = std::move(hints);
  return input;
}

// A 100-character target of distinct words whose word "pain" ends at
// `pain_end`.
std::u32string hundred_with_pain_ending_at(std::size_t pain_end) {
  // `pain_end` must be from 4 to 99. Below 4 the unsigned subtraction wraps around, and above 99
  // the text grows past 100 characters.
  std::u32string text;
  // Each block is two equal letters and a space. For an end of 80 the blocks must fit in 76
  // characters: 25 of them take 75, and one hyphen in front fills the rest. Padding at the front
  // keeps a space directly before "pain", so it stays a word of its own.
  for (char32_t letter = U'a'; text.size() + 3 <= pain_end - 4; ++letter) text += std::u32string(2, letter) + U" ";
  while (text.size() < pain_end - 4) text.insert(0, U"-");
  text += U"pain ";
  while (text.size() < 100) text += U"y";
  return text;
}

TEST(SafetyGates, EdgeCasesThroughTheEntry) {
  // Built by hand because one_edit takes a single edit, and this case is about how several are
  // numbered.
  PostEditGuardInput three{.target_text = U"Pt has pian today.", .dispatch_id = "d"};
  three.output.changed = true;
  // The second edit changes nothing and logs nothing but still uses up number 1, so the pronoun
  // edit is reported as #2.
  three.output.edits = {find_edit(U"pian", U"pain"), find_edit(U"today", U"today"), find_edit(U"Pt", U"He")};
  // With this hint, an edit that adds words may end at 80 of 100 characters but not at 81.
  const schemas::StructureHints fresh_edge = {{"fresh_right_edge", true}};
  // With no mode hint the numeric gate is strict, so "T05" to "T5" is dropped, and the mode name
  // is accepted in any letter case. The marker repair is judged on the whole line: the edit covers
  // "3." alone, yet the log shows the marker with its space. That finding then excuses the changed
  // number, which is why two lines appear.
  test::expect_guard_cases({
      {"the third edit prints #2; the unchanged one is silent", three,
       {{7, 11, U"pain", ""}},
       {"Post-edit dropped edit #2: introduces subject pronoun (old=\u20392 chars\u203a, new=\u20392 chars\u203a, dispatch_id=d)"}},
      {"new words ending at 80 of 100",
       with_hints(one_edit(hundred_with_pain_ending_at(80), offset_edit(76, 80, U"chest pain")), fresh_edge),
       {{76, 80, U"chest pain", ""}}, {}},
      {"new words ending at 81 of 100",
       with_hints(one_edit(hundred_with_pain_ending_at(81), offset_edit(77, 81, U"chest pain")), fresh_edge), {},
       {"Post-edit dropped edit #0: adds new words near fresh right edge (dispatch_id=d, old=\u20394 chars\u203a, "
        "new=\u203910 chars\u203a)"}},
      {"a sentence start is capitalised in the returned span",
       one_edit(U"Vitals stable. He reports pain.", find_edit(U"He reports", U"he states")),
       {{15, 25, U"He states", ""}},
       {"Post-edit auto-capitalized edit #0 to preserve sentence-start casing (old=\u203910 chars\u203a, new=\u20399 chars\u203a "
        "\u2192 \u20399 chars\u203a, dispatch_id=d)"}},
      {"a marker repair lets its number change", one_edit(U"3. Plan", offset_edit(0, 2, U"4.")),
       {{0, 2, U"4.", ""}},
       {"Post-edit edit #0: allowing safe numbered-list marker repair old='3. ' new='4. ' (dispatch_id=d)",
        "Post-edit edit #0: allowing numeric change from numbered-list marker repair (dispatch_id=d)"}},
      {"strict mode", one_edit(U"T05 fracture", find_edit(U"T05", U"T5")), {},
       {"Post-edit dropped edit #0: numeric change old=[\u20392 chars\u203a] new=[\u20391 char\u203a] (dispatch_id=d)"}},
      {"allow_same_token mode",
       with_hints(one_edit(U"T05 fracture", find_edit(U"T05", U"T5")), {{"numeric_guard_mode", std::string("allow_same_token")}}),
       {{0, 3, U"T5", ""}},
       {"Post-edit edit #0: allowing same-token numeric normalization (dispatch_id=d)"}},
      {"a hyphen between digits made a level under allow_same_token",
       with_hints(one_edit(U"L4-5 disc", find_edit(U"L4-5", U"L4-L5")), {{"numeric_guard_mode", std::string("ALLOW_SAME_TOKEN")}}),
       {{0, 4, U"L4-L5", ""}},
       {"Post-edit edit #0: allowing same-token numeric normalization (dispatch_id=d)"}},
      {"terminal punctuation churn under sealed_local with timing",
       with_profile(one_edit(U"Patient stable. Next", find_edit(U"stable.", U"stable;")), "sealed_local",
                    {{"timing_sensitive", true}}),
       {},
       {"Post-edit dropped edit #0: terminal_punct_churn (dispatch_id=d, profile=sealed_local)"}},
      {"no churn gate under owned_cleanup",
       with_profile(one_edit(U"Patient stable. Next", find_edit(U"stable.", U"stable;")), "owned_cleanup",
                    {{"timing_sensitive", true}}),
       {{8, 15, U"stable;", ""}}, {}},
  });
}

TEST(SafetyGates, FaultsDroppedWithTheirLine) {
  // The mode is wrapped in std::string because hints can also hold a bool, and a bare literal is a
  // pointer that could convert to one.
  const schemas::StructureHints same_token = {{"numeric_guard_mode", std::string("allow_same_token")}};
  // Relaxed mode still refuses a different number, so 2/6 to 3/6 is dropped. The decimal and
  // thousands rows log equal shapes on both sides, since the digit runs are the same and the
  // joining character is what changed. In the Roman row II accounts for the 2, but nothing
  // accounts for the added 5.
  test::expect_guard_cases({
      {"a number at the head of a list item rewritten", one_edit(U"3. 2 tablets daily", offset_edit(3, 4, U"5")), {},
       {"Post-edit dropped edit #0: numeric change old=[\u20391 char\u203a] new=[\u20391 char\u203a] (dispatch_id=d)"}},
      {"a Roman numeral beside an added number",
       one_edit(U"grade 2 murmur", find_edit(U"grade 2", U"grade II, 5 lesions")), {},
       {"Post-edit dropped edit #0: numeric change old=[\u20391 char\u203a] new=[\u20391 char\u203a] (dispatch_id=d)"}},
      {"another number inside one token",
       with_hints(one_edit(U"murmur 2/6 today", find_edit(U"2/6", U"3/6")), same_token), {},
       {"Post-edit dropped edit #0: numeric change old=[\u20391 char\u203a, \u20391 char\u203a] new=[\u20391 char\u203a, \u20391 char\u203a] (dispatch_id=d)"}},
      {"a decimal point made a hyphen", one_edit(U"for 3.5 days", find_edit(U"3.5 days", U"3-5 days")), {},
       {"Post-edit dropped edit #0: numeric change old=[\u20391 char\u203a, \u20391 char\u203a] new=[\u20391 char\u203a, \u20391 char\u203a] (dispatch_id=d)"}},
      {"a thousands comma made a point", one_edit(U"give 1,000 mg", find_edit(U"1,000 mg", U"1.000 mg")), {},
       {"Post-edit dropped edit #0: numeric change old=[\u20391 char\u203a, \u20393 chars\u203a] new=[\u20391 char\u203a, \u20393 chars\u203a] (dispatch_id=d)"}},
      {"a subject pronoun inserted", one_edit(U"reports chest pain", offset_edit(0, 0, U"He ")), {},
       {"Post-edit dropped edit #0: introduces subject pronoun (old=\u20390 chars\u203a, new=\u20393 chars\u203a, dispatch_id=d)"}},
  });
}

// The numeric and unit gates on the forms they allow and refuse, one edit
// each through the entry.
TEST(SafetyGates, NumbersAndUnitsThroughTheEntry) {
  const schemas::StructureHints same_token = {{"numeric_guard_mode", std::string("allow_same_token")}};
  // Switching number preservation off lets 15 become 25. The unit is "cm" on both sides, so the
  // unit gates have nothing to object to.
  PostEditGuardInput unguarded_numbers = one_edit(U"wound 15 cm long", find_edit(U"15 cm", U"25 cm"));
  unguarded_numbers.preserve_numbers = false;
  // "1 2" has no joining character, so adding a slash is accepted, while replacing an existing
  // join is not. In "4 lb.7 kg" the runs are 4 and 7, the same as in "4.7 kg", so the repair
  // passes silently, and 4.8 fails on the 8. Dropping "kg" after 70 keeps the number but is caught
  // as a lost fragment. "ft" is a known unit and "feet" does not stand in for it, so that edit
  // counts as a removal.
  test::expect_guard_cases({
      {"a level regrouped inside one token under allow_same_token",
       with_hints(one_edit(U"L45 disc bulge", find_edit(U"L45", U"L4-5")), same_token), {{0, 3, U"L4-5", ""}},
       {"Post-edit edit #0: allowing same-token numeric normalization (dispatch_id=d)"}},
      {"the same regrouping in strict mode", one_edit(U"L45 disc bulge", find_edit(U"L45", U"L4-5")), {},
       {"Post-edit dropped edit #0: numeric change old=[\u20392 chars\u203a] new=[\u20391 char\u203a, \u20391 char\u203a] (dispatch_id=d)"}},
      {"a slash between two numbers, its spaces joined", one_edit(U"ratio 1 2 today", find_edit(U"1 2", U"1 / 2")),
       {{6, 9, U"1/2", ""}}, {}},
      {"a grade as Roman numerals", one_edit(U"murmur grade 2/6 today", find_edit(U"grade 2/6", U"grade II/VI")),
       {{7, 16, U"grade II/VI", ""}},
       {"Post-edit edit #0: allowing Roman numeral conversion old=[\u20391 char\u203a, \u20391 char\u203a] new=[] (dispatch_id=d)"}},
      {"a corrupted decimal repaired", one_edit(U"weight 4 lb.7 kg today", find_edit(U"4 lb.7 kg", U"4.7 kg")),
       {{7, 16, U"4.7 kg", ""}}, {}},
      {"a corrupted decimal given other digits",
       one_edit(U"weight 4 lb.7 kg today", find_edit(U"4 lb.7 kg", U"4.8 kg")), {},
       {"Post-edit dropped edit #0: numeric change old=[\u20391 char\u203a, \u20391 char\u203a] new=[\u20391 char\u203a, \u20391 char\u203a] (dispatch_id=d)"}},
      {"the word after a trailing number dropped", one_edit(U"weight 70 kg", find_edit(U"weight 70 kg", U"weight 70.")),
       {},
       {"Post-edit dropped edit #0: trailing_numeric_fragment_collapse (old=\u203912 chars\u203a, new=\u203910 chars\u203a, "
        "dispatch_id=d)"}},
      {"a unit removed", one_edit(U"rail 3 ft long", find_edit(U"3 ft", U"3 feet")), {},
       {"Post-edit dropped edit #0: removes measurement unit (old=\u20394 chars\u203a, new=\u20396 chars\u203a, dispatch_id=d)"}},
      {"a unit added", one_edit(U"sat 50 today", find_edit(U"50", U"50%")), {},
       {"Post-edit dropped edit #0: adds measurement unit (old=\u20392 chars\u203a, new=\u20393 chars\u203a, dispatch_id=d)"}},
      {"numbers not preserved: only the unit gates judge", unguarded_numbers, {{6, 11, U"25 cm", ""}}, {}},
  });
}

TEST(SafetyGates, LongModelTextWithAnyLineBreakNeverEndsTheCall) {
  // Every gate on, and replacements of the largest size made of the runs
  // that could drive a pattern to its limits: spaces, marks, digits.
  std::u32string target;
  for (const std::u32string_view part : {U"Status post 2 days.\r\n", U"3. 4 lb.7 kg (x\n", U"He: said\u2028", U"1,000\r"}) {
    while (target.size() + part.size() < 10000 && target.size() % 2000 < 1900) target += part;
    target += U"\n\n";
  }
  // Brings the target to exactly 10000 characters, so the offsets used below, up to 10000, all lie
  // inside it.
  target.resize(10000, U' ');
  // Each replacement has at most 10000 characters. The first comes to 6 + 4000 + 4000 + 6 = 8012,
  // the second to 9993, and the last two to exactly 10000.
  const std::array<std::u32string, 4> replacements = {
      U"status" + std::u32string(4000, U' ') + std::u32string(4000, U'-') + U"post 2",
      std::u32string(9990, U'7') + U" mg",
      U"(" + std::u32string(9998, U'\'') + U"]",
      std::u32string(5000, U'\r') + std::u32string(5000, U'\n'),
  };
  // max_span_chars equals the target's length because the first edit of each group covers the
  // whole target.
  PostEditGuardInput input{
      .target_text = target, .max_span_chars = 10000, .dispatch_id = "d", .profile = "sealed_local"};
  input.structure_hints = schemas::StructureHints{
      {"preserve_structure", true}, {"timing_sensitive", true},
      {"numeric_guard_mode", std::string("allow_same_token")}};
  // One record of age 0 covers the whole target, so every edit below meets fresh text that has not
  // been post-edited.
  input.span_metadata = {schemas::SpanMetadata{.offset = 0, .length = 10000, .age_ms = 0, .source = "typed",
                                               .already_post_edited = false}};
  schemas::CommandSpan command;
  // The span covers offsets 21 to 23, which lie inside the whole-target edits but outside the
  // insertions at 4000 and the edits near the end.
  command.offset = 21;
  command.length = 2;
  input.command_spans = {command};
  input.output.changed = true;
  // Three edits for each of four replacements make twelve: the whole target, a pure insertion, and
  // a stretch near the end. They overlap on purpose, so edits also have to be judged against one
  // another.
  for (const std::u32string& replacement : replacements) {
    input.output.edits.push_back(offset_edit(0, 10000, replacement));
    input.output.edits.push_back(offset_edit(4000, 4000, replacement));
    // The cut to 990 characters matches the length of the stretch from 9000 to 9990 that it
    // replaces.
    input.output.edits.push_back(offset_edit(9000, 9990, replacement.substr(0, 990)));
  }
  // Returning at all is the main assertion, since a pattern that hit its limits could end the call
  // here. What was kept is checked for its bounds alone, not for its content.
  const test::GuardRun run = run_guard(input);
  for (const PostEditResultSpan& span : run.spans) {
    EXPECT_LE(0, span.start);
    EXPECT_LE(span.end, 10000);
  }
  // With this many conflicting edits at least one has to be reported, so an empty log would mean
  // that the gates had not run.
  EXPECT_FALSE(run.lines.empty());
}

TEST(SafetyGates, NumericListsPrintAsListsOfShapes) {
  // Each number is shown by its length, so "120" prints as 3 chars and its digits stay out of the
  // log. A length of one takes the singular "char", and an empty list prints bare brackets.
  EXPECT_EQ(numeric_list_text({}), "[]");
  EXPECT_EQ(numeric_list_text({U"2", U"120"}), "[\u20391 char\u203a, \u20393 chars\u203a]");
}

}  // namespace
}  // namespace corvane::guard
