#pragma once
// Helpers of the commit path's spellcheck: a proxy verdict applied to one
// commit's text as if that commit had been checked alone, the name of the
// spellcheck that answered a commit, the log label of a final's verdict, and
// the edge whitespace that the spellcheck backend trims. Pure functions
// (apart from the clock read of upstream_spellcheck_result); callable from
// any thread.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/format/spellcheck_audit.h"
#include "corvane/format/spellcheck_merge.h"
#include "corvane/format/stream_spellcheck.h"
#include "corvane/records/correction_detail.h"
#include "corvane/records/stream_spellcheck.h"

namespace corvane {

struct InjectCommit;

// The proxy ran the check.
bool spellcheck_checked(const ProxySpellcheck& verdict);
// The engine asked for the verdict over the recognition socket.
bool spellcheck_requested(const ProxySpellcheck& verdict);

// A text with corrections substituted, and the corrections that landed.
using AppliedWordCorrections = WordMerge;

// The spelling corrector's services this module relies on; the engine's own
// by default, replaceable in tests.
struct WordCorrectionOps {
  // The verdict's corrections whose word is not currently protected.
  std::function<std::vector<CorrectionDetail>(const ProxySpellcheck& verdict,
                                              const std::vector<std::string>& protected_terms)>
      corrections_sparing = &::corvane::corrections_sparing;
  // Each correction as a whole word, case-insensitively, carrying the text's
  // capitalisation; reports only the corrections whose word was found.
  std::function<AppliedWordCorrections(std::u32string_view text, const std::vector<CorrectionDetail>& corrections)>
      apply_word_corrections = &::corvane::apply_word_corrections;
  // Wall-clock epoch milliseconds.
  std::function<std::int64_t()> now_wall_ms = &::corvane::now_wall_ms;
};

StandaloneSpellcheck upstream_spellcheck_result(const ProxySpellcheck& upstream, std::u32string_view text,
                                                const std::vector<std::string>& protected_terms,
                                                const WordCorrectionOps& ops);

// "proxy_unavailable", "socket", "proxy", "http", or absent (no spellcheck
// answered: status "skipped" without a verdict).
std::optional<std::string> spellcheck_source(const std::optional<ProxySpellcheck>& upstream,
                                             std::string_view status);
std::optional<std::string> spellcheck_source(const InjectCommit& commit, std::string_view status);

// "-" without a verdict, the number of corrections of a checked one, else
// the proxy's status text.
std::string proxy_spellcheck_label(const std::optional<ProxySpellcheck>& upstream);

// `text` without its own edge whitespace, between the leading and trailing
// whitespace runs of `template_text`; `text` unchanged when the template is
// empty or all whitespace.
std::u32string with_edge_whitespace(std::u32string_view template_text, std::u32string_view text);

}  // namespace corvane
