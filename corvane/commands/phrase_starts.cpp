#include "corvane/commands/phrase_starts.h"

#include <algorithm>
#include <optional>

#include "base/unicode.h"
#include "corvane/commands/phrase_match.h"

namespace corvane::commands {
namespace {

char32_t ascii_lower(char32_t c) { return (c >= U'A' && c <= U'Z') ? c + (U'a' - U'A') : c; }

bool is_ascii_word(char32_t c) {
  return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9') || c == U'_';
}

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
    longest_lead_ = std::max(longest_lead_, run.size());
    leads_.insert(std::move(run));
  }
}

bool PhraseStarts::lead_may_match(std::u32string_view text, std::size_t p) const {
  // Zeroed: an empty run still hands the buffer to the set's hash.
  char run[kLongestCheckedLead] = {};
  std::size_t length = 0;
  std::size_t i = p;
  while (i < text.size() && is_ascii_alnum(text[i])) {
    if (length == longest_lead_) return false;
    run[length++] = static_cast<char>(ascii_lower(text[i++]));
  }
  if (i < text.size() && text[i] >= kAscii) return true;
  return leads_.find(std::string_view(run, length)) != leads_.end();
}

std::vector<std::size_t> PhraseStarts::in(std::u32string_view text) const {
  std::vector<std::size_t> starts;
  const std::size_t n = text.size();
  for (std::size_t p = 0; p < n; ++p) {
    const char32_t c = text[p];
    if (c < kAscii) {
      // Between two ASCII characters a word boundary is certain either way.
      const char32_t before = p > 0 ? text[p - 1] : U' ';
      if (before < kAscii && is_ascii_word(before) == is_ascii_word(c)) continue;
      if (!every_position_) {
        const char32_t low = ascii_lower(c);
        if (!any_second_.test(low)) {
          if (p + 1 == n) continue;
          const char32_t next = text[p + 1];
          // Outside ASCII the second character may match any, ignoring case.
          if (next < kAscii) {
            if (!pairs_.test(low * kAscii + ascii_lower(next))) continue;
          } else {
            bool any = false;
            for (std::size_t s = 0; s < kAscii && !any; ++s) any = pairs_.test(low * kAscii + s);
            if (!any) continue;
          }
        }
      }
    }
    if (check_leads_ && !lead_may_match(text, p)) continue;
    starts.push_back(p);
  }
  return starts;
}

}  // namespace corvane::commands
