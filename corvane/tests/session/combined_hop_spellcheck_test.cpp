// A spellcheck the proxy folded into the pre-inject hop, adopted into the
// commit over the commit path's spellcheck: which text the commit keeps,
// the corrections it records, its audit row and the report, which follows
// the row.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/log.h"
#include "base/utf.h"
#include "corvane/session/engine_commit.h"
#include "corvane/tests/commit/commit_path_fixture.h"

namespace corvane {
namespace {

using test::CommitPathFixture;

// Builds the commit as it stands after the hop. The word count is fixed at 3 whatever the text,
// and the report is later checked against it.
InjectCommit sent_commit(std::u32string text) {
  InjectCommit commit;
  commit.commit_id = "k_1";
  commit.session_id = "s_1";
  commit.word_count = 3;
  // The copy has to come before the move on the next line, which empties the parameter.
  commit.final_text = text;
  commit.formatted = FormattedText::from_plain(std::move(text));
  return commit;
}

// Builds the proxy's answer; the latency is fixed at 7.0 and turns up again in the audit row.
FormatOutcome outcome(std::string status, std::u32string text, bool ran, std::vector<PreInjectCorrection> fixes) {
  FormatOutcome o;
  o.status = std::move(status);
  o.text = std::move(text);
  o.spellcheck_ran = ran;
  o.spellcheck_corrections = std::move(fixes);
  o.spellcheck_latency_ms = 7.0;
  return o;
}

TEST(CombinedHopSpellcheck, WhatTheCommitKeepsRecordsAndReports) {
  // This correction names no reason and is recorded as "symspell", while the one below brings its
  // own, "medical", which is kept.
  const PreInjectCorrection pain{"pian", "pain"};
  const PreInjectCorrection own{"absense", "absence", "medical"};
  struct Case {
    const char* name;
    std::u32string commit_text;  // as the hop left it
    FormatOutcome outcome;
    std::u32string want_text;
    std::vector<std::string> want_reasons;
    const char* want_status;  // empty: no row
    std::size_t want_reports;
  };
  // The outcome's status decides the text: "unsafe" takes the spellchecked text unless that is
  // blank, while "ok" keeps the commit's. In the fourth case the commit therefore stays "Pt has
  // pain." although the outcome says "pt has pain". Corrections are recorded in both. When the
  // flag says no spellcheck ran, even a listed correction is ignored.
  const Case cases[] = {
      {"no spellcheck ran", U"pt has pian", outcome("unsafe", U"pt has pain", false, {pain}), U"pt has pian", {}, "",
       0},
      {"a pass-through takes the spellchecked text", U"pt has pian", outcome("unsafe", U"pt has pain", true, {pain}),
       U"pt has pain", {"symspell"}, "ok", 1},
      {"a blank pass-through text keeps the commit's", U"pt has pian", outcome("unsafe", U"   ", true, {pain}),
       U"pt has pian", {"symspell"}, "ok", 1},
      {"a model-formatted answer was adopted already", U"Pt has pain.",
       outcome("ok", U"pt has pain", true, {pain, own}), U"Pt has pain.", {"symspell", "medical"}, "ok", 1},
      {"no corrections", U"pt is stable", outcome("noop", U"pt is stable", true, {}), U"pt is stable", {}, "noop",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommitPathFixture f;
    InjectCommit commit = sent_commit(c.commit_text);
    // The third argument is the text the spellcheck was given. It goes into the row as its input,
    // so the last case has "pt has pian" there although its commit reads "pt is stable".
    adopt_combined_hop_spellcheck(commit, c.outcome, U"pt has pian", 1234, f.path_setup.results, *f.spellcheck);
    EXPECT_EQ(commit.final_text, c.want_text);
    std::vector<std::string> reasons;
    for (const CorrectionDetail& correction : commit.corrections) reasons.push_back(correction.reason);
    EXPECT_EQ(reasons, c.want_reasons);
    const auto rows = f.rows();
    // No row is written when no spellcheck ran; a run without corrections still writes one, with
    // status "noop".
    ASSERT_EQ(rows.size(), std::string(c.want_status).empty() ? 0u : 1u);
    if (!rows.empty()) {
      EXPECT_EQ(rows[0].status, c.want_status);
      EXPECT_EQ(rows[0].input_text, U"pt has pian");
      EXPECT_EQ(rows[0].output_text, c.want_text);
      EXPECT_EQ(rows[0].latency_ms, 7.0);
      EXPECT_EQ(rows[0].started_at_ms, 1234);
    }
    // The report is handed over asynchronously, so the loop has to be run until it arrives. A run
    // without corrections has a row but sends no report.
    ASSERT_TRUE(f.run_until([&] { return f.https->tracked().size() == c.want_reports; }));
    if (c.want_reports > 0) {
      const auto tracked = f.https->tracked()[0];
      EXPECT_EQ(tracked.uuid, "s_1");
      EXPECT_EQ(tracked.words, 3);
      // Only the two words of each correction, in the proxy's order.
      std::vector<std::map<std::string, std::string>> pairs;
      // The reason is left out of the report, so the expected pairs are built from the two words
      // alone.
      for (const PreInjectCorrection& fix : c.outcome.spellcheck_corrections) {
        pairs.push_back({{"original", fix.original}, {"corrected", fix.corrected}});
      }
      EXPECT_EQ(tracked.corrections, pairs);
    }
  }
}

// A report that cannot be handed over says which spellcheck it belonged to.
TEST(CombinedHopSpellcheck, AFailedReportIsNamedForTheHop) {
  CommitPathFixture f;
  f.https->track_fails = true;
  InjectCommit commit = sent_commit(U"pt has pian");
  // The threshold is global to the logger, so it is saved here and put back once the line has been
  // seen. It is lowered to debug so that the capture also takes debug lines.
  const base::log::Level threshold = base::log::threshold();
  base::log::set_threshold(base::log::Level::debug);
  base::log::Capture capture;
  adopt_combined_hop_spellcheck(commit, outcome("unsafe", U"pt has pain", true, {{"pian", "pain"}}), U"pt has pian",
                                1234, f.path_setup.results, *f.spellcheck);
  // The failure surfaces only while the loop runs, after the adopting call has returned, so the
  // captured lines are searched again on each pass.
  ASSERT_TRUE(f.run_until([&] {
    for (const std::string& line : capture.messages()) {
      if (line.starts_with("combined-hop spellcheck tracking failed")) return true;
    }
    return false;
  }));
  base::log::set_threshold(threshold);
  // The audit row does not depend on the report: it is written even when the report fails.
  EXPECT_EQ(f.rows().size(), 1u);
}

}  // namespace
}  // namespace corvane
