#pragma once
// Word lists of whole-turn transcripts and the one normal form in which
// spoken words are compared with voice-command phrases, so that case,
// accents and punctuation never decide whether a command matched.
//
// All functions are pure and may be called from any thread.
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::assembly {

// The words of a transcript, each as the recogniser wrote it.
using Words = std::vector<std::u32string>;
// A command phrase: non-empty command-normalised words.
using CommandPhrase = std::vector<std::u32string>;

// The pieces of `text` between runs of the engine's whitespace.
Words split_words(std::u32string_view text);
// The words joined with single spaces.
std::u32string join_words(std::span<const std::u32string> words);
// One space, then the words joined with single spaces: the form of every
// delta, which marks fresh words rather than the rest of the previous word.
std::u32string spaced_delta(std::span<const std::u32string> words);

// Diacritics folded, lower-cased, and every character outside a-z and 0-9
// removed ("new-line" -> "newline", "Señor" -> "senor", "—" -> "").
std::u32string normalize_cmd_word(std::u32string_view word);
// Every word normalised, empty results kept so that positions stay aligned.
Words normalize_cmd_words(std::span<const std::u32string> words);
// The phrase split on whitespace and normalised, pieces that normalise to
// nothing dropped.
CommandPhrase normalize_cmd_phrase(std::u32string_view phrase);

// `partial` looks like `expected` still being spoken: at least 3
// characters, strictly shorter, and a prefix of it. Case-sensitive, so
// callers pass normalised words.
bool is_incomplete_command_word(std::u32string_view partial, std::u32string_view expected);

}  // namespace corvane::assembly
