/*
 * Turns the proxy's spellcheck JSON into a ProxySpellcheck and filters its corrections.
 * final_spellcheck and requested_spellcheck both pass their block to spellcheck_block, differing
 * in what a missing verdict means: absent for a final frame, "malformed" for a request.
 * corrections_sparing then compares words by the key that word_core builds.
 */
#include "corvane/format/stream_spellcheck.h"

#include <set>
#include <utility>

#include "base/json.h"
#include "base/unicode.h"
#include "base/utf.h"
#include "corvane/records/record_json.h"

namespace corvane {

namespace {

// The proxy sends texts; anything else is written out in its JSON form.
std::string as_text(const base::Json& value) {
  if (value.is_string()) return value.get<std::string>();
  return value.dump();
}

// The member's text when it is present and not empty in the loose sense
// (null, false, 0, "", [] and {} count as empty).
std::optional<std::string> present_text(const base::Json& object, std::string_view key) {
  const base::Json* value = record_json::member(object, key);
  if (!value || !record_json::truthy(*value)) return std::nullopt;
  return as_text(*value);
}

ProxySpellcheck unchecked(std::string status) { return ProxySpellcheck{.status = std::move(status)}; }

}  // namespace

std::optional<ProxySpellcheck> spellcheck_block(const base::Json& block) {
  if (!block.is_object()) return std::nullopt;
  std::optional<std::string> status = present_text(block, "status");
  if (!status) return std::nullopt;
  // The reason, when given, replaces the status: "skipped" with reason "too long" is reported as
  // "too long". No corrections are read from such a block.
  if (*status != SPELLCHECK_STATUS_OK) {
    std::optional<std::string> reason = present_text(block, "reason");
    return unchecked(reason ? std::move(*reason) : std::move(*status));
  }
  const base::Json* list = record_json::member(block, "corrections");
  // An empty list passes and means a checked text with nothing to correct.
  if (!list || !list->is_array()) return unchecked(std::string(SPELLCHECK_STATUS_MALFORMED));
  ProxySpellcheck verdict{.status = std::string(SPELLCHECK_STATUS_OK)};
  for (const base::Json& item : *list) {
    if (!item.is_object()) continue;
    std::optional<std::string> original = present_text(item, "original");
    std::optional<std::string> corrected = present_text(item, "corrected");
    // A correction needs both sides; one with an empty "corrected" is skipped, so a correction
    // cannot delete a word. The reason is optional.
    if (!original || !corrected) continue;
    verdict.corrections.push_back(
        {std::move(*original), std::move(*corrected), present_text(item, "reason").value_or(std::string())});
  }
  return verdict;
}

std::optional<ProxySpellcheck> final_spellcheck(const base::Json& event) {
  const base::Json* block = record_json::member(event, SPELLCHECK_FRAME_KEY);
  if (!block) return std::nullopt;
  return spellcheck_block(*block);
}

ProxySpellcheck requested_spellcheck(const base::Json& result, double request_ms) {
  ProxySpellcheck verdict = spellcheck_block(result).value_or(unchecked(std::string(SPELLCHECK_STATUS_MALFORMED)));
  verdict.request_ms = request_ms;
  return verdict;
}

std::vector<CorrectionDetail> corrections_sparing(const ProxySpellcheck& verdict,
                                                  const std::vector<std::string>& protected_terms) {
  // Terms are reduced to cores once, so each correction costs a single lookup. Only the original
  // word is compared, not its replacement.
  std::set<std::u32string> protected_cores;
  for (const std::string& term : protected_terms) protected_cores.insert(word_core(base::utf8_to_u32(term)));
  std::vector<CorrectionDetail> kept;
  for (const CorrectionDetail& correction : verdict.corrections) {
    if (!protected_cores.contains(word_core(base::utf8_to_u32(correction.original)))) kept.push_back(correction);
  }
  return kept;
}

// Drops punctuation anywhere in the word, not just at its ends: "Don't," becomes "dont". A word
// without letters or numbers gives an empty key, and all such words match each other.
std::u32string word_core(std::u32string_view word) {
  std::u32string kept;
  for (char32_t c : word) {
    if (base::unicode::is_alnum(c)) kept.push_back(c);
  }
  return base::unicode::case_fold(kept);
}

}  // namespace corvane
