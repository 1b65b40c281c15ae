#pragma once
// Double Metaphone: a primary and an alternate phonetic code for one word,
// so that spellings which sound alike share a code ("Smith" and "Schmidt"
// meet in XMT).
//
// Letter case never matters: a word is lower-cased (full Unicode mapping)
// before it is encoded, so two spellings with the same lower-case form get
// the same codes. Only the letters A-Z, Ç and Ñ are pronounced; digits,
// punctuation and other letters are passed over, though a space still
// separates the words of a name ("Van Gogh"). Any input, ill-formed UTF-8
// included, gives codes; nothing throws.
#include <cstddef>
#include <string>
#include <string_view>

namespace base {

struct MetaphoneCodes {
  std::string primary = {};
  // Empty when the word has no second pronunciation, that is when it would
  // equal the primary code.
  std::string alternate = {};

  bool operator==(const MetaphoneCodes&) const = default;
};

// Both codes of `word` (UTF-8), each at most `max_length` characters.
MetaphoneCodes double_metaphone(std::string_view word, std::size_t max_length = 4);

}  // namespace base
