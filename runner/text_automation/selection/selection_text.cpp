#include "runner/text_automation/selection/selection_text.h"

#include <algorithm>
#include <cstdlib>

namespace runner::text_automation {
namespace {

bool isBlank(char32_t c) { return c == U' ' || c == U'\t'; }

bool isBullet(char32_t c) {
  switch (c) {
    case U'\u2022':
    case U'\u25E6':
    case U'\u25AA':
    case U'\u25AB':
    case U'\u2023':
    case U'-':
    case U'\u2013':
    case U'\u2014':
      return true;
    default:
      return false;
  }
}

bool isNumberMarkerEnd(char32_t c) { return c == U'.' || c == U')' || c == U':' || c == U','; }

bool isInvisible(char32_t c) {
  return (c >= U'\u200B' && c <= U'\u200F') || c == U'\u2060' || c == U'\uFEFF' || c == U'\uFFFC';
}

bool isDroppedForCompare(char32_t c) {
  return (c >= U'\u200B' && c <= U'\u200F') || (c >= U'\u202A' && c <= U'\u202E') || c == U'\u2060' ||
         (c >= U'\u2066' && c <= U'\u2069') || c == U'\uFEFF' || c == U'\uFFFC';
}

std::u32string withoutInvisible(std::u32string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (char32_t c : text) {
    if (!isInvisible(c)) out.push_back(c);
  }
  return out;
}

int length(std::u32string_view text) { return static_cast<int>(text.size()); }

}  // namespace

std::u32string StripListMarker(std::u32string_view text) {
  std::size_t i = 0;
  while (i < text.size() && isBlank(text[i])) ++i;
  std::size_t digits_end = i;
  while (digits_end < text.size() && text[digits_end] >= U'0' && text[digits_end] <= U'9') ++digits_end;
  std::size_t rest = std::u32string_view::npos;
  if (digits_end > i) {
    if (digits_end < text.size() && isNumberMarkerEnd(text[digits_end])) rest = digits_end + 1;
  } else if (i < text.size() && isBullet(text[i])) {
    rest = i + 1;
  }
  if (rest == std::u32string_view::npos) return std::u32string(text);
  while (rest < text.size() && isBlank(text[rest])) ++rest;
  return std::u32string(text.substr(rest));
}

std::u32string NormalizeForCompare(std::u32string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c == U'\r') {
      if (i + 1 < text.size() && text[i + 1] == U'\n') ++i;
      out.push_back(U'\n');
    } else if (c == U'\u2028' || c == U'\u2029') {
      out.push_back(U'\n');
    } else if (!isDroppedForCompare(c)) {
      out.push_back(c);
    }
  }
  while (!out.empty() && out.back() == U'\n') out.pop_back();
  return out;
}

bool NormalizedTextEquals(std::u32string_view a, std::u32string_view b) {
  return NormalizeForCompare(a) == NormalizeForCompare(b);
}

bool InvisibleInsensitiveEquals(std::u32string_view text, std::u32string_view expected) {
  std::u32string wanted = withoutInvisible(expected);
  if (wanted.empty()) return false;
  return withoutInvisible(text) == wanted;
}

bool IsMarkerPrefixedMatch(std::u32string_view found, std::u32string_view expected) {
  if (found.empty() || expected.empty()) return false;
  if (StripListMarker(found) != expected) return false;
  if (found.find(expected) == std::u32string_view::npos) return false;
  return found.size() <= expected.size() + 8;
}

int CountOccurrences(std::u32string_view text, std::u32string_view needle) {
  if (needle.empty()) return 0;
  int count = 0;
  for (std::size_t at = text.find(needle); at != std::u32string_view::npos; at = text.find(needle, at + 1)) ++count;
  return count;
}

int NearestOccurrenceIndex(std::u32string_view text, std::u32string_view needle, int hint) {
  if (needle.empty()) return -1;
  std::size_t first = text.find(needle);
  if (first == std::u32string_view::npos) return -1;
  if (hint < 0) return 0;
  int best = 0;
  long best_distance = std::labs(static_cast<long>(first) - hint);
  int index = 0;
  for (std::size_t at = text.find(needle, first + 1); at != std::u32string_view::npos;
       at = text.find(needle, at + 1)) {
    ++index;
    long distance = std::labs(static_cast<long>(at) - hint);
    if (distance < best_distance) {
      best = index;
      best_distance = distance;
    }
  }
  return best;
}

int CountHitsBefore(std::u32string_view text, std::u32string_view needle, int before, int resume_limit) {
  if (needle.empty()) return 0;
  int count = 0;
  std::size_t from = 0;
  while (true) {
    std::size_t at = text.find(needle, from);
    if (at == std::u32string_view::npos || static_cast<long>(at) >= before) break;
    ++count;
    from = at + 1;
    if (static_cast<long>(from) + length(needle) > resume_limit) break;
  }
  return count;
}

int DocumentOccurrenceBefore(std::u32string_view document, std::u32string_view target, int start) {
  if (start < length(target)) return 0;
  return CountHitsBefore(document, target, start, start);
}

int WindowOccurrenceBefore(std::u32string_view window, std::u32string_view text, int hint) {
  if (window.size() < text.size()) return 0;
  return CountHitsBefore(window, text, hint, length(window));
}

TrimmedTarget TrimTargetLineBreaks(std::u32string_view target, int start) {
  std::size_t lead = 0;
  while (lead < target.size() && (target[lead] == U'\n' || target[lead] == U'\r')) ++lead;
  std::u32string_view rest = target.substr(lead);
  while (!rest.empty() && (rest.back() == U'\n' || rest.back() == U'\r')) rest.remove_suffix(1);
  return {std::u32string(rest), start + static_cast<int>(lead)};
}

std::optional<CleanSnippet> GetCleanSnippet(std::u32string_view text, int offset, int length_wanted) {
  if (text.empty() || offset < 0) return std::nullopt;
  const int size = length(text);
  if (length_wanted > 5 && offset < size) {
    std::size_t cut_at = text.find(U"\r\n", static_cast<std::size_t>(offset));
    int cut = cut_at == std::u32string_view::npos ? size : static_cast<int>(cut_at);
    int n = std::min(offset + length_wanted, cut) - offset;
    if (n > 4) return CleanSnippet{std::u32string(text.substr(offset, n)), offset};
  }
  if (offset <= 0) return std::nullopt;
  int i = std::min(offset, size) - 1;
  while (i >= 0 && (text[i] == U'\r' || text[i] == U'\n')) --i;
  if (i < 0) return std::nullopt;
  int floor = i >= 31 ? i - 30 : 0;
  std::size_t line_break = text.rfind(U"\r\n", static_cast<std::size_t>(i));
  int begin = floor;
  if (line_break != std::u32string_view::npos && static_cast<int>(line_break) >= floor) {
    begin = static_cast<int>(line_break) + 1;
  }
  int n = i - begin + 1;
  if (n <= 2) return std::nullopt;
  return CleanSnippet{std::u32string(text.substr(begin, n)), begin};
}

int CaretNudgeDelta(int requested, int actual) {
  if (requested < 0 || actual < 0 || requested == actual) return 0;
  int delta = requested - actual;
  return std::abs(delta) < 4 ? delta : 0;
}

std::vector<ShiftMove> WholeStringShiftMoves(std::u32string_view found, std::u32string_view expected) {
  std::vector<ShiftMove> moves;
  const std::size_t n = found.size();
  if (n == 0 || expected.size() != n) return moves;
  for (std::size_t s = 1; s <= 5 && s < n; ++s) {
    if (found.substr(0, n - s) == expected.substr(s)) {
      moves.push_back({-static_cast<int>(s), "right"});
    } else if (found.substr(s) == expected.substr(0, n - s)) {
      moves.push_back({static_cast<int>(s), "left"});
    }
  }
  return moves;
}

std::u32string StripInvisibles(std::u32string_view text) { return withoutInvisible(text); }

}  // namespace runner::text_automation
