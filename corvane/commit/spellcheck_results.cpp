#include "corvane/commit/spellcheck_results.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "base/failure.h"
#include "base/unicode.h"
#include "base/utf.h"
#include "corvane/commit/commit_log.h"
#include "corvane/format/phonetic_corrector.h"
#include "corvane/format/regex_formatter.h"
#include "corvane/format/spellcheck_labels.h"
#include "corvane/format/stream_spellcheck.h"

namespace corvane {
namespace {

using commit_log::logger;

constexpr std::string_view kPersonalDictionary = "personal_dictionary";

bool is_ascii_letter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }

// The first case-sensitive occurrence of `word` at or after `from` that no
// ASCII letter touches on either side.
std::size_t find_bounded(std::u32string_view text, std::u32string_view word, std::size_t from) {
  if (word.empty()) return std::u32string_view::npos;
  for (std::size_t at = text.find(word, from); at != std::u32string_view::npos; at = text.find(word, at + 1)) {
    const bool before = at > 0 && is_ascii_letter(text[at - 1]);
    const std::size_t end = at + word.size();
    const bool after = end < text.size() && is_ascii_letter(text[end]);
    if (!before && !after) return at;
  }
  return std::u32string_view::npos;
}

std::u32string alnum_chars(std::u32string_view word) {
  std::u32string out;
  for (const char32_t c : word) {
    if (base::unicode::is_alnum(c)) out += c;
  }
  return out;
}

// Positions of `from_text` carried onto `to_text` by alignment; unchanged
// when the texts are equal.
std::set<std::int64_t> align(std::u32string_view from_text, const std::set<std::int64_t>& positions,
                             std::u32string_view to_text, std::set<std::int64_t>& dropped) {
  if (from_text == to_text || positions.empty()) return positions;
  PositionRemap remap = remap_text_positions(from_text, positions, to_text);
  dropped.insert(remap.dropped.begin(), remap.dropped.end());
  return std::move(remap.positions);
}

}  // namespace

std::vector<CorrectionDetail> correction_details(const std::vector<CorrectionMap>& maps) {
  std::vector<CorrectionDetail> out;
  out.reserve(maps.size());
  for (const CorrectionMap& map : maps) {
    CorrectionDetail detail;
    if (const auto it = map.find("original"); it != map.end()) detail.original = it->second;
    if (const auto it = map.find("corrected"); it != map.end()) detail.corrected = it->second;
    if (const auto it = map.find("reason"); it != map.end()) detail.reason = it->second;
    out.push_back(std::move(detail));
  }
  return out;
}

std::vector<CorrectionMap> correction_maps(const std::vector<CorrectionDetail>& details) {
  std::vector<CorrectionMap> out;
  out.reserve(details.size());
  for (const CorrectionDetail& detail : details) {
    out.push_back({{"original", detail.original}, {"corrected", detail.corrected}, {"reason", detail.reason}});
  }
  return out;
}

// -- MisspellingMemory -----------------------------------------------------------

void MisspellingMemory::remember(const std::vector<CorrectionDetail>& corrections) {
  if (corrections.empty()) return;
  std::vector<std::pair<std::u32string, std::u32string>> pairs;
  for (const CorrectionDetail& correction : corrections) {
    std::u32string from = word_core(base::utf8_to_u32(correction.original));
    std::u32string to = word_core(base::utf8_to_u32(correction.corrected));
    if (!from.empty() && !to.empty() && from != to) pairs.emplace_back(std::move(from), std::move(to));
  }
  const std::lock_guard lock(mutex_);
  for (auto& [from, to] : pairs) pairs_[std::move(from)] = std::move(to);
}

std::map<std::u32string, std::u32string> MisspellingMemory::snapshot() const {
  const std::lock_guard lock(mutex_);
  return pairs_;
}

void MisspellingMemory::reset() {
  const std::lock_guard lock(mutex_);
  pairs_.clear();
}

// -- Context -----------------------------------------------------------------------

SpellcheckResultContext::SpellcheckResultContext()
    : normalize_numerals([](std::u32string_view text) { return RegexFormatter::normalize_clinical_numerals(text); }) {}

SpellcheckResultContext spellcheck_result_context(PhoneticCorrector* phonetic, const RegexFormatter* formatter,
                                                  MisspellingMemory* memory) {
  SpellcheckResultContext context;
  if (phonetic) {
    context.phonetic_post_spellcheck = [phonetic](std::u32string_view text) {
      auto [corrected, entries] = phonetic->correct_text_post_spellcheck(text);
      std::vector<CorrectionDetail> details;
      for (const PhoneticCorrectionEntry& entry : entries) {
        details.push_back({entry.original, entry.corrected, std::string(kPersonalDictionary)});
      }
      return std::pair{std::move(corrected), std::move(details)};
    };
  }
  if (formatter) {
    context.personal_dictionary_word = [formatter](std::u32string_view word) {
      return formatter->apply_personal_dictionary_to_word(word);
    };
  }
  context.memory = memory;
  return context;
}

// -- Final pass ----------------------------------------------------------------------

std::pair<std::u32string, std::vector<CorrectionDetail>> apply_personal_dictionary_final_pass(
    std::u32string_view text, const std::vector<CorrectionDetail>& spell_corrections,
    const SpellcheckResultContext& context) {
  std::u32string out(text);
  std::vector<CorrectionDetail> corrections;
  if (context.phonetic_post_spellcheck) {
    try {
      auto [corrected, entries] = context.phonetic_post_spellcheck(out);
      out = std::move(corrected);
      for (CorrectionDetail& entry : entries) {
        entry.reason = std::string(kPersonalDictionary);
        corrections.push_back(std::move(entry));
      }
    } catch (...) {
      logger().warning("personal-dictionary phonetic final pass failed \u2014 continuing with spellcheck output\n{}",
                       base::describe_failure(std::current_exception()));
    }
  }
  if (!context.personal_dictionary_word || spell_corrections.empty()) return {std::move(out), std::move(corrections)};

  try {
    // Only words the spellchecker produced: the dictionary's mappings over the
    // whole text again could feed one entry's output into another's trigger.
    std::vector<std::pair<std::u32string, std::size_t>> produced;
    for (const CorrectionDetail& correction : spell_corrections) {
      if (correction.corrected.empty()) continue;
      std::u32string word = base::utf8_to_u32(correction.corrected);
      auto it = std::find_if(produced.begin(), produced.end(), [&](const auto& p) { return p.first == word; });
      if (it == produced.end()) {
        produced.emplace_back(std::move(word), 1);
      } else {
        ++it->second;
      }
    }
    for (const auto& [word, count] : produced) {
      const std::u32string target = context.personal_dictionary_word(word);
      if (target == word) continue;
      std::size_t replaced = 0;
      std::size_t from = 0;
      while (replaced < count) {
        const std::size_t at = find_bounded(out, word, from);
        if (at == std::u32string::npos) break;
        out.replace(at, word.size(), target);
        from = at + target.size();
        ++replaced;
      }
      if (replaced > 0) {
        corrections.push_back(
            {base::u32_to_utf8(word), base::u32_to_utf8(target), std::string(kPersonalDictionary)});
      }
    }
  } catch (...) {
    logger().warning("personal-dictionary mapping final pass failed \u2014 continuing without it\n{}",
                     base::describe_failure(std::current_exception()));
  }
  return {std::move(out), std::move(corrections)};
}

// -- Positions --------------------------------------------------------------------------

PositionRemap shift_positions(std::u32string_view old_text, const std::set<std::int64_t>& positions,
                              const std::vector<WordReplacement>& replacements, std::u32string_view new_text) {
  PositionRemap out;
  for (const std::int64_t original : positions) {
    std::int64_t p = original;
    bool kept = original >= 0 && static_cast<std::size_t>(original) < old_text.size();
    for (const WordReplacement& r : replacements) {
      if (!kept) break;
      const auto start = static_cast<std::int64_t>(r.offset);
      const auto end = start + static_cast<std::int64_t>(r.removed_length);
      if (p < start) continue;
      if (p < end) {
        kept = false;  // its character was replaced
        break;
      }
      p += static_cast<std::int64_t>(r.inserted_length) - static_cast<std::int64_t>(r.removed_length);
    }
    kept = kept && p >= 0 && static_cast<std::size_t>(p) < new_text.size() &&
           new_text[static_cast<std::size_t>(p)] == old_text[static_cast<std::size_t>(original)];
    if (kept) {
      out.positions.insert(p);
    } else {
      out.dropped.insert(original);
    }
  }
  return out;
}

LaidSpellcheck lay_spellcheck_answer(std::u32string_view input, std::u32string_view corrected,
                                     const std::vector<CorrectionDetail>& raw_corrections,
                                     const std::vector<WordReplacement>* replacements,
                                     std::u32string_view positions_text, const std::set<std::int64_t>& positions,
                                     const SpellcheckResultContext& context) {
  LaidSpellcheck laid;
  // The backend trims what it returns, which would eat a paragraph break or
  // the leading space the engine attached.
  std::u32string answered(corrected);
  if (!base::unicode::strip(input).empty()) {
    const bool has_lead = base::unicode::lstrip(input).size() != input.size();
    const bool has_trail = base::unicode::rstrip(input).size() != input.size();
    if (has_lead || has_trail) answered = with_edge_whitespace(input, corrected);
  }
  laid.spellchecked = context.normalize_numerals ? context.normalize_numerals(answered) : answered;
  auto [final_text, personal] = apply_personal_dictionary_final_pass(laid.spellchecked, raw_corrections, context);
  laid.final_text = std::move(final_text);
  laid.personal = std::move(personal);

  std::set<std::int64_t> carried;
  if (replacements && positions_text == input && answered == corrected) {
    PositionRemap shifted = shift_positions(input, positions, *replacements, answered);
    laid.dropped = std::move(shifted.dropped);
    carried = std::move(shifted.positions);
  } else {
    carried = align(positions_text, positions, answered, laid.dropped);
  }
  carried = align(answered, carried, laid.spellchecked, laid.dropped);
  laid.positions = align(laid.spellchecked, carried, laid.final_text, laid.dropped);
  return laid;
}

void apply_spellcheck_results(InjectCommit& commit, std::u32string_view corrected,
                              const std::vector<CorrectionDetail>& raw_corrections,
                              const std::vector<WordReplacement>* replacements, const SpellcheckResultContext& context) {
  const std::u32string input = commit.final_text;
  const std::u32string positions_text = commit.formatted ? commit.formatted->text : input;
  const std::set<std::int64_t> positions =
      commit.formatted ? commit.formatted->command_positions : std::set<std::int64_t>{};
  LaidSpellcheck laid =
      lay_spellcheck_answer(input, corrected, raw_corrections, replacements, positions_text, positions, context);
  if (!laid.dropped.empty()) {
    logger().debug("spellcheck dropped {} command position(s) whose mark did not survive [commit={}]",
                   laid.dropped.size(), commit.commit_id);
  }
  rewrite_commit_text(commit, laid.final_text, "spellcheck");
  if (commit.formatted) {
    commit.formatted->command_positions = std::move(laid.positions);
    commit.formatted->closing_quote_positions.clear();
  }
  if (context.refresh_turn_head) context.refresh_turn_head(commit);
  if (context.memory) {
    context.memory->remember(raw_corrections);
    context.memory->remember(laid.personal);
  }
  for (const CorrectionDetail& correction : raw_corrections) {
    commit.corrections.push_back(
        {correction.original, correction.corrected, correction.reason.empty() ? "symspell" : correction.reason});
  }
  for (const CorrectionDetail& correction : laid.personal) {
    commit.corrections.push_back({correction.original, correction.corrected, std::string(kPersonalDictionary)});
  }
}

std::map<std::u32string, std::u32string> reconcile_canonical_mappings(const std::vector<std::u32string>& texts,
                                                                      const SpellcheckResultContext& context) {
  std::map<std::u32string, std::u32string> out = context.memory ? context.memory->snapshot() : decltype(out){};
  if (!context.personal_dictionary_word) return out;
  std::set<std::u32string> seen;
  for (const std::u32string& text : texts) {
    std::size_t i = 0;
    while (i < text.size()) {
      while (i < text.size() && base::unicode::is_whitespace(text[i])) ++i;
      std::size_t end = i;
      while (end < text.size() && !base::unicode::is_whitespace(text[end])) ++end;
      if (end == i) break;
      const std::u32string letters = alnum_chars(std::u32string_view(text).substr(i, end - i));
      i = end;
      const std::u32string key = word_core(letters);
      if (key.empty() || !seen.insert(key).second) continue;
      const std::u32string canonical = word_core(context.personal_dictionary_word(letters));
      if (!canonical.empty() && canonical != key) out[key] = canonical;
    }
  }
  return out;
}

}  // namespace corvane
