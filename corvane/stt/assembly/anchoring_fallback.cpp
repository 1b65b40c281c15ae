#include "corvane/stt/assembly/anchoring_fallback.h"

#include <algorithm>

#include "corvane/stt/assembly/suffix_anchor.h"

namespace corvane::assembly {

std::vector<CommandPhrase> build_dedup_command_vocab(std::span<const std::u32string> spoken_phrases) {
  std::vector<CommandPhrase> out;
  for (const auto& spoken : spoken_phrases) {
    CommandPhrase phrase = normalize_cmd_phrase(spoken);
    if (phrase.empty() || std::find(out.begin(), out.end(), phrase) != out.end()) continue;
    out.push_back(std::move(phrase));
  }
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
  return out;
}

PhraseFreeWords strip_command_phrase_occurrences(std::span<const std::u32string> words,
                                                 std::span<const CommandPhrase> phrases) {
  const Words norm = normalize_cmd_words(words);
  PhraseFreeWords out;
  std::size_t i = 0;
  while (i < norm.size()) {
    std::size_t matched = 0;
    for (const auto& phrase : phrases) {
      if (!phrase.empty() && i + phrase.size() <= norm.size() &&
          std::equal(phrase.begin(), phrase.end(), norm.begin() + static_cast<std::ptrdiff_t>(i))) {
        matched = phrase.size();
        break;
      }
    }
    if (matched > 0) {
      i += matched;
      continue;
    }
    out.words.push_back(words[i]);
    out.indices.push_back(i);
    ++i;
  }
  return out;
}

std::optional<Words> emit_after_overlap_ignoring_commands(std::span<const std::u32string> candidate,
                                                          std::span<const std::u32string> recent,
                                                          std::span<const CommandPhrase> phrases) {
  if (phrases.empty() || recent.empty() || candidate.empty()) return std::nullopt;
  const PhraseFreeWords recent_f = strip_command_phrase_occurrences(recent, phrases);
  const PhraseFreeWords cand_f = strip_command_phrase_occurrences(candidate, phrases);
  if (recent_f.words.size() == recent.size() && cand_f.words.size() == candidate.size()) return std::nullopt;
  if (recent_f.words.empty()) return std::nullopt;
  const auto matched = emit_after_overlap(recent_f.words, cand_f.words);
  if (!matched) return std::nullopt;
  const std::size_t j = cand_f.words.size() - matched->size();
  if (j == 0) return std::nullopt;
  const std::size_t orig_cut = cand_f.indices[j - 1] + 1;
  return strip_leading_overlap(candidate.subspan(orig_cut), recent);
}

Words continuation_by_anchoring(std::span<const std::u32string> candidate, bool is_new_turn,
                                const AnchoringContext& context) {
  if (context.turn_revised && !context.emitted_turn_words.empty()) {
    const auto streamed = context.emitted_turn_words;
    if (auto words = emit_after_overlap(streamed, candidate)) return std::move(*words);
    // The filtered retry anchors on the turn's own streamed words here, in
    // place of the tail.
    if (auto words = emit_after_overlap_ignoring_commands(candidate, streamed, context.dedup_phrases))
      return std::move(*words);
    Words peeled = strip_restated_lead(candidate, streamed);
    if (peeled.size() == candidate.size() && candidate.size() >= REVISED_TURN_UNANCHORED_MAX_WORDS) return {};
    return peeled;
  }
  const auto tail = context.recent_tail;
  if (auto words = emit_after_overlap(tail, candidate)) return std::move(*words);
  if (auto words = emit_after_overlap_ignoring_commands(candidate, tail, context.dedup_phrases))
    return std::move(*words);
  if (is_new_turn) return strip_restated_lead(candidate, tail);
  return strip_restated_lead(strip_leading_overlap(candidate, tail), tail);
}

}  // namespace corvane::assembly
