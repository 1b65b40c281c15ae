/*
 * Turns dictionary entries and the caret context into the JSON sent with a commit. Entries are
 * first reduced to one casing per folded term, and that map is serialized separately, so it can be
 * built once and reused. An absent result means there is nothing to send, as opposed to an empty
 * object.
 */
#include "corvane/preinject/pre_inject_wire.h"

#include <unordered_map>

#include "base/unicode.h"
#include "base/utf.h"

namespace corvane {
namespace {

namespace uc = base::unicode;

std::u32string trimmed(std::u32string_view text) { return std::u32string(uc::strip(text)); }

std::u32string with_upper_first(const std::u32string& text) {
  if (text.empty()) return text;
  return uc::to_upper(std::u32string_view(text).substr(0, 1)) + text.substr(1);
}

}  // namespace

bool is_recasable_dictionary_term(std::u32string_view term) {
  int count = 0;
  for (const char32_t c : term) {
    // Counts across the whole term, not in a row: "C++" has one and fails, "R&D" has two and
    // passes.
    if (uc::is_alnum(c) && ++count >= 2) return true;
  }
  return false;
}

PreferredCasingMap build_preferred_word_casing(const std::vector<DictionaryDisplayEntry>& entries) {
  PreferredCasingMap map;
  std::unordered_map<std::u32string, std::size_t> index;
  for (const DictionaryDisplayEntry& entry : entries) {
    std::u32string mid;
    if (entry.preferred_display && !entry.preferred_display->empty()) {
      mid = trimmed(*entry.preferred_display);
    } else {
      mid = trimmed(entry.raw_replacement);
    }
    if (!is_recasable_dictionary_term(mid)) continue;
    std::u32string start = entry.sentence_start_display ? trimmed(*entry.sentence_start_display) : std::u32string();
    // An absent or blank sentence-start form is derived from the mid-sentence one: "de facto"
    // gives "De facto".
    if (start.empty()) start = with_upper_first(mid);
    PreferredWordCasing casing{mid, std::move(start), entry.is_acronym};
    std::u32string key = uc::case_fold(mid);
    // The index holds positions rather than pointers, since the vector may move its elements as it
    // grows. On a duplicate key emplace changes nothing and returns the earlier position.
    const auto [found, added] = index.emplace(key, map.size());
    if (added) {
      map.emplace_back(std::move(key), std::move(casing));
    } else if (casing.is_acronym && !map[found->second].second.is_acronym) {
      // "Us" followed by the acronym "US" share the key "us", so "US" takes over the first slot. A
      // second acronym does not displace the first.
      map[found->second].second = std::move(casing);
    }
  }
  return map;
}

std::optional<base::Json> serialize_preferred_casing(const std::optional<PreferredCasingMap>& preferred) {
  if (!preferred || preferred->empty()) return std::nullopt;
  base::Json out = base::Json::object();
  for (const auto& [key, casing] : *preferred) {
    base::Json value = base::Json::object();
    value["mid_sentence"] = base::u32_to_utf8(casing.mid_sentence);
    value["sentence_start"] = base::u32_to_utf8(casing.sentence_start);
    value["is_acronym"] = casing.is_acronym;
    out[base::u32_to_utf8(key)] = std::move(value);
  }
  return out;
}

std::optional<base::Json> serialize_document_context(const std::optional<InjectionContext>& context) {
  if (!context) return std::nullopt;
  // Both conditions are needed: an empty context with another source is still sent, which tells
  // the model that the surroundings were read and held no text.
  if (context->is_empty() && context->source() == "none") return std::nullopt;
  base::Json out = base::Json::object();
  out["text_before"] = base::u32_to_utf8(context->text_before());
  out["text_after"] = base::u32_to_utf8(context->text_after());
  out["source"] = context->source();
  out["boundary"] = context->boundary();
  return out;
}

}  // namespace corvane
