// The seam repairs as the entry runs them, with the exact lines they log.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvane/tests/postedit/guard/guard_run.h"

namespace corvane::guard {
namespace {

using test::find_edit;
using test::GuardRun;
using test::offset_edit;
using test::one_edit;
using test::run_guard;
using Lines = std::vector<std::string>;
using Spans = std::vector<PostEditResultSpan>;

// One edit sent through the whole guard. `spans` is the result expected after all repairs, empty
// when the edit is dropped, and `lines` is the expected log in order.
struct RepairCase {
  const char* name;
  PostEditGuardInput input;
  Spans spans;
  Lines lines;
};

// An edit at offset 0 has nothing before it in the target, so the character at its left seam comes
// from context_before, here a tab.
PostEditGuardInput after_tab(PostEditGuardInput input) {
  input.context_before = U"seen\t";
  return input;
}

// With structure preserved, line breaks after the edit are pulled into its span, which moves both
// the end and the replacement length that the log reports.
PostEditGuardInput preserving(PostEditGuardInput input) {
  input.structure_hints = test::preserving_structure();
  return input;
}

// The repairs are judged apart from the numeric gate.
PostEditGuardInput numbers_free(PostEditGuardInput input) {
  // The row that uses this adds "x2", whose digit would otherwise be judged as a new number and
  // hide the overlap result.
  input.preserve_numbers = false;
  return input;
}

// A replacement can clash with the text on either side of its span: a mark after a space, a
// repeated word, a doubled colon or a doubled space. The guard trims the replacement first and
// then compares it with the old text, so a repair that leaves nothing new turns into a drop.
TEST(ReplacementRepairs, SeamsOfTheReplacement) {
  // In "patient stable today" the word "today" spans 15 to 20 and follows a space, so ", today."
  // loses its comma and space, going from 8 characters to 6. Without the final full stop the
  // result equals the old text and the edit is dropped. For "BP:120" the replacement ":120"
  // shrinks to "120", which gives two lines, the trim and then the drop. In the paragraph row the
  // two breaks move the end from 8 to 10 and the replacement from 11 characters to 13.
  const std::vector<RepairCase> cases = {
      {"comma after a space", one_edit(U"patient stable today", find_edit(U"today", U", today.")),
       {{15, 20, U"today.", ""}},
       {"Post-edit edit #0: stripped prepended punct ',' to avoid space-punct pattern \u20398 chars\u203a -> \u20396 chars\u203a "
        "(dispatch_id=d)"}},
      {"only the old text would remain", one_edit(U"patient stable today", find_edit(U"today", U", today")), {},
       {"Post-edit dropped edit #0: prepends punct ',' after whitespace (dispatch_id=d)"}},
      {"the old text starts with the mark", one_edit(U"stable, today", find_edit(U", today", U", Today")),
       {{6, 13, U", Today", ""}}, {}},
      {"a mark right after a word", one_edit(U"stable today", find_edit(U" today", U", today")),
       {{6, 12, U", today", ""}}, {}},
      {"a tab before the span", after_tab(one_edit(U"today", offset_edit(0, 5, U"; now"))), {{0, 5, U"now", ""}},
       {"Post-edit edit #0: stripped prepended punct ';' to avoid space-punct pattern \u20395 chars\u203a -> \u20393 chars\u203a "
        "(dispatch_id=d)"}},
      {"the tab after the mark stays", one_edit(U"a b", offset_edit(2, 3, U";\tnext")), {{2, 3, U"\tnext", ""}},
       {"Post-edit edit #0: stripped prepended punct ';' to avoid space-punct pattern \u20396 chars\u203a -> \u20395 chars\u203a "
        "(dispatch_id=d)"}},
      {"spacing artefacts", one_edit(U"a b c", find_edit(U"b", U"b ,  x")), {{2, 3, U"b, x", ""}},
       {"Post-edit edit #0: normalized spacing artifacts \u20396 chars\u203a -> \u20394 chars\u203a (dispatch_id=d)"}},
      {"words repeated from before", one_edit(U"the patient reports pain", find_edit(U"reports", U"patient denies")),
       {{12, 19, U"denies", ""}},
       {"Post-edit edit #0: stripped boundary duplication \u203914 chars\u203a -> \u20396 chars\u203a (dispatch_id=d)"}},
      {"an insertion repeating what follows", one_edit(U"blood pressure stable", offset_edit(5, 5, U" pressure")),
       {}, {"Post-edit dropped edit #0: became no-op after trailing overlap trim (dispatch_id=d)"}},
      {"character overlap in any case", one_edit(U"blood pressure stable", find_edit(U"blood", U"Blood PRES")),
       {{0, 5, U"Blood", ""}},
       {"Post-edit edit #0: trimmed trailing char overlap \u203910 chars\u203a -> \u20395 chars\u203a (overlap=5, dispatch_id=d)"}},
      {"word overlap keeps its comma in the line",
       one_edit(U"denies chest pain today", find_edit(U"chest", U"Chest pain,")), {{7, 12, U"Chest", ""}},
       {"Post-edit edit #0: trimmed trailing word overlap \u203911 chars\u203a -> \u20395 chars\u203a (dup_word=\u20395 chars\u203a, "
        "dispatch_id=d)"}},
      {"phrase overlap back to the old text",
       one_edit(U"He has no Chest pain or dyspnea.", find_edit(U"no", U"no chest pain,")), {},
       {"Post-edit dropped edit #0: became no-op after phrase dedup (dispatch_id=d)"}},
      {"phrase overlap", one_edit(U"He has no Chest pain today.", find_edit(U"no", U"no new chest pain,")),
       {{7, 9, U"no new", ""}},
       {"Post-edit edit #0: trimmed phrase-level cross-boundary overlap \u203918 chars\u203a -> \u20396 chars\u203a "
        "(dup_phrase=\u203911 chars\u203a, dispatch_id=d)"}},
      {"colon before the span", one_edit(U"BP:120", find_edit(U"120", U":120")), {},
       {"Post-edit edit #0: trimmed duplicate punctuation \u20394 chars\u203a -> \u20393 chars\u203a (dispatch_id=d)",
        "Post-edit dropped edit #0: became no-op after punctuation trim (dispatch_id=d)"}},
      {"double space at the right edge", one_edit(U"no pain, today", find_edit(U"pain,", U"ache ")),
       {{3, 8, U"ache", ""}},
       {"Post-edit edit #0: trimmed trailing whitespace to avoid double space \u20395 chars\u203a -> \u20394 chars\u203a (dispatch_id=d)"}},
      {"a deletion passes", one_edit(U"pain is is bad", offset_edit(5, 8, U"")), {{5, 8, U"", ""}}, {}},
      // The paragraph break stays where it was: the word after it is not
      // looked at, and the anchored breaks are never joined away. The
      // doubled word that remains is the simulation's to refuse.
      {"a paragraph break after the span",
       preserving(one_edit(U"has pain\n\nPain resolved.", find_edit(U"pain", U"severe pain"))), {},
       {"Post-edit edit #0: anchored 2 trailing newline(s) into edit span (dispatch_id=d)",
        "Post-edit edit #0: allowing safe cross-line edit (line count preserved, dispatch_id=d)",
        "Post-edit dropped edit during simulation: duplicate boundary artifact (dispatch_id=d, start=4, end=10, "
        "replacement=\u203913 chars\u203a)"}},
      {"a line break after the span", one_edit(U"has pain\nPain resolved.", find_edit(U"pain", U"severe pain")), {},
       {"Post-edit dropped edit during simulation: duplicate boundary artifact (dispatch_id=d, start=4, end=8, "
        "replacement=\u203911 chars\u203a)"}},
      {"a word on the next line is no overlap", numbers_free(one_edit(U"dose given\nx2.", find_edit(U"given", U"given x2"))),
       {{5, 10, U"given x2", ""}}, {}},
  };
  for (const RepairCase& c : cases) {
    const GuardRun run = run_guard(c.input);
    // Both lists are compared in full, so an extra, missing or reordered log line fails the row
    // even if the span is right. An empty `lines` asserts that the edit passed in silence.
    EXPECT_EQ(run.spans, c.spans) << c.name;
    EXPECT_EQ(run.lines, c.lines) << c.name;
  }
}

TEST(ReplacementRepairs, ContextStandsInAtTheTargetsEnd) {
  // The edit ends at offset 7, the end of the target, so nothing in the target follows it.
  PostEditGuardInput input = one_edit(U"pain is", find_edit(U"is", U"is better"));
  // The trim must look here instead: " better" already follows, so "is better" shrinks to "is",
  // which equals the old text.
  input.context_after = U" better today";
  const GuardRun run = run_guard(input);
  EXPECT_TRUE(run.spans.empty());
  EXPECT_EQ(run.lines, Lines{"Post-edit dropped edit #0: became no-op after trailing overlap trim (dispatch_id=d)"});
  // Without that context the same edit has nothing to overlap and is kept whole, which shows that
  // the drop came from context_after alone.
  input.context_after.clear();
  EXPECT_EQ(run_guard(input).spans, (Spans{{5, 7, U"is better", ""}}));
}

}  // namespace
}  // namespace corvane::guard
