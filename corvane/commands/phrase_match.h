#pragma once
// Finding spoken command phrases in recognised text while tolerating the
// punctuation the recogniser puts between their words ("next number" also
// arrives as "Next, number" or "Next. number").
//
// The functions are pure; a compiled pattern is immutable and may be shared
// by any number of threads.
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/regex.h"

namespace corvane::commands {

class PhraseStarts;

// The pieces of `text` between runs of whitespace (the engine's set).
std::vector<std::u32string_view> split_whitespace(std::u32string_view text);

// `text` with every ASCII character other than a letter or digit escaped,
// so that the result, as a pattern, matches `text` literally.
std::u32string regex_escape(std::u32string_view text);

// A pattern fragment for one phrase: its words escaped and joined by
// "[^\w\s]?\s+" (at most one mark attached to the word, then whitespace).
// A phrase of at most one word is escaped whole.
std::u32string punct_tolerant(std::u32string_view phrase);

// One case-insensitive, word-bounded pattern over the distinct non-blank
// phrases, longest first, so "go to end of line" wins over "go to". Group 1
// is the phrase as spoken. No phrase gives one shared never-matching pattern.
// A long alternation takes far longer to JIT-compile than to compile, so the
// JIT compilation waits for the first match or for prepare().
std::shared_ptr<const base::Regex> phrase_pattern(const std::vector<std::u32string>& phrases);

// The case-folded words covered by the matches of `pattern` in `text`, each
// token trimmed of edge punctuation (ASCII and the four curly quotes). An
// empty text gives the empty set. The text is matched without accent folding.
std::set<std::u32string> matched_words(std::u32string_view text, const base::Regex& pattern);
// The same for the pattern of `starts`' phrases, tried only where a match
// can begin.
std::set<std::u32string> matched_words(std::u32string_view text, const base::Regex& pattern,
                                       const PhraseStarts& starts);

}  // namespace corvane::commands
