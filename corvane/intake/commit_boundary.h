#pragma once
// Where and when the pending buffer may be cut into a commit. The detector
// is decision logic only: it never waits, schedules or cuts. The token
// intake and the dispatch scheduler poll it and own every timer.
//
// Holds. Three guards keep an unfinished command, unit phrase or digit ratio
// together while its words arrive ("open" before "parenthesis", "mm" before
// "hg", "170 over" before "90"). Each has one stamp on the injected
// monotonic clock; the marking operations, called after every token, set or
// clear the stamps, and the queries combine the shape of the text with the
// age of the stamp.
//
// Splits and predicates. Where a forced commit may cut the buffer without
// splitting a word, a number or a sentence, and whether a fast commit may
// fire now. They change no state.
//
// One detector per engine, shared by the token intake, the dispatch
// scheduler and the UI-link command router. Nothing locks: every stamp is
// one integer written whole and every vocabulary set is replaced whole.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json_fwd.h"
#include "corvane/commands/prefix_matcher.h"
#include "corvane/intake/boundary_config.h"
#include "corvane/intake/monotonic_clock.h"

namespace corvane {

// May a dictated list continuation ("next item") render as a list command
// now? The engine hands the same check to the command processor, so that a
// continuation the detector dispatches as a command is one the processor
// renders. The check may seed the list tracker from the document.
using ListContinuationCheck = std::function<bool()>;

class CommitBoundaryDetector {
 public:
  // `config` and `command_matcher` are shared with the engine, not copied.
  // Without a unit matcher the detector holds an empty one (the unit hold
  // never arms). Without a clock, the steady clock.
  CommitBoundaryDetector(std::shared_ptr<BoundaryConfig> config,
                         std::shared_ptr<commands::CommandPrefixMatcher> command_matcher,
                         std::shared_ptr<const commands::UnitPhraseMatcher> unit_matcher = nullptr,
                         MonotonicMsClock clock = {});

  // The shared record itself; its fields are written in place.
  BoundaryConfig& config() const { return *config_; }

  // ---- Vocabulary ---------------------------------------------------------

  // A JSON list gives the set of its text items, trimmed and lower-cased,
  // empty results dropped; any other value gives the empty set. UTF-8.
  static std::set<std::string> normalize_command_first_words(const base::Json& value);

  // A JSON list gives the set of its text items, trimmed, lower-cased and
  // with each run of whitespace made one space, keeping only those that then
  // hold a space (single words belong to the first-word path); any other
  // value gives the empty set.
  static std::set<std::string> normalize_command_starter_phrases(const base::Json& value);

  // A last word (folded, lower-cased) among these stamps the command hold;
  // an empty set turns that path off. Stored as given.
  const std::set<std::string>& command_first_words() const { return command_first_words_; }
  void set_command_first_words(std::set<std::string> words) { command_first_words_ = std::move(words); }

  // Multi-word parameterised starters ("go to"), normalised. Writing them
  // marks them as the app's, after which seeding no longer replaces them,
  // also when the app wrote the empty set.
  const std::set<std::string>& command_starter_phrases() const { return command_starter_phrases_; }
  void set_command_starter_phrases(std::set<std::string> phrases);
  void seed_command_starter_phrases(std::set<std::string> phrases);
  bool command_starter_phrases_explicit() const { return command_starter_phrases_explicit_; }

  // Single-word parameterised starters ("select"), kept for the engine; the
  // holds do not read them.
  const std::set<std::string>& holdback_starter_words() const { return holdback_starter_words_; }
  void seed_holdback_starter_words(std::set<std::string> words) { holdback_starter_words_ = std::move(words); }

  // Reads and writes the shared configuration's command hold.
  std::int64_t command_hold_ms() const { return config_->command_hold_ms; }
  void set_command_hold_ms(std::int64_t value) { config_->command_hold_ms = value; }

  commands::CommandPrefixMatcher& command_prefix_matcher() const { return *command_matcher_; }
  const commands::UnitPhraseMatcher& unit_phrase_matcher() const { return *unit_matcher_; }

  // The list continuations that obey the gate (normalised, as the registry
  // gives them) and the gate itself. Without a gate, or with no phrases, no
  // continuation is ever refused.
  void configure_list_continuation_gate(std::set<std::u32string> phrases, ListContinuationCheck allowed);

  // ---- Holds --------------------------------------------------------------

  // Called after each token with the buffer's raw text. The command stamp
  // is set by a "next number" tail, a command prefix, a starter phrase or a
  // configured first word, and never cleared here.
  void maybe_mark_command_starter(std::u32string_view text);
  // Stamps on a unit prefix or a unit phrase's first word; clears otherwise.
  void maybe_mark_unit_starter(std::u32string_view text);
  // Stamps on a digit and a ratio separator at the end ("170 over"); keeps
  // the stamp while digits follow it; clears otherwise.
  void maybe_mark_digit_slash(std::u32string_view text);

  // The queries take the raw text stripped of surrounding whitespace.
  bool is_command_hold_active_for(std::u32string_view pending_text) const;
  bool is_unit_hold_active_for(std::u32string_view pending_text) const;
  bool is_digit_slash_hold_active(std::u32string_view pending_text) const;
  // The command, unit and digit-slash holds, asked in this order.
  bool is_any_hold_active_for(std::u32string_view pending_text) const;

  // A complete command that may bypass the holds: not a bare starter phrase,
  // not a gated list continuation the gate refuses, and a full match of the
  // command matcher. May call the gate.
  bool matches_complete_command(std::u32string_view text) const;
  // The normalised text is a starter phrase or ends with a space and one.
  bool ends_with_command_starter_phrase(std::u32string_view text) const;

  void reset_command_hold() { last_command_starter_ms_.reset(); }
  void reset_unit_hold() { last_unit_starter_ms_.reset(); }
  void reset_digit_slash_hold() { last_digit_slash_ms_.reset(); }
  void reset_all_holds();

  // ---- Splits and predicates ----------------------------------------------

  // More opening than closing brackets, the three kinds counted together.
  static bool has_unclosed_brackets(std::u32string_view text);
  // The tail looks unfinished: it ends in a letter, or in a lone digit at
  // the start or after whitespace, a comma or "(".
  static bool should_defer_dispatch_for_fragment(std::u32string_view text);
  // (text to commit, partial last word to keep); the whole text and "" when
  // the text ends in whitespace or punctuation, or is one word.
  static std::pair<std::u32string, std::u32string> split_at_word_boundary(std::u32string_view raw_text);
  // The maximum-age cut: the word-boundary split, with the cut moved left
  // over the words that run into the kept word as a multi-word command or
  // unit phrase ("full" | "stop"), or that begin one themselves ("new" |
  // "para"). Each half of a phrase is formatted alone, so a phrase cut in
  // two is typed as its words; kept whole, it waits one more age at most.
  // When the phrase reaches back to the first word nothing is split.
  std::pair<std::u32string, std::u32string> split_at_word_boundary_outside_phrases(
      std::u32string_view raw_text) const;
  // (prefix ending with the last safe mark, the rest); the text and "" when
  // no mark qualifies. Never cuts inside a number, a decimal or a range.
  static std::pair<std::u32string, std::u32string> split_at_last_punctuation(std::u32string_view raw_text);

  // The formatted text ends with a comma or semicolon, no hold is active for
  // the raw text (or the formatted one when the raw text is empty), no
  // bracket is open, no digit precedes the mark, and there are enough words
  // for the speaking state.
  bool is_soft_punct_eligible(std::u32string_view formatted_text, std::int64_t approx_word_count,
                              bool is_speaking, std::u32string_view raw_text = {}) const;
  bool can_dispatch_sentence_end_during_speech(std::int64_t approx_word_count, std::int64_t buffer_age_ms,
                                               std::u32string_view pending_text) const;
  bool can_stream_commit_on_word_count(std::int64_t approx_word_count, std::u32string_view pending_text) const;

 private:
  static bool matches_ambiguous_next_number(std::u32string_view text);
  void store_starter_phrases(std::set<std::string> phrases);
  bool ends_with_refused_list_continuation(std::u32string_view text) const;

  std::int64_t now_ms() const { return clock_(); }
  // The hold is stamped and the stamp is younger than `hold_ms`.
  bool stamped_within(const std::optional<std::int64_t>& stamp, std::int64_t hold_ms) const;
  // Not stamped (the text's shape holds on its own), or stamped within.
  bool unstamped_or_within(const std::optional<std::int64_t>& stamp, std::int64_t hold_ms) const {
    return !stamp || stamped_within(stamp, hold_ms);
  }
  void stamp(std::optional<std::int64_t>& stamp) const { stamp = now_ms(); }

  std::shared_ptr<BoundaryConfig> config_;
  std::shared_ptr<commands::CommandPrefixMatcher> command_matcher_;
  std::shared_ptr<const commands::UnitPhraseMatcher> unit_matcher_;
  MonotonicMsClock clock_;
  std::set<std::string> command_first_words_;
  std::set<std::string> command_starter_phrases_;
  // The starter phrases as the tail tests compare them, and the longest
  // one's word count (how many trailing words a test reads).
  std::vector<std::u32string> starter_phrases_text_;
  std::size_t starter_phrase_words_ = 0;
  std::set<std::string> holdback_starter_words_;
  bool command_starter_phrases_explicit_ = false;
  std::set<std::u32string> gated_list_continuation_phrases_;
  std::size_t gated_phrase_words_ = 0;
  ListContinuationCheck list_continuation_allowed_;
  std::optional<std::int64_t> last_command_starter_ms_;
  std::optional<std::int64_t> last_unit_starter_ms_;
  std::optional<std::int64_t> last_digit_slash_ms_;
};

}  // namespace corvane
