#pragma once
// The multi-word phrase matchers behind the dispatch holds: whether the last
// words of a pending buffer begin a known multi-word voice command or unit
// phrase (so the buffer is not cut inside it), and whether they complete a
// command.
//
// Both matchers index every phrase of two or more words (lower-cased, split
// at whitespace) into four sets: the phrase single-spaced, the phrase with its
// spaces removed, and the same two forms of each proper leading part (its
// first 1 to n-1 words). Phrases are indexed as given; only the text side of
// a query is folded and stripped of punctuation. A query costs one pass over
// the text and at most a window's worth of set look-ups, the window being
// the word count of the longest phrase.
//
// No locks: the engine builds, rebuilds and queries a matcher on one thread.
#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace corvane::commands {

// The words of a text as the phrase tests see them: the text folded, every
// character that is neither a word character nor whitespace taken as a
// space, lower-cased, split at whitespace. The last (or first) `count` of
// them, in text order; the text is read from that end only as far as they
// reach, so a test of a long buffer's tail costs what the tail costs.
std::vector<std::u32string> trailing_phrase_words(std::u32string_view text, std::size_t count);
std::vector<std::u32string> leading_phrase_words(std::u32string_view text, std::size_t count);

// The four phrase sets and the longest phrase's word count. Shared by both
// matchers; not used on its own.
class PhraseIndex {
 public:
  using Set = std::unordered_set<std::u32string>;

  void clear();
  // Indexes one phrase; a phrase of fewer than two words is skipped. The
  // phrase's first word is returned (empty when skipped).
  std::u32string add(std::u32string_view phrase);

  // The last 1 to max_words - 1 words of `text`, single-spaced, then without
  // spaces, looked up among the proper leading parts.
  bool matches_trailing_prefix(std::u32string_view text) const;
  // The last 2 to max_words words single-spaced among the full phrases; else
  // a run of up to max_words words, from any word of `text`, joined without
  // spaces among the collapsed phrases (a recogniser that merged the words
  // of a phrase, "cvspe" for "cvs pe").
  bool matches_full(std::u32string_view text) const;
  // All the words of `text`, single-spaced, are a proper leading part of an
  // indexed phrase (`or_whole`: or a whole phrase).
  bool spells_leading_part(std::u32string_view text, bool or_whole) const;

  const Set& prefixes() const { return prefix_; }
  const Set& full_phrases() const { return full_; }
  std::int64_t max_words() const { return max_words_; }

 private:
  Set prefix_;
  Set full_;
  Set collapsed_prefix_;
  Set collapsed_full_;
  std::int64_t max_words_ = 1;
};

// The command phrases: the built-in ones (the registry's multi-word
// triggers) and the app's macro phrases, replaced independently; the sets
// are rebuilt from both lists whenever either changes. Phrases are UTF-8.
class CommandPrefixMatcher {
 public:
  explicit CommandPrefixMatcher(std::vector<std::string> phrases = {});
  explicit CommandPrefixMatcher(std::span<const std::u32string> phrases);

  // Replaces the built-in phrases with a copy; the macro phrases stay.
  void replace_command_phrases(std::vector<std::string> phrases);
  void replace_command_phrases(std::span<const std::u32string> phrases);
  // Replaces the macro phrases with a copy; the built-in phrases stay.
  void replace_extra_phrases(const std::vector<std::string>& phrases);

  const std::vector<std::string>& command_phrases() const { return command_phrases_; }
  const std::vector<std::string>& extra_phrases() const { return extra_phrases_; }

  // Distinct single-spaced proper leading parts.
  std::int64_t prefix_count() const;
  // The single-word leading parts: the first word of every indexed phrase.
  // A new set on each call.
  std::set<std::u32string> first_words() const;
  const PhraseIndex::Set& prefixes() const { return index_.prefixes(); }
  const PhraseIndex::Set& full_phrases() const { return index_.full_phrases(); }
  std::int64_t max_words() const { return index_.max_words(); }

  // The last words of `text` are a proper leading part of an indexed phrase.
  // A complete phrase that also begins a longer one counts.
  bool matches_prefix(std::u32string_view text) const { return index_.matches_trailing_prefix(text); }
  // The last words of `text` are an indexed phrase, or a merged run of its
  // words anywhere in it is one.
  bool matches_full(std::u32string_view text) const { return index_.matches_full(text); }
  // All the words of `text` are a proper leading part of an indexed phrase
  // (`or_whole`: or a whole one); not only its last words.
  bool spells_leading_part(std::u32string_view text, bool or_whole) const {
    return index_.spells_leading_part(text, or_whole);
  }

 private:
  void rebuild();

  std::vector<std::string> command_phrases_;
  std::vector<std::string> extra_phrases_;
  PhraseIndex index_;
};

// The multi-word unit phrases of the formatter's unit table ("mm hg",
// "beats per minute"), built once. Built from nothing it knows no phrase,
// and its tests always answer false.
class UnitPhraseMatcher {
 public:
  // The spoken unit phrases (the keys of the unit table); single words are
  // not indexed. Logs a summary when there is anything to index.
  explicit UnitPhraseMatcher(const std::vector<std::u32string>& unit_phrases = {});

  std::int64_t prefix_count() const;
  const std::set<std::u32string>& first_words() const { return first_words_; }
  const PhraseIndex::Set& full_phrases() const { return index_.full_phrases(); }
  std::int64_t max_words() const { return index_.max_words(); }

  // As CommandPrefixMatcher::matches_prefix, over the unit phrases: a
  // complete unit phrase that begins no longer one is no prefix.
  bool matches_prefix(std::u32string_view text) const { return index_.matches_trailing_prefix(text); }
  // The token, trimmed and lower-cased (nothing else), is the first word of
  // a multi-word unit phrase.
  bool is_first_word(std::u32string_view token) const;
  // As CommandPrefixMatcher::spells_leading_part, over the unit phrases.
  bool spells_leading_part(std::u32string_view text, bool or_whole) const {
    return index_.spells_leading_part(text, or_whole);
  }

 private:
  PhraseIndex index_;
  std::set<std::u32string> first_words_;
};

}  // namespace corvane::commands
