/*
 * Covers what becomes of a spellcheck verdict that arrives with a commit: naming its source,
 * labelling it, restoring the whitespace around corrected text, and turning it into a standalone
 * result. That last step filters out corrections of protected terms, applies the rest to the text
 * and reports those that landed. It runs once with stub operations, which make each stage visible,
 * and once with the default ones.
 */
#include "corvane/format/spellcheck_labels.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "corvane/records/models.h"

namespace corvane {
namespace {

// Leaving out request_ms means that no timing was reported, which spellcheck_source treats
// differently from a given time.
ProxySpellcheck verdict(std::string status, std::vector<CorrectionDetail> corrections = {},
                        std::optional<double> request_ms = std::nullopt) {
  return ProxySpellcheck{std::move(status), std::move(corrections), request_ms};
}

TEST(SpellcheckSource, NamesTheSpellcheckThatAnswered) {
  struct Case {
    std::optional<ProxySpellcheck> upstream;
    const char* status;
    std::optional<std::string> expected;
  };
  // An upstream status other than ok gives proxy_unavailable, even with a time of 500 ms. For an
  // ok verdict the time decides: with one it is socket, without one proxy. With no verdict, a
  // skipped check has no source and the corrected one is http.
  const std::array<Case, 6> cases = {{
      {verdict("timeout", {}, 500.0), "ok", "proxy_unavailable"},
      {verdict("not_ready"), "ok", "proxy_unavailable"},
      {verdict("ok", {}, 120.0), "ok", "socket"},
      {verdict("ok"), "skipped", "proxy"},
      {std::nullopt, "skipped", std::nullopt},
      {std::nullopt, "corrected", "http"},
  }};
  for (const Case& c : cases) EXPECT_EQ(spellcheck_source(c.upstream, c.status), c.expected) << c.status;
  // A fresh commit carries no upstream verdict, so this overload first answers http and then proxy
  // once the field is filled.
  InjectCommit commit;
  EXPECT_EQ(spellcheck_source(commit, "unchanged"), "http");
  commit.upstream_spellcheck = verdict("ok");
  EXPECT_EQ(spellcheck_source(commit, "unchanged"), "proxy");
}

TEST(SpellcheckLabel, CountsCorrectionsOrGivesTheReason) {
  // A dash means that there was no verdict at all, while 0 means that one came back ok and had
  // nothing to correct.
  EXPECT_EQ(proxy_spellcheck_label(std::nullopt), "-");
  EXPECT_EQ(proxy_spellcheck_label(verdict("ok")), "0");
  EXPECT_EQ(proxy_spellcheck_label(verdict("ok", {{"teh", "the", ""}, {"adn", "and", ""}})), "2");
  EXPECT_EQ(proxy_spellcheck_label(verdict("timeout")), "timeout");
}

TEST(EdgeWhitespace, PutsBackTheTemplatesEdges) {
  struct Case {
    std::u32string template_text;
    std::u32string text;
    std::u32string expected;
  };
  // The text loses its own edges and takes the template's: " word" with "corrected " gives "
  // corrected". If either side is empty or all whitespace, the text stays untouched. The no-break
  // and ideographic spaces count as whitespace too.
  const std::array<Case, 6> cases = {{
      {U"\n\n", U" kept as is ", U" kept as is "},
      {U"", U" x ", U" x "},
      {U" word", U"corrected ", U" corrected"},
      {U" a ", U"  ", U"  "},
      {U"\t  head\u00a0\n", U"\u3000body", U"\t  body\u00a0\n"},
      {U"plain", U" text\n", U"text"},
  }};
  for (const Case& c : cases) EXPECT_EQ(with_edge_whitespace(c.template_text, c.text), c.expected);
}

TEST(UpstreamSpellcheckResult, AppliesTheVerdictAsIfTheCommitWasCheckedAlone) {
  std::vector<std::string> seen_protected;
  WordCorrectionOps ops;
  // Notes the protected terms it was handed, then drops the correction for the protected word. Of
  // the three corrections two go on, and only teh lands, so the result must list one.
  ops.corrections_sparing = [&](const ProxySpellcheck& v, const std::vector<std::string>& protected_terms) {
    seen_protected = protected_terms;
    std::vector<CorrectionDetail> kept;
    for (const auto& c : v.corrections) {
      if (c.original != "Ibuprofin") kept.push_back(c);
    }
    return kept;
  };
  // Reports as landed just what it changed; the correction for absent passes the filter but finds
  // no word here.
  ops.apply_word_corrections = [](std::u32string_view text, const std::vector<CorrectionDetail>& corrections) {
    AppliedWordCorrections applied{std::u32string(text), {}};
    for (const auto& c : corrections) {
      if (c.original == "teh") {
        applied.text = U"the dose";
        applied.landed.push_back({c.original, c.corrected, "symspell"});
      }
    }
    return applied;
  };
  // A fixed clock lets started_at_ms be compared exactly.
  ops.now_wall_ms = [] { return std::int64_t{1'700'000'000'123}; };

  const ProxySpellcheck upstream =
      verdict("ok", {{"teh", "the", ""}, {"Ibuprofin", "Ibuprofen", ""}, {"absent", "missing", ""}});
  const StandaloneSpellcheck result = upstream_spellcheck_result(upstream, U"teh dose", {"Ibuprofin"}, ops);
  EXPECT_EQ(seen_protected, std::vector<std::string>{"Ibuprofin"});
  EXPECT_EQ(result.input_text, U"teh dose");
  EXPECT_EQ(result.corrected, U"the dose");
  using Map = std::map<std::string, std::string>;
  EXPECT_EQ(result.corrections,
            (std::vector<Map>{{{"original", "teh"}, {"corrected", "the"}, {"reason", "symspell"}}}));
  EXPECT_EQ(result.latency_ms, 0.0);  // came with the final
  EXPECT_EQ(result.started_at_ms, 1'700'000'000'123);

  // A reported time of 0.0 and a missing one give the same latency, and 84.5 is passed through
  // unchanged.
  EXPECT_EQ(upstream_spellcheck_result(verdict("ok", {}, 0.0), U"x", {}, ops).latency_ms, 0.0);
  EXPECT_EQ(upstream_spellcheck_result(verdict("ok", {}, 84.5), U"x", {}, ops).latency_ms, 84.5);
  const StandaloneSpellcheck none = upstream_spellcheck_result(verdict("ok"), U"teh", {}, ops);
  EXPECT_EQ(none.corrected, U"teh");
  EXPECT_TRUE(none.corrections.empty());
}

TEST(UpstreamSpellcheckResult, TheEngineOwnCorrectorServesByDefault) {
  // With default operations, the protected LAZURE also shields Lazure from the lazure correction,
  // so case does not matter there. Teh becomes The in the text, yet the listed correction keeps
  // the verdict's own lower-case spelling.
  const ProxySpellcheck upstream =
      verdict("ok", {{"teh", "the", ""}, {"lazure", "azure", "symspell"}, {"absent", "missing", ""}}, 31.5);
  // Read before the call because the default clock is real; the start time can then only be
  // bounded from below.
  const std::int64_t before = now_wall_ms();
  const StandaloneSpellcheck result =
      upstream_spellcheck_result(upstream, U"Teh dose for Lazure", {"LAZURE"}, WordCorrectionOps{});
  EXPECT_EQ(result.corrected, U"The dose for Lazure");
  using Map = std::map<std::string, std::string>;
  EXPECT_EQ(result.corrections,
            (std::vector<Map>{{{"original", "teh"}, {"corrected", "the"}, {"reason", "symspell"}}}));
  EXPECT_EQ(result.latency_ms, 31.5);
  EXPECT_GE(result.started_at_ms, before);
}

}  // namespace
}  // namespace corvane
