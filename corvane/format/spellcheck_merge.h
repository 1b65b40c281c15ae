#pragma once
// Spellcheck corrections merged onto text that the pre-inject hop already
// shaped. Both answer against the original words, so the spellchecker's text
// cannot replace the model's: each correction lands as a whole word that
// keeps the model's capitalisation, and `head_word_changed` tells the caller
// when the hop must judge the head word again. Pure functions, callable from
// any thread.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/records/correction_detail.h"

namespace corvane {

// Where one landed correction rewrote the text: its start in the text as it
// stood just before this replacement, the length it took out and the length
// it put in (code points).
struct WordReplacement {
  std::size_t offset = 0;
  std::size_t removed_length = 0;
  std::size_t inserted_length = 0;

  bool operator==(const WordReplacement&) const = default;
};

// The text with every correction that landed, and those corrections alone, in
// the order applied ("reason" "symspell" when none was given). `replacements`
// runs parallel to `landed`.
struct WordMerge {
  std::u32string text = {};
  std::vector<CorrectionDetail> landed = {};
  std::vector<WordReplacement> replacements = {};

  bool operator==(const WordMerge&) const = default;
};

// The first ASCII-letter word of `text` (apostrophes and hyphens joined),
// lower-cased; empty when there is none.
std::u32string head_word(std::u32string_view text);

// Whether the spellcheck rewrote the word that the casing hop judged as the
// head.
bool head_word_changed(std::u32string_view original, std::u32string_view corrected);

// `replacement` with the capitalisation of `template_text`: all capitals for
// an all-capital template longer than one character, a capital first letter
// for a capitalised one, otherwise unchanged (nothing is lower-cased).
std::u32string match_case(std::u32string_view template_text, std::u32string_view replacement);

// Each correction in order, against the text as the earlier ones left it:
// the first case-insensitive occurrence of its original that no ASCII letter
// touches on either side becomes the corrected word in that occurrence's
// case. Empty, equal and unmatched corrections do not land.
WordMerge apply_word_corrections(std::u32string_view text, const std::vector<CorrectionDetail>& corrections);

}  // namespace corvane
