/*
 * Drives the edit guard from its option parsing to its final answer. The option test checks how
 * loosely typed hints and profile names become settled values. The other tests build a guard
 * input, run it, and compare both the accepted spans and the log lines in full, so a missing,
 * extra or reordered line fails as surely as a wrong span. Edits are numbered from 0 in these
 * lines.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "corvane/postedit/guard/validate.h"
#include "corvane/tests/postedit/guard/guard_run.h"

namespace corvane::guard {
namespace {

using test::find_edit;
using test::GuardRun;
using test::offset_edit;
using test::one_edit;
using test::preserving_structure;
using test::run_guard;
using Lines = std::vector<std::string>;
using Spans = std::vector<PostEditResultSpan>;

TEST(GuardOptions, HintsAndProfile) {
  // The values mix text, integers and booleans on purpose, since the coercions must accept each
  // kind.
  const schemas::StructureHints hints = {
      {"yes", std::string("  YeS ")}, {"two_text", std::string("2")}, {"two", std::int64_t{2}},
      {"zero", std::int64_t{0}},      {"empty", std::string()},        {"off", false},
      {"blank", std::string("   ")},  {"five", std::int64_t{5}},      {"on", true},
      {"word", std::string(" Allow_Same_Token ")},
  };
  struct BoolCase {
    const char* key;
    bool expected_with_false_default;
    bool expected_with_true_default;
  };
  // Text that is no known yes or no falls back to the default: "2" as text follows the default,
  // while the integer 2 is true because it is not zero. Text is trimmed and its case ignored, so "
  // YeS " is true.
  const std::array<BoolCase, 7> bools{{
      {"yes", true, true},
      {"two_text", false, true},
      {"two", true, true},
      {"zero", false, false},
      {"empty", false, false},
      {"off", false, false},
      {"missing", false, true},
  }};
  for (const BoolCase& c : bools) {
    EXPECT_EQ(coerce_structure_hint_bool(hints, c.key, false), c.expected_with_false_default) << c.key;
    EXPECT_EQ(coerce_structure_hint_bool(hints, c.key, true), c.expected_with_true_default) << c.key;
  }
  struct TextCase {
    const char* key;
    const char* expected;
  };
  // Text is trimmed but keeps its case, and text that is blank after trimming counts as missing. A
  // boolean is spelled with a capital, "True".
  const std::array<TextCase, 5> texts{{
      {"blank", "dflt"}, {"five", "5"}, {"on", "True"}, {"word", "Allow_Same_Token"}, {"missing", "dflt"}}};
  for (const TextCase& c : texts) {
    EXPECT_EQ(coerce_structure_hint_str(hints, c.key, "dflt"), c.expected) << c.key;
  }
  struct ProfileCase {
    const char* given;
    const char* expected;
  };
  // Names are trimmed but compared with their case, so "OWNED_CLEANUP" is unknown. An unknown name
  // becomes sealed_local instead of failing.
  const std::array<ProfileCase, 6> profiles{{
      {" owned_cleanup\t", "owned_cleanup"},
      {"OWNED_CLEANUP", "sealed_local"},
      {"macro", "sealed_local"},
      {"document_background", "sealed_local"},
      {"", "sealed_local"},
      {"sealed_local", "sealed_local"},
  }};
  for (const ProfileCase& c : profiles) {
    EXPECT_EQ(normalize_profile(c.given), c.expected) << c.given;
  }
}

struct EntryCase {
  const char* name;
  PostEditGuardInput input;
  Spans spans;
  Lines lines;
};

// Takes the input by value, so the caller's copy stays as it was. Leaving out hints clears
// whatever hints the input carried.
PostEditGuardInput with(PostEditGuardInput input, std::int64_t max_span_chars,
                        std::optional<schemas::StructureHints> hints = std::nullopt) {
  input.max_span_chars = max_span_chars;
  input.structure_hints = std::move(hints);
  return input;
}

std::u32string repeated(char32_t c, std::size_t n) { return std::u32string(n, c); }

void expect_cases(const std::vector<EntryCase>& cases) {
  for (const EntryCase& c : cases) {
    const GuardRun run = run_guard(c.input);
    // Both comparisons go on after a failure, so one run reports each bad row by name.
    EXPECT_EQ(run.spans, c.spans) << c.name;
    EXPECT_EQ(run.lines, c.lines) << c.name;
  }
}

TEST(ValidatePostEditOutput, SizeAndExpansionLimits) {
  // The first word is exactly 10 letters long, and the edits that replace it end at its end. The
  // text after it keeps them from also ending at the text's end.
  const std::u32string ten = U"abcdefghij klm";
  const std::u32string forty = repeated(U'q', 40) + U" end";
  // Growth is limited by ratio: 10 characters may become 40 (4.0) but not 41 (4.1), and 40 may
  // become 100 (2.5) but not 101. The last ratio is 2.525 and prints as 2.5, so the comparison
  // uses the unrounded value. An insertion replaces nothing and has no ratio. The limit of 1000
  // keeps the size check out of the ratio rows.
  expect_cases({
      {"200 of 200", with(one_edit(U"abc", offset_edit(0, 0, repeated(U'x', 200))), 200),
       {{0, 0, repeated(U'x', 200), ""}}, {}},
      {"201 of 200", with(one_edit(U"abc", offset_edit(0, 0, repeated(U'x', 201))), 200), {},
       {"Post-edit dropped edit #0: oversize replacement (201 > 200)"}},
      {"10 to 40", with(one_edit(ten, offset_edit(0, 10, repeated(U'y', 40))), 1000),
       {{0, 10, repeated(U'y', 40), ""}}, {}},
      {"10 to 41", with(one_edit(ten, offset_edit(0, 10, repeated(U'y', 41))), 1000), {},
       {"Post-edit dropped edit #0: replacement too expansive (find=10, repl=41, ratio=4.1, dispatch_id=d)"}},
      {"40 to 100", with(one_edit(forty, offset_edit(0, 40, repeated(U'y', 100))), 1000),
       {{0, 40, repeated(U'y', 100), ""}}, {}},
      {"40 to 101", with(one_edit(forty, offset_edit(0, 40, repeated(U'y', 101))), 1000), {},
       {"Post-edit dropped edit #0: replacement too expansive (find=40, repl=101, ratio=2.5, dispatch_id=d)"}},
      {"an insertion grows freely", with(one_edit(ten, offset_edit(3, 3, repeated(U'y', 900))), 1000),
       {{3, 3, repeated(U'y', 900), ""}}, {}},
  });
}

TEST(ValidatePostEditOutput, SpanValidityAndAnchoring) {
  const std::u32string breaks = U"abc\n\n\nxyz";
  // As an end offset, this value leaves no room for adding even 1, so the bounds must be checked
  // before any arithmetic that moves the end.
  const std::int64_t huge = std::numeric_limits<std::int64_t>::max();
  // In "Pain ok\r\n\nNext" the quote is at [5,7) and the breaks fill 7 to 9. Anchoring moves the
  // end to 10 and appends the same three characters to the replacement, so CR and LF count one
  // each. The widened edit now crosses lines, and it passes because both sides hold the same
  // breaks, which explains the second log line.
  expect_cases({
      {"CR LF LF anchored", with(one_edit(U"Pain ok\r\n\nNext", find_edit(U"ok", U"okay")), 200, preserving_structure()),
       {{5, 10, U"okay\r\n\n", ""}},
       {"Post-edit edit #0: anchored 3 trailing newline(s) into edit span (dispatch_id=d)",
        "Post-edit edit #0: allowing safe cross-line edit (line count preserved, dispatch_id=d)"}},
      {"nothing anchored without the hint", with(one_edit(U"Pain ok\r\n\nNext", find_edit(U"ok", U"fine")), 200),
       {{5, 7, U"fine", ""}}, {}},
      {"nothing to anchor at the end", with(one_edit(U"Pain ok", find_edit(U"ok", U"fine")), 200,
                                            preserving_structure()),
       {{5, 7, U"fine", ""}}, {}},
      {"an end at the text's end is valid", with(one_edit(U"Pain ok", offset_edit(5, 7, U"fine")), 200),
       {{5, 7, U"fine", ""}}, {}},
      // Checked before anchoring: the breaks after 3 never make it [5, 6).
      {"reversed before three breaks", with(one_edit(breaks, offset_edit(5, 3, U"x")), 200, preserving_structure()),
       {}, {"Post-edit dropped edit #0: invalid span [5,3] len=9 (dispatch_id=d)"}},
      {"negative end", with(one_edit(breaks, offset_edit(0, -1, U"x")), 200, preserving_structure()), {},
       {"Post-edit dropped edit #0: invalid span [0,-1] len=9 (dispatch_id=d)"}},
      {"negative start", with(one_edit(breaks, offset_edit(-2, 1, U"x")), 200), {},
       {"Post-edit dropped edit #0: invalid span [-2,1] len=9 (dispatch_id=d)"}},
      {"past the end", with(one_edit(breaks, offset_edit(huge - 1, huge, U"x")), 200, preserving_structure()), {},
       {"Post-edit dropped edit #0: invalid span [9223372036854775806,9223372036854775807] len=9 (dispatch_id=d)"}},
  });
}

TEST(ValidatePostEditOutput, FindTextNotFoundGivesTheTextsShapesNotTheirWords) {
  PostEditGuardInput input = one_edit(repeated(U'a', 130), find_edit(repeated(U'b', 90), U"c"));
  input.dispatch_id.clear();
  const GuardRun run = run_guard(input);
  EXPECT_TRUE(run.spans.empty());
  // The adjacent literals join into one expected line. It carries only the lengths, 90 and 130, so
  // no text from the document reaches the log.
  EXPECT_EQ(run.lines, Lines{"Post-edit dropped edit #0: find_text not found or ambiguous (find=\u203990 chars\u203a, "
                             "target_excerpt=\u2039130 chars\u203a, dispatch_id=<none>)"});
}

TEST(ValidatePostEditOutput, ProtectedAndUnchangedGates) {
  PostEditGuardInput input{
      .target_text = U"Pt has pian, BP 120 today.",
      .protected_spans = {{13, 19, "vitals"}},
      .dispatch_id = "d",
  };
  input.output.changed = true;
  // The protected range [13,19) covers "BP 120". An insertion at 16 would split it and is dropped,
  // while one at 19 only touches its end and is kept. The last edit changes nothing and vanishes
  // without a log line.
  input.output.edits = {
      find_edit(U"pian", U"pain"),  // accepted
      offset_edit(13, 15, U"bp"),   // inside the protected span
      offset_edit(16, 16, U"x"),    // an insertion strictly inside it
      offset_edit(19, 19, U" mmHg"),  // at its end: outside
      find_edit(U"today", U"today"),  // unchanged: no line
  };
  const GuardRun protecting = run_guard(input);
  EXPECT_EQ(protecting.spans, (Spans{{7, 11, U"pain", ""}, {19, 19, U" mmHg", ""}}));
  EXPECT_EQ(protecting.lines, (Lines{
                                  "Post-edit dropped edit #1: intersects protected span [13,15] (dispatch_id=d)",
                                  "Post-edit dropped edit #2: intersects protected span [16,16] (dispatch_id=d)",
                              }));
  // With protection off, the two dropped edits come back, which makes 4 spans. The unchanged edit
  // still does not count.
  input.preserve_protected_spans = false;
  const GuardRun unprotected = run_guard(input);
  EXPECT_EQ(unprotected.spans.size(), 4u);
  EXPECT_TRUE(unprotected.lines.empty());
}

TEST(ValidatePostEditOutput, NoEditsNoLines) {
  // Everything but the target text keeps its default, so an input without edits needs no further
  // setup.
  PostEditGuardInput input{.target_text = U"text"};
  const GuardRun run = run_guard(input);
  EXPECT_TRUE(run.spans.empty());
  EXPECT_TRUE(run.lines.empty());
}

}  // namespace
}  // namespace corvane::guard
