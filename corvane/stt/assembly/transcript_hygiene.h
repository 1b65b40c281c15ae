#pragma once
// Cleaning rules for whole-turn transcripts, applied before any delta is
// derived from them: hallucinated speaker labels, sentence ends glued to the
// next sentence ("today.She", a fragment that must not be published before
// the recogniser separates it), and the spurious "You" the recogniser puts
// in front of a turn that opens with a newline command.
//
// Pure functions and an immutable table; safe from any thread.
#include <cstddef>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/stt/assembly/command_words.h"

namespace corvane::assembly {

// Removes every "[Speaker: ...]" label (to the closing bracket, or to the end
// without one), collapses runs of spaces and tabs and trims. A text that is
// empty or holds no "[" comes back untouched.
std::u32string strip_speaker_labels(std::u32string_view text);

// How many leading characters may be published now: through the mark of the
// first sentence end glued to the next sentence (two ASCII lower-case
// letters, ".", "!" or "?", an ASCII capital), else the whole text.
std::size_t glued_punct_safe_length(std::u32string_view text);

// The words before the first word that holds a glued sentence end; that
// word is dropped whole so that no fragment of it is published.
Words clamp_words_glued_punct(std::span<const std::u32string> words);
// How many words clamp_words_glued_punct keeps.
std::size_t glued_punct_word_limit(std::span<const std::u32string> words);

// The word normalises to "you".
bool is_lead_leak_word(std::u32string_view word);

// The registered newline commands by first word ("new" -> {"line",
// "paragraph"}), and whether the one-word "newline" is registered.
struct NewlineCommandTable {
  std::map<std::u32string, std::set<std::u32string>> seconds = {};
  bool singleton = false;

  static NewlineCommandTable build(std::span<const std::u32string> phrases);

  // A newline command, complete or still being spoken, starts at
  // `norm_words[index]` (command-normalised words). False out of range.
  bool is_command_at(std::span<const std::u32string> norm_words, std::ptrdiff_t index) const;

  bool operator==(const NewlineCommandTable&) const = default;
};

// The turn's words without a leaked first word in front of a newline
// command; otherwise the words unchanged. Only one word is ever dropped.
Words strip_lead_leaks_before_newline_commands(std::span<const std::u32string> words,
                                               const NewlineCommandTable& table);
// How many words strip_lead_leaks_before_newline_commands drops: 0 or 1.
std::size_t leaked_lead_words(std::span<const std::u32string> words, const NewlineCommandTable& table);

}  // namespace corvane::assembly
