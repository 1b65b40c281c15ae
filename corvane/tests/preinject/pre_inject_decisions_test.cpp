// The per-commit decisions before the hop, over a published snapshot: the
// mode (and the skip it counts), the open-tail and spoken-period rules,
// the casing and leading-join questions, voiced punctuation, the personal
// dictionary's casings and the context after the back-delete.
#include "corvane/preinject/pre_inject_decisions.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "base/json.h"
#include "base/log.h"
#include "base/utf.h"
#include "corvane/session/engine_commands.h"

namespace corvane {
namespace {

std::string u8(std::u32string_view text) { return base::u32_to_utf8(text); }

// Sets just the commands and the mode flag; the other fields keep their defaults. The tests below
// lean on that: stats is already there to be read, the dictionary yields no entries and
// sync_slice_stt starts false.
PreInjectSnapshot snapshot(bool verbatim) {
  PreInjectSnapshot s;
  s.commands = std::make_shared<const PreInjectCommandSnapshot>(
      true, session_command_registry(ColonCommandMode::STANDARD, false), std::vector<std::string>{},
      ColonCommandMode::STANDARD);
  s.verbatim = verbatim;
  return s;
}

// A caret with nothing after it, tagged with the own-tail boundary, so a test varies only the text
// in front of the caret.
InjectionContext own_tail(std::u32string before) {
  return InjectionContext(std::move(before), U"", "caret", std::string(BOUNDARY_OWN_TAIL));
}

TEST(PreInjectDecisions, ModePerCommit) {
  struct Case {
    const char* name;
    bool verbatim;
    InjectionContext context;
    std::u32string text;
    // An empty mode means the commit is not sent on, and that skip must then show up in the stats.
    std::optional<std::string> mode;
  };
  // Several rows differ in one thing only. "we should continue" is punctuated after "procedure"
  // but skipped after "procedure.", and after "the exam period" the head "The plan is" is
  // punctuated while "the plan" is not.
  const Case cases[] = {
      {"verbatim always formats", true, own_tail(U"The plan."), U"we rest", "verbatim"},
      {"open tail before a new-sentence head", false, own_tail(U"patient tolerated the procedure"),
       U"we should continue", "punctuated"},
      {"closed tail", false, own_tail(U"patient tolerated the procedure."), U"we should continue", std::nullopt},
      {"a clause mark before trailing spaces", false, own_tail(U"stable, "), U"Therefore we", std::nullopt},
      {"a spoken period left as a word", false, own_tail(U"the exam period"), U"The plan is", "punctuated"},
      {"the same tail before a lower-case head", false, own_tail(U"the exam period"), U"the plan", std::nullopt},
      {"a tail ending in a line break", false, own_tail(U"the exam\n"), U"We continue", std::nullopt},
      {"a bare colon", false, own_tail(U"Plan."), U"plan colon rest", "punctuated"},
      {"an ambiguous caret", false, InjectionContext(U"some", U"", "caret", "ambiguous"), U"text", "punctuated"},
      {"a lone quote is no candidate", false, own_tail(U"He said."), U"quote", std::nullopt},
      {"a Title-case head alone is not enough", false, own_tail(U"the patient"), U"Continue", std::nullopt},
  };
  for (const Case& c : cases) {
    // A new snapshot per row keeps the tallies apart; with a shared one the second skip would read
    // 2 and fail the comparison with 1.
    const PreInjectSnapshot s = snapshot(c.verbatim);
    // Asking for the mode is also what records the skip, so this call has to come before the stats
    // are read.
    EXPECT_EQ(pre_inject_mode_for(s, c.context, c.text), c.mode) << c.name;
    const base::Json skipped = s.stats->to_dict()["skipped_by_boundary"];
    if (c.mode) {
      EXPECT_TRUE(skipped.empty()) << c.name;
    } else {
      // The skip is filed under the boundary of the row's own context, and nothing else may be in
      // the tally.
      EXPECT_EQ(skipped, (base::Json{{c.context.boundary(), 1}})) << c.name;
    }
  }
}

TEST(PreInjectDecisions, CasingAndJoinQuestions) {
  const InjectionContext ambiguous(U"some text", U"", "caret", "ambiguous");
  const InjectionContext ended = own_tail(U"The plan.");
  const InjectionContext open = own_tail(U"the patient is");
  // The third argument outweighs the context: a lower-case head after a finished sentence is still
  // judged when it is true, and the next line shows the same context settling the matter when it
  // is false.
  EXPECT_TRUE(casing_hop_requested(U"the head", ended, true)) << "a turn-seam head is always judged";
  EXPECT_FALSE(casing_hop_requested(U"The head", ended, false)) << "a sentence start settles it";
  // Inside an open sentence the capital is what raises the question, so "Stable" asks and "stable"
  // does not. With an ambiguous tail, further down, even "stable" asks.
  EXPECT_TRUE(casing_hop_requested(U"Stable", open, false));
  EXPECT_FALSE(casing_hop_requested(U"stable", open, false));
  EXPECT_FALSE(casing_hop_requested(U"\nStable", ambiguous, false)) << "its own lead settles the head";
  EXPECT_TRUE(casing_hop_requested(U"stable", ambiguous, false));
  // Same text and context as the next line; only the last argument differs, and true alone is
  // enough to refuse the join.
  EXPECT_FALSE(leading_join_for(U"we rest", ambiguous, true)) << "a cut inside a running turn never joins";
  EXPECT_TRUE(leading_join_for(U"we rest", ambiguous, false));
  EXPECT_TRUE(leading_join_for(U"we rest", open, false));
  EXPECT_FALSE(leading_join_for(U"plan colon", ended, false));
  PreInjectSnapshot s = snapshot(false);
  EXPECT_FALSE(seam_punctuation_allowed(s));
  // This one flag flips the answer, as nothing else in the snapshot changes between the two
  // checks.
  s.sync_slice_stt = true;
  EXPECT_TRUE(seam_punctuation_allowed(s));
}

TEST(PreInjectDecisions, VoicedPunctuationNeedsMatchingProvenance) {
  InjectCommit commit;
  commit.commit_id = "k_7";
  commit.final_text = U"rest, fluids";
  EXPECT_EQ(voiced_command_indices(commit), std::nullopt);
  commit.formatted = FormattedText::from_plain(commit.final_text);
  // Index 4 is the comma: "rest" takes 0 to 3. Positions count characters of the formatted text,
  // so they mean something only while that text equals final_text.
  commit.formatted->command_positions = {4};
  EXPECT_EQ(voiced_command_indices(commit), (std::set<std::int64_t>{4}));
  // Only final_text moves on; formatted still holds "rest, fluids". The answer must then be
  // absent, not an empty set, since an empty set would claim that no mark was voiced.
  commit.final_text = U"Rest, fluids.";
  // Started after the two matching calls, so the single expected line belongs to the mismatch.
  base::log::Capture capture;
  EXPECT_EQ(voiced_command_indices(commit), std::nullopt);
  EXPECT_EQ(capture.messages("corvane.engine"),
            (std::vector<std::string>{"pre-inject: commit=k_7 formatted/final_text out of sync \u2014 voiced "
                                      "punctuation provenance unavailable"}));
}

TEST(PreInjectDecisions, WholeDictionaryEntriesKeepTheirCasing) {
  PreInjectSnapshot s = snapshot(false);
  EXPECT_TRUE(pre_inject_preferred_casing(s).empty());
  // The entries come through a callable, which stands in for the empty default checked just above.
  s.dictionary_entries = [] {
    return std::vector<DictionaryDisplayEntry>{{U"Hepatitis A", std::nullopt, std::nullopt, false}};
  };
  // The two-word entry stays one key, folded to lower case, and is not split into "hepatitis" and
  // "a".
  EXPECT_EQ(pre_inject_keep_caps(pre_inject_preferred_casing(s)), (std::set<std::string>{"hepatitis a"}));
}

TEST(PreInjectDecisions, TheContextLosesTheMarkTheBackDeleteRemoves) {
  const InjectionContext context = own_tail(U"anything new.");
  // The opening bracket at the head of the commit is what costs the context its final period:
  // "anything new." becomes "anything new". Without the bracket, on the next line, the context
  // comes back equal to the one passed in.
  EXPECT_EQ(u8(context_after_commit_back_delete(context, U"(such as").text_before()), "anything new");
  EXPECT_EQ(context_after_commit_back_delete(context, U"such as"), context);
}

}  // namespace
}  // namespace corvane
