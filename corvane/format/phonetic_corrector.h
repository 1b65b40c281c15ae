#pragma once
// The phonetic corrector: the term index that mirrors the user's personal
// dictionary (exact-match map, term keys and the sound-alike buckets keyed by
// Double Metaphone code), and the passes that correct dictated words toward
// it, with per-commit tracking and statistics.
//
// Only the user's own terms are ever targets, so that a common word is never
// rewritten toward some larger vocabulary. An exact match restores the stored
// casing; a sound-alike match (only with fuzzy matching on) must also pass an
// edit-distance gate.
//
// One re-entrant lock serialises every index change, pass, flush, clear and
// statistics read: dictionary pushes come from the event loop, passes from
// the loop and from the commit-producing thread.
//
// A term is one dictionary entry as pushed (it may hold several words); its
// trimmed form loses Unicode whitespace at both ends and its key is the
// trimmed form lower-cased. Terms, keys and codes are UTF-8.
//
// The Double Metaphone encoder is injected: it gives a primary and an
// alternate code for one word (either may be empty) and must give the same
// codes for two spellings that differ only in letter case. Without an encoder
// no term has a code, so no term is filed for sound-alike matching; exact
// matching is unaffected.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/json_fwd.h"
#include "corvane/records/models.h"

namespace corvane {

inline constexpr double kDefaultEditDistanceRatio = 0.6;
// Shortest word the sound-alike matcher considers.
inline constexpr std::size_t MIN_WORD_LENGTH = 3;
// Correction and rejection samples kept in PhoneticStats, each.
inline constexpr std::size_t PHONETIC_CORRECTION_SAMPLES_CAP = 5000;
// Per-word memo entries kept before the memo is emptied and refilled.
inline constexpr std::size_t PHONETIC_WORD_MEMO_CAP = 4096;
// Punctuation taken off both ends of a word before it is matched.
inline constexpr std::u32string_view PHONETIC_PUNCT_CHARS = U".,!?;:()";

// One replacement a pass applied: the word core as dictated, the core that
// replaced it (possessive ending included), and the matcher's confidence
// (1.0 for an exact match, below for a sound-alike one). UTF-8.
struct PhoneticCorrectionEntry {
  std::string original = {};
  std::string corrected = {};
  double confidence = 0.0;

  bool operator==(const PhoneticCorrectionEntry&) const = default;
};

// A sound-alike candidate that failed the edit-distance gate (or differed
// only in letter case): the base word, the best term word, their distance
// and the gate that applied.
struct PhoneticRejectionEntry {
  std::string original = {};
  std::string candidate = {};
  std::int64_t distance = 0;
  std::int64_t max_distance = 0;

  bool operator==(const PhoneticRejectionEntry&) const = default;
};

// The corrector's telemetry, counted over its whole lifetime and never reset.
struct PhoneticStats {
  std::int64_t calls = 0;        // passes that ran over the words
  std::int64_t commits = 0;      // commit flushes
  std::int64_t corrections_applied = 0;
  std::int64_t corrections_rejected = 0;
  std::int64_t total_latency_us = 0;
  std::int64_t terms_received = 0;  // non-empty terms of every push, repeats included
  std::int64_t terms_unique = 0;    // personal terms in the index
  // Per lower-cased term (or term word): matcher evaluations that changed a
  // word toward it, in the order the keys were first counted.
  std::vector<std::pair<std::string, std::int64_t>> term_hit_counts = {};
  // Build-time corrections whose word the formatter's dictionary mapping
  // would also have matched.
  std::int64_t phonetic_regex_overlap_count = 0;
  std::vector<PhoneticCorrectionEntry> correction_log = {};  // capped samples
  std::vector<PhoneticRejectionEntry> rejected_log = {};     // capped samples

  void record_call(std::int64_t latency_us);
  // Counts one commit with its outcomes; samples beyond the cap are dropped.
  void record_commit_outcomes(const std::vector<PhoneticCorrectionEntry>& corrections,
                              const std::vector<PhoneticRejectionEntry>& rejections);
  void record_correction(const PhoneticCorrectionEntry& correction);
  void add_term_hit(const std::string& key);
  // The session statistics' "phonetic_stats" object.
  base::Json to_dict() const;

  bool operator==(const PhoneticStats&) const = default;
};

class PhoneticCorrector {
 public:
  // Primary and alternate Double Metaphone code of one word.
  using MetaphoneEncoder = std::function<std::pair<std::string, std::string>(std::string_view word)>;
  using Corrections = std::vector<PhoneticCorrectionEntry>;

  // Shares `index` with its owner, which outlives the corrector. Neither
  // reads nor changes the index.
  explicit PhoneticCorrector(PhoneticIndex& index, MetaphoneEncoder encoder = {},
                             double edit_distance_ratio = kDefaultEditDistanceRatio,
                             bool fuzzy_matching = true);

  // The live index, without locking or copying.
  PhoneticIndex& index() { return index_; }
  const PhoneticIndex& index() const { return index_; }
  // A copy of the counters taken under the lock: the passes update them from
  // several threads.
  PhoneticStats stats() const;
  // The counters' "phonetic_stats" object, built under the lock.
  base::Json stats_dict() const;
  // Counts one build-time correction that the formatter's dictionary mapping
  // would also have made.
  void record_regex_overlap();
  double edit_distance_ratio() const { return edit_distance_ratio_; }
  bool fuzzy_matching() const { return fuzzy_matching_; }

  // Indexes the terms whose keys are not known yet; a known key keeps its
  // canonical form and buckets whatever spelling or `excluded` set this call
  // brings. `excluded` holds lower-cased keys that are matched only exactly.
  void add_terms(const std::vector<std::string>& terms,
                 const std::set<std::string>& excluded = {});

  // Makes the index mirror `terms` exactly: stale keys are removed, casing is
  // refreshed, terms newly in `excluded` leave the buckets, then new terms are
  // added through add_terms. Atomic for every other operation of the class.
  void replace_terms(const std::vector<std::string>& terms,
                     const std::set<std::string>& excluded = {});

  // Every distinct word of every personal term (lower-case), sorted by code
  // point.
  std::vector<std::string> snapshot_personal_term_words() const;

  // The distinct non-empty codes of the words of `term`, primary before
  // alternate, in word order.
  std::vector<std::string> metaphone_codes(std::string_view term) const;

  // Whether `term` may be reached by sound-alike matching: not excluded, and
  // made only of letters, numbers, spaces, apostrophes (straight or
  // typographic) and hyphens.
  static bool is_phonetic_target(std::string_view term, const std::set<std::string>& excluded);

  // The build-time pass over the whole buffered text: every word toward the
  // personal dictionary, whitespace and edge punctuation kept. Returns the
  // text and the lowest word confidence. Outcomes are tracked for the next
  // flush_commit_outcomes, not counted.
  //
  // A text that starts with the complete words of the previous pass's text
  // (a buffer grown at its end) is corrected from its last word on: the
  // words before it were all answered from the memo last time and would be
  // again, so their outcome is reused as it stands.
  std::pair<std::u32string, double> correct_text_personal_only(std::u32string_view text);
  // The same pass writing its text into `out` (never a view of `text`),
  // which may still hold an earlier pass's text: what it holds of the words
  // that pass reused stays and only what follows is written. The lowest
  // word confidence.
  double correct_text_personal_only(std::u32string_view text, std::u32string& out);
  // What a caller knows of its inputs since the pass it was last told of,
  // so that neither is compared with what that pass kept; on return, this
  // pass's number and how many leading characters of `out` it left as
  // they were.
  struct PassFollows {
    // As told by the last such call; 0: none.
    std::uint64_t pass = 0;
    // `text` is that pass's text with text appended.
    bool text_extends = false;
    // `out` holds what that pass wrote into it.
    bool out_as_written = false;
    std::size_t out_kept = 0;
  };
  // The same pass; what `follows` says counts only while no other pass ran
  // since.
  double correct_text_personal_only(std::u32string_view text, std::u32string& out, PassFollows& follows);

  // The final pass over spellchecked commit text: the personal dictionary
  // has the last word. Counts its corrections at once and returns them in
  // text order; leaves the build-time tracking alone.
  std::pair<std::u32string, Corrections> correct_text_post_spellcheck(std::u32string_view text);

  // The corrections of the latest build-time pass that ran over the words.
  // The list is immutable; a later pass publishes a new one.
  std::shared_ptr<const Corrections> last_corrections() const;

  // last_corrections() with its place among the lists published so far:
  // every build-time pass that ran over the words, flush_commit_outcomes and
  // clear_pending_corrections publish one. `kept` leading entries of `list`
  // were, in the same places, those of the list published just before it.
  struct PublishedCorrections {
    std::shared_ptr<const Corrections> list;
    std::uint64_t serial = 0;
    std::size_t kept = 0;
  };
  PublishedCorrections published_corrections() const;

  // Once per commit: counts the tracked corrections and the pending
  // rejections as this commit's outcomes, and returns the corrections.
  Corrections flush_commit_outcomes();

  // Drops the tracked build-time corrections uncounted (before a split
  // commit); pending rejections wait for the next flush.
  void clear_pending_corrections();

  // Levenshtein distance over code points.
  static std::size_t levenshtein_distance(std::u32string_view s1, std::u32string_view s2);

 private:
  using WordResult = std::pair<std::u32string, double>;

  // Removes `canonical` from every bucket of its codes; true when it stood in
  // at least one. The caller holds the lock.
  bool remove_from_buckets(const std::string& canonical);
  // The word pass under the lock: maps every word's core through the
  // memoised matcher and tracks each replacement in `tracked`.
  std::pair<std::u32string, double> correct_words(std::u32string_view text, Corrections& tracked);
  // The memoised matcher, then the matcher itself, for one word core.
  WordResult correct_word_personal(const std::u32string& word);
  WordResult correct_word_personal_uncached(const std::u32string& word);
  // Empties the per-word memo; a build-time pass after it starts from the
  // first word again.
  void forget_word_memo();
  // Publishes a list that shares no entry with the one before it.
  void publish_anew(Corrections corrections);

  // The complete words of the last build-time pass's text (up to and with
  // its last whitespace) and what the pass made of them. Valid while the
  // memo holds every one of those words, which is while it was not emptied
  // since that pass began.
  struct PassPrefix {
    std::u32string input;
    std::u32string output;
    double min_confidence = 1.0;
    Corrections corrections;
    std::uint64_t memo_generation = 0;
    bool valid = false;
  };

  PhoneticIndex& index_;
  PhoneticStats stats_;
  double edit_distance_ratio_;
  bool fuzzy_matching_;
  MetaphoneEncoder encoder_;
  mutable std::recursive_mutex lock_;
  // Per-core correction memo of the passes, keyed by the core as dictated;
  // dropped whenever the index changes and when it reaches
  // PHONETIC_WORD_MEMO_CAP entries.
  std::unordered_map<std::u32string, WordResult> word_cache_;
  std::uint64_t memo_generation_ = 0;
  PassPrefix pass_prefix_;
  // Published as immutable; changed in place only while no one else holds
  // it, and then only after the entries of the pass prefix it opens with.
  std::shared_ptr<Corrections> last_corrections_;
  std::uint64_t published_serial_ = 0;
  std::size_t published_kept_ = 0;
  // last_corrections_ opens with the pass prefix's corrections.
  bool published_from_prefix_ = false;
  std::vector<PhoneticRejectionEntry> pending_rejections_;
};

}  // namespace corvane
