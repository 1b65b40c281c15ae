/*
 * Turns a proxy's verdict into the record a commit would have had if checked alone, and derives
 * the names and labels for it. Corrections pass through two replaceable operations in sequence, a
 * filter against protected words and then substitution into the commit's text. Nothing here keeps
 * state between calls.
 */
#include "corvane/format/spellcheck_labels.h"

#include <utility>

#include "base/unicode.h"
#include "corvane/records/models.h"

namespace corvane {

bool spellcheck_checked(const ProxySpellcheck& verdict) { return verdict.status == "ok"; }

bool spellcheck_requested(const ProxySpellcheck& verdict) { return verdict.request_ms.has_value(); }

StandaloneSpellcheck upstream_spellcheck_result(const ProxySpellcheck& upstream, std::u32string_view text,
                                                const std::vector<std::string>& protected_terms,
                                                const WordCorrectionOps& ops) {
  const std::vector<CorrectionDetail> sparing = ops.corrections_sparing(upstream, protected_terms);
  // Filtering comes first so that a protected word is not rewritten. The loop below records what
  // landed, so a correction whose word is absent from this text leaves no trace.
  AppliedWordCorrections applied = ops.apply_word_corrections(text, sparing);
  StandaloneSpellcheck result;
  result.input_text = std::u32string(text);
  result.corrected = std::move(applied.text);
  for (const CorrectionDetail& landed : applied.landed) {
    result.corrections.push_back(
        {{"original", landed.original}, {"corrected", landed.corrected}, {"reason", landed.reason}});
  }
  result.latency_ms = upstream.request_ms && *upstream.request_ms != 0.0 ? *upstream.request_ms : 0.0;
  // The clock may be left empty and then falls back to now_ms; the two correction functions are
  // called unchecked and must be set.
  result.started_at_ms = ops.now_wall_ms ? ops.now_wall_ms() : now_ms();
  return result;
}

std::optional<std::string> spellcheck_source(const std::optional<ProxySpellcheck>& upstream,
                                             std::string_view status) {
  if (upstream) {
    if (!spellcheck_checked(*upstream)) return "proxy_unavailable";
    return spellcheck_requested(*upstream) ? "socket" : "proxy";
  }
  if (status == "skipped") return std::nullopt;
  return "http";
}

std::optional<std::string> spellcheck_source(const InjectCommit& commit, std::string_view status) {
  return spellcheck_source(commit.upstream_spellcheck, status);
}

std::string proxy_spellcheck_label(const std::optional<ProxySpellcheck>& upstream) {
  if (!upstream) return "-";
  // Counts the verdict's own corrections, including those that would not land in the text.
  if (spellcheck_checked(*upstream)) return std::to_string(upstream->corrections.size());
  return upstream->status;
}

std::u32string with_edge_whitespace(std::u32string_view template_text, std::u32string_view text) {
  const std::u32string_view core = base::unicode::strip(template_text);
  // Without a core, lead and trail would both be the entire whitespace run and double it.
  if (core.empty()) return std::u32string(text);
  // For a template of one blank, "ab" and two blanks, the lead is 5 - 4 = 1 character and the
  // trail starts at 3.
  const std::u32string_view lead = template_text.substr(0, template_text.size() - base::unicode::lstrip(template_text).size());
  const std::u32string_view trail = template_text.substr(base::unicode::rstrip(template_text).size());
  std::u32string out(lead);
  out += base::unicode::strip(text);
  out += trail;
  return out;
}

}  // namespace corvane
