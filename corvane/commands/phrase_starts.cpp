#include "corvane/commands/phrase_starts.h"

#include <algorithm>
#include <array>
#include <optional>

#include "base/unicode.h"
#include "corvane/commands/phrase_match.h"

namespace corvane::commands {
namespace {

char32_t ascii_lower(char32_t c) { return (c >= U'A' && c <= U'Z') ? c + (U'a' - U'A') : c; }

constexpr bool is_ascii_word(char32_t c) {
  return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9') || c == U'_';
}

enum Kind : unsigned char { kOther, kWord, kOutside };

constexpr std::array<Kind, 128> kAsciiKinds = [] {
  std::array<Kind, 128> kinds{};
  for (char32_t c = 0; c < 128; ++c) kinds[c] = is_ascii_word(c) ? kWord : kOther;
  return kinds;
}();

Kind kind_of(char32_t c) { return c < 128 ? kAsciiKinds[c] : kOutside; }

bool is_ascii_space(char32_t c) { return c == U' ' || (c >= U'\t' && c <= U'\r'); }

// An ASCII character the pattern's [^\w\s] takes.
bool is_ascii_mark(char32_t c) { return c < 128 && !is_ascii_word(c) && !is_ascii_space(c) && !(c >= 0x1c && c <= 0x1f); }

bool is_ascii_alnum(char32_t c) {
  return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9');
}

}  // namespace

PhraseStarts::PhraseStarts(const std::vector<std::u32string>& phrases) {
  for (const std::u32string& phrase : phrases) {
    if (base::unicode::strip(phrase).empty()) continue;
    // What the pattern matches first: the first word of a phrase of several
    // (their words are rejoined), else the phrase as written.
    const std::vector<std::u32string_view> words = split_whitespace(phrase);
    const std::u32string_view lead = words.size() > 1 ? words.front() : std::u32string_view(phrase);
    const char32_t first = lead[0];
    // A one-character word is followed by whitespace or a mark: any second
    // character.
    const std::optional<char32_t> second = lead.size() >= 2 ? std::optional<char32_t>(lead[1]) : std::nullopt;
    if (first >= kAscii || (second && *second >= kAscii)) {
      every_position_ = true;
      continue;
    }
    const char32_t low = ascii_lower(first);
    if (second) {
      pairs_.set(low * kAscii + ascii_lower(*second));
    } else {
      any_second_.set(low);
    }
  }
  // A match's first characters are the phrase's: where its run of letters
  // and digits ends (at a mark, or at the phrase's end, where a boundary or
  // whitespace must follow), the text's run ends too. ASCII marks match
  // only themselves.
  for (const std::u32string& phrase : phrases) {
    if (base::unicode::strip(phrase).empty()) continue;
    const std::vector<std::u32string_view> words = split_whitespace(phrase);
    const std::u32string_view lead = words.size() > 1 ? words.front() : std::u32string_view(phrase);
    std::string run;
    std::size_t i = 0;
    while (i < lead.size() && is_ascii_alnum(lead[i])) run.push_back(static_cast<char>(ascii_lower(lead[i++])));
    if ((i < lead.size() && lead[i] >= kAscii) || run.size() > kLongestCheckedLead) check_leads_ = false;
    // A first word that is all letters and digits, followed by a second
    // word that begins with them: a match has that second word's run after
    // the separator. Any other phrase leaves its lead open.
    std::string second;
    if (words.size() > 1 && i == lead.size()) {
      const std::u32string_view next = words[1];
      std::size_t k = 0;
      while (k < next.size() && is_ascii_alnum(next[k])) second.push_back(static_cast<char>(ascii_lower(next[k++])));
      if (k < next.size() && next[k] >= kAscii) second.clear();
      if (second.size() > kLongestCheckedLead) second.clear();
    }
    if (second.empty()) {
      open_leads_.insert(run);
    } else {
      lead_seconds_.insert(run + ' ' + second);
    }
    longest_lead_ = std::max(longest_lead_, run.size());
    if (run.size() <= kLongestCheckedLead) lead_lengths_.set(run.size());
    leads_.insert(std::move(run));
  }
  for (std::size_t first = 0; first < kAscii; ++first) {
    for (std::size_t second = 0; second < kAscii && !any_pair_[first]; ++second) {
      any_pair_[first] = pairs_[first * kAscii + second];
    }
  }
}

bool PhraseStarts::lead_may_match(std::u32string_view text, std::size_t p) const {
  char run[kLongestCheckedLead];
  std::size_t length = 0;
  std::size_t i = p;
  while (i < text.size() && is_ascii_alnum(text[i])) {
    if (length == longest_lead_) return false;
    run[length++] = static_cast<char>(ascii_lower(text[i++]));
  }
  if (i < text.size() && text[i] >= kAscii) return true;
  // Most runs that begin like a phrase are words of another length: the
  // hash is taken only for a length some lead has.
  if (!lead_lengths_[length]) return false;
  const std::string_view lead(length == 0 ? "" : run, length);
  if (leads_.find(lead) == leads_.end()) return false;
  if (open_leads_.find(lead) != open_leads_.end()) return true;
  return second_may_match(text, i, lead);
}

bool PhraseStarts::second_may_match(std::u32string_view text, std::size_t after_lead, std::string_view lead) const {
  // Between the words: at most one mark, then whitespace. What the
  // pattern's \s takes outside ASCII, and in the information separators,
  // is not judged here.
  const std::size_t n = text.size();
  std::size_t i = after_lead;
  if (i < n && is_ascii_mark(text[i])) ++i;
  const std::size_t blanks_from = i;
  for (; i < n && !is_ascii_word(text[i]); ++i) {
    const char32_t c = text[i];
    if (c >= kAscii || (c >= 0x1c && c <= 0x1f)) return true;
    if (!is_ascii_space(c)) return false;
  }
  if (i == blanks_from) return false;
  char key[2 * kLongestCheckedLead + 1];
  std::size_t length = lead.size();
  std::copy(lead.begin(), lead.end(), key);
  key[length++] = ' ';
  const std::size_t limit = length + kLongestCheckedLead;
  while (i < n && is_ascii_alnum(text[i])) {
    if (length == limit) return true;
    key[length++] = static_cast<char>(ascii_lower(text[i++]));
  }
  if (i < n && text[i] >= kAscii) return true;
  return lead_seconds_.find(std::string_view(key, length)) != lead_seconds_.end();
}

std::vector<std::size_t> PhraseStarts::in(std::u32string_view text) const {
  std::vector<std::size_t> starts;
  const std::size_t n = text.size();
  // The class of the character before `p`: an ASCII word character, another
  // ASCII character, or one outside ASCII. Before the text: as a blank.
  Kind before = kOther;
  std::size_t p = 0;
  while (p < n) {
    const char32_t c = text[p];
    const Kind kind = kind_of(c);
    if (kind != kOutside && kind == before) {
      // Between two ASCII characters of one class there is no word
      // boundary: on to the end of the run.
      ++p;
      while (p < n && kind_of(text[p]) == kind) ++p;
      continue;
    }
    before = kind;
    const std::size_t at = p++;
    if (kind != kOutside && !every_position_) {
      const char32_t low = ascii_lower(c);
      if (!any_second_[low]) {
        if (at + 1 == n) continue;
        const char32_t next = text[at + 1];
        // Outside ASCII the second character may match any, ignoring case.
        if (next < kAscii) {
          if (!pairs_[low * kAscii + ascii_lower(next)]) continue;
        } else if (!any_pair_[low]) {
          continue;
        }
      }
    }
    if (check_leads_ && !lead_may_match(text, at)) continue;
    starts.push_back(at);
  }
  return starts;
}

}  // namespace corvane::commands
