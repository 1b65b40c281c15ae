#pragma once
// Which words of an open turn must be withheld because a voice command may
// still be forming there. Coarse segments let a multi-word command straddle
// frames and a parameterized command grow while its argument is spoken;
// releasing the words early would type a command prefix as literal text,
// which the append-only pipeline cannot take back.
//
// Hold queries are pure functions of the words and the tables, recomputed
// from scratch on every frame. An index result withholds the words from that
// index on; none holds nothing, 0 withholds every word.
#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "corvane/stt/assembly/command_words.h"
#include "corvane/stt/assembly/transcript_hygiene.h"

namespace corvane::assembly {

// Most words that may follow a held starter, or a complete phrase that can
// still grow into a longer one, before the hold lapses.
inline constexpr std::size_t PARAMETERIZED_STARTER_HOLD_MAX_TAIL_WORDS = 8;

// "through", "thru", "to": the joiners of a selection range.
bool is_select_range_joiner(std::u32string_view norm_word);

using PhraseContinuations = std::map<CommandPhrase, std::set<std::u32string>>;

// For every phrase that is a strict prefix of a longer one, the words that
// come right after it in those longer phrases.
PhraseContinuations build_command_phrase_continuations(std::span<const CommandPhrase> phrases);

// The registered multi-word command phrases.
struct CommandPhraseTable {
  std::vector<CommandPhrase> phrases = {};  // at least 2 words each, in registration order
  std::size_t max_words = 0;
  PhraseContinuations continuations = {};

  // Phrases normalising to fewer than two words are dropped; order and
  // repeats are kept.
  static CommandPhraseTable build(std::span<const std::u32string> spoken_phrases);

  bool operator==(const CommandPhraseTable&) const = default;
};

// Parameterized-command starters ("select", "go to"), normalised, at least
// one word each, in the order given.
std::vector<CommandPhrase> build_parameterized_starters(std::span<const std::u32string> spoken_phrases);

// Earliest index at which a starter still awaiting or receiving its argument
// begins: a one-word starter with at most 8 words after it, a longer one only
// as the last words.
std::optional<std::size_t> parameterized_starter_hold_index(std::span<const std::u32string> words,
                                                            std::span<const CommandPhrase> starters);

// The words end on a selection range ("select ... through") with no end yet;
// only the last "select" counts.
bool select_range_missing_end(std::span<const std::u32string> words);

// Earliest index at which a registered multi-word phrase is live: the words
// end inside or on it, or it is complete and followed by a continuation word
// with at most 8 words after it.
std::optional<std::size_t> first_multi_word_command_hold_index(std::span<const std::u32string> words,
                                                               const CommandPhraseTable& table);

// Everything the hold-back needs of the client's tables.
struct CommandHoldTables {
  const CommandPhraseTable& phrases;
  std::span<const CommandPhrase> starters;
  const NewlineCommandTable& newline;
};

// The earlier of the multi-word and the starter hold; a hold on a newline
// command moves back over leaked "you" words right in front of it, so that
// they stay withheld with the command until the turn ends.
std::optional<std::size_t> first_command_hold_index(std::span<const std::u32string> words,
                                                    const CommandHoldTables& tables);

// Length of the longest trailing run (below the longest phrase) that begins
// a longer registered phrase; 0 when none.
std::size_t trailing_incomplete_command_words(std::span<const std::u32string> words,
                                              const CommandPhraseTable& table);

}  // namespace corvane::assembly
