#pragma once
// Where a phrase alternation (phrase_pattern's shape: word-bounded,
// case-insensitive) can begin a match, found by a scan far cheaper than
// trying every phrase at every word: a match starts at a word boundary
// with the first two characters of one of the phrases, and its run of
// ASCII letters and digits there is the one a phrase begins with. The
// pattern is then tried at those positions only
// (base::Regex::for_each_at_starts), with the same matches as a full
// search.
#include <bitset>
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace corvane::commands {

class PhraseStarts {
 public:
  // The phrases of the alternation (order and duplicates do not matter;
  // blank ones are left out as the pattern leaves them out).
  explicit PhraseStarts(const std::vector<std::u32string>& phrases);

  // Ascending positions of `text` that may start a match; every position
  // where the alternation matches is among them.
  std::vector<std::size_t> in(std::u32string_view text) const;

 private:
  static constexpr std::size_t kAscii = 128;
  // Pairs (first, second) of lower-cased ASCII characters a phrase begins
  // with, and the first characters after which any second one may follow
  // (a one-character word).
  std::bitset<kAscii * kAscii> pairs_;
  std::bitset<kAscii> any_second_;
  // The first characters some pair begins with.
  std::bitset<kAscii> any_pair_;
  // A phrase begins with a character outside ASCII, which ignoring case
  // may match an ASCII one: every word boundary is a candidate.
  bool every_position_ = false;

  // Whether the run of ASCII letters and digits at `p` (lower-cased) is one
  // a phrase begins with; a run followed by a character outside ASCII, which
  // ignoring case may continue it, always passes.
  bool lead_may_match(std::u32string_view text, std::size_t p) const;
  // For a lead every phrase of which goes on with a second word: whether
  // the text after the lead's run (at `after_lead`) may go on with one of
  // those words.
  bool second_may_match(std::u32string_view text, std::size_t after_lead, std::string_view lead) const;
  struct LeadHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  // The lower-cased runs of ASCII letters and digits the phrases begin with
  // (up to their first other character); unused when a phrase's run is
  // followed by a character outside ASCII.
  static constexpr std::size_t kLongestCheckedLead = 64;
  std::unordered_set<std::string, LeadHash, std::equal_to<>> leads_;
  // The leads some phrase of which may end after them or go on otherwise,
  // and, for the rest, each lead with its second word's run ("lead second").
  std::unordered_set<std::string, LeadHash, std::equal_to<>> open_leads_;
  std::unordered_set<std::string, LeadHash, std::equal_to<>> lead_seconds_;
  std::size_t longest_lead_ = 0;
  // The lengths of those runs (up to the longest checked).
  std::bitset<kLongestCheckedLead + 1> lead_lengths_;
  bool check_leads_ = true;
};

}  // namespace corvane::commands
