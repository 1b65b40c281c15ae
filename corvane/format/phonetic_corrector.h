#pragma once
// The phonetic corrector's personal-term bookkeeping: the term index that
// mirrors the user's personal dictionary (exact-match map, term keys and the
// sound-alike buckets keyed by Double Metaphone code).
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
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corvane/records/models.h"

namespace corvane {

inline constexpr double kDefaultEditDistanceRatio = 0.6;

// The corrector's counters that the term bookkeeping writes.
struct PhoneticStats {
  std::int64_t terms_received = 0;  // non-empty terms of every push, repeats included
  std::int64_t terms_unique = 0;    // personal terms in the index

  bool operator==(const PhoneticStats&) const = default;
};

class PhoneticCorrector {
 public:
  // Primary and alternate Double Metaphone code of one word.
  using MetaphoneEncoder = std::function<std::pair<std::string, std::string>(std::string_view word)>;

  // Shares `index` with its owner, which outlives the corrector. Neither
  // reads nor changes the index.
  explicit PhoneticCorrector(PhoneticIndex& index, MetaphoneEncoder encoder = {},
                             double edit_distance_ratio = kDefaultEditDistanceRatio,
                             bool fuzzy_matching = true);

  // The live index and counters, without locking or copying.
  PhoneticIndex& index() { return index_; }
  const PhoneticIndex& index() const { return index_; }
  PhoneticStats& stats() { return stats_; }
  const PhoneticStats& stats() const { return stats_; }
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

 private:
  // Removes `canonical` from every bucket of its codes; true when it stood in
  // at least one. The caller holds the lock.
  bool remove_from_buckets(const std::string& canonical);

  PhoneticIndex& index_;
  PhoneticStats stats_;
  double edit_distance_ratio_;
  bool fuzzy_matching_;
  MetaphoneEncoder encoder_;
  mutable std::recursive_mutex lock_;
  // Per-word correction memo of the correction passes; dropped whenever the
  // index changes.
  std::map<std::string, std::pair<std::string, double>> word_cache_;
};

}  // namespace corvane
