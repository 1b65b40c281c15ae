#include "corvane/stt/assembly/command_holdback.h"

#include <algorithm>

namespace corvane::assembly {

bool is_select_range_joiner(std::u32string_view norm_word) {
  return norm_word == U"through" || norm_word == U"thru" || norm_word == U"to";
}

PhraseContinuations build_command_phrase_continuations(std::span<const CommandPhrase> phrases) {
  PhraseContinuations out;
  for (const auto& p : phrases) {
    for (const auto& q : phrases) {
      if (q.size() > p.size() && std::equal(p.begin(), p.end(), q.begin())) out[p].insert(q[p.size()]);
    }
  }
  return out;
}

CommandPhraseTable CommandPhraseTable::build(std::span<const std::u32string> spoken_phrases) {
  CommandPhraseTable table;
  for (const auto& spoken : spoken_phrases) {
    CommandPhrase phrase = normalize_cmd_phrase(spoken);
    if (phrase.size() < 2) continue;
    table.max_words = std::max(table.max_words, phrase.size());
    table.phrases.push_back(std::move(phrase));
  }
  table.continuations = build_command_phrase_continuations(table.phrases);
  return table;
}

std::vector<CommandPhrase> build_parameterized_starters(std::span<const std::u32string> spoken_phrases) {
  std::vector<CommandPhrase> out;
  for (const auto& spoken : spoken_phrases) {
    CommandPhrase phrase = normalize_cmd_phrase(spoken);
    if (!phrase.empty()) out.push_back(std::move(phrase));
  }
  return out;
}

namespace {

// Only the last words of a turn can hold: a phrase is live only where the
// words end inside it, on its last word still being spoken, or at most the
// tail limit after a complete phrase; a starter only with at most that many
// words after it. The searches below therefore look at a window of the
// words' end and report indices into the whole list.
std::size_t hold_window_start(std::size_t n, std::size_t longest_phrase) {
  const std::size_t reach = longest_phrase + PARAMETERIZED_STARTER_HOLD_MAX_TAIL_WORDS;
  return n > reach ? n - reach : 0;
}

std::size_t longest(std::span<const CommandPhrase> phrases) {
  std::size_t most = 0;
  for (const auto& phrase : phrases) most = std::max(most, phrase.size());
  return most;
}

// `norm` is the normalised window, which starts at index `base` of the words.
std::optional<std::size_t> starter_hold_in(std::span<const std::u32string> norm, std::size_t base,
                                           std::span<const CommandPhrase> starters) {
  const std::size_t n = norm.size();
  for (std::size_t i = 0; i < n; ++i) {
    for (const auto& starter : starters) {
      const std::size_t k = starter.size();
      if (k == 0 || i + k > n || !std::equal(starter.begin(), starter.end(), norm.begin() + static_cast<std::ptrdiff_t>(i)))
        continue;
      const std::size_t tail = n - (i + k);
      if (k >= 2 && tail != 0) continue;
      if (tail <= PARAMETERIZED_STARTER_HOLD_MAX_TAIL_WORDS) return base + i;
    }
  }
  return std::nullopt;
}

bool phrase_live_at(std::span<const std::u32string> norm, std::size_t i, const CommandPhrase& phrase,
                    const PhraseContinuations& continuations) {
  const std::size_t n = norm.size();
  const std::size_t available = n - i;
  const std::size_t limit = std::min(available, phrase.size());
  std::size_t k = 0;
  while (k < limit && norm[i + k] == phrase[k]) ++k;
  if (k == 0) return i == n - 1 && is_incomplete_command_word(norm[i], phrase[0]);
  if (k == available) return true;
  if (k == phrase.size()) {
    const auto it = continuations.find(phrase);
    return it != continuations.end() && it->second.contains(norm[i + k]) &&
           available - k <= PARAMETERIZED_STARTER_HOLD_MAX_TAIL_WORDS;
  }
  return i + k == n - 1 && is_incomplete_command_word(norm[i + k], phrase[k]);
}

std::optional<std::size_t> multi_word_hold_in(std::span<const std::u32string> norm, std::size_t base,
                                              const CommandPhraseTable& table) {
  if (table.phrases.empty() || norm.empty()) return std::nullopt;
  for (std::size_t i = 0; i < norm.size(); ++i) {
    for (const auto& phrase : table.phrases) {
      if (phrase.size() < 2) continue;
      if (phrase_live_at(norm, i, phrase, table.continuations)) return base + i;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::size_t> parameterized_starter_hold_index(std::span<const std::u32string> words,
                                                            std::span<const CommandPhrase> starters) {
  if (starters.empty() || words.empty()) return std::nullopt;
  const std::size_t base = hold_window_start(words.size(), longest(starters));
  return starter_hold_in(normalize_cmd_words(words.subspan(base)), base, starters);
}

bool select_range_missing_end(std::span<const std::u32string> words) {
  if (words.size() < 2) return false;
  const Words norm = normalize_cmd_words(words);
  const auto last_select = std::find(norm.rbegin(), norm.rend(), U"select");
  if (last_select == norm.rend()) return false;
  if (last_select == norm.rbegin()) return false;
  return is_select_range_joiner(norm.back());
}

std::optional<std::size_t> first_multi_word_command_hold_index(std::span<const std::u32string> words,
                                                               const CommandPhraseTable& table) {
  if (table.phrases.empty() || words.empty()) return std::nullopt;
  const std::size_t base = hold_window_start(words.size(), table.max_words);
  return multi_word_hold_in(normalize_cmd_words(words.subspan(base)), base, table);
}

std::optional<std::size_t> first_command_hold_index(std::span<const std::u32string> words,
                                                    const CommandHoldTables& tables) {
  if (words.empty() || (tables.phrases.phrases.empty() && tables.starters.empty())) return std::nullopt;
  const std::size_t base =
      hold_window_start(words.size(), std::max(tables.phrases.max_words, longest(tables.starters)));
  const Words norm = normalize_cmd_words(words.subspan(base));
  const auto multi = multi_word_hold_in(norm, base, tables.phrases);
  const auto starter = tables.starters.empty() ? std::nullopt : starter_hold_in(norm, base, tables.starters);
  std::optional<std::size_t> hold = multi;
  if (starter && (!hold || *starter < *hold)) hold = starter;
  if (!hold || *hold == 0) return hold;
  if (!tables.newline.is_command_at(norm, static_cast<std::ptrdiff_t>(*hold - base))) return hold;
  std::size_t index = *hold;
  while (index > 0 && is_lead_leak_word(words[index - 1])) --index;
  return index;
}

std::size_t trailing_incomplete_command_words(std::span<const std::u32string> words,
                                              const CommandPhraseTable& table) {
  if (table.phrases.empty() || words.empty() || table.max_words < 2) return 0;
  for (std::size_t k = std::min(words.size(), table.max_words - 1); k >= 1; --k) {
    const Words run = normalize_cmd_words(words.last(k));
    if (std::any_of(run.begin(), run.end(), [](const auto& w) { return w.empty(); })) continue;
    for (const auto& phrase : table.phrases) {
      if (phrase.size() > k && std::equal(run.begin(), run.end(), phrase.begin())) return k;
    }
  }
  return 0;
}

}  // namespace corvane::assembly
