#include "runner/text_automation/selection/placeholder_tokens.h"

#include <algorithm>

namespace runner::text_automation {
namespace {

void scanPairs(std::u32string_view text, std::u32string_view open, std::u32string_view close,
               std::vector<PlaceholderToken>& out) {
  std::size_t from = 0;
  while (from + open.size() <= text.size()) {
    std::size_t i = text.find(open, from);
    if (i == std::u32string_view::npos) break;
    std::size_t j = text.find(close, i + open.size());
    if (j == std::u32string_view::npos) break;
    std::size_t end = j + close.size();
    out.push_back({static_cast<int>(i), static_cast<int>(end),
                   std::u32string(text.substr(i + open.size(), j - i - open.size())),
                   std::u32string(text.substr(i, end - i))});
    from = i + 1;
  }
}

}  // namespace

std::vector<PlaceholderToken> ScanPlaceholderTokens(std::u32string_view text) {
  std::vector<PlaceholderToken> tokens;
  scanPairs(text, U"{{", U"}}", tokens);
  scanPairs(text, U"[", U"]", tokens);
  std::stable_sort(tokens.begin(), tokens.end(),
                   [](const PlaceholderToken& a, const PlaceholderToken& b) { return a.start < b.start; });
  return tokens;
}

std::vector<PlaceholderToken> OrderPlaceholderCandidates(const std::vector<PlaceholderToken>& tokens, bool forward,
                                                         int selection_start, int selection_end) {
  const bool has_selection = selection_start < selection_end;
  const int anchor = forward ? selection_end : selection_start;
  std::vector<PlaceholderToken> after;
  std::vector<PlaceholderToken> before;
  for (const PlaceholderToken& token : tokens) {
    if (has_selection && token.start <= selection_start && token.end >= selection_end) continue;
    (token.start >= anchor ? after : before).push_back(token);
  }
  std::stable_sort(after.begin(), after.end(),
                   [](const PlaceholderToken& a, const PlaceholderToken& b) { return a.start < b.start; });
  std::stable_sort(before.begin(), before.end(),
                   [](const PlaceholderToken& a, const PlaceholderToken& b) { return a.start > b.start; });
  std::vector<PlaceholderToken> ordered;
  ordered.reserve(after.size() + before.size());
  const auto& first = forward ? after : before;
  const auto& second = forward ? before : after;
  ordered.insert(ordered.end(), first.begin(), first.end());
  ordered.insert(ordered.end(), second.begin(), second.end());
  return ordered;
}

int PlaceholderOccurrenceIndex(const std::vector<PlaceholderToken>& sorted, const PlaceholderToken& candidate) {
  int index = 0;
  for (const PlaceholderToken& token : sorted) {
    if (token.start < candidate.start && token.token == candidate.token) ++index;
  }
  return index;
}

int ClampPlaceholderWindow(long long requested) {
  if (requested <= 0) return 0;
  if (requested > kPlaceholderWindowLimit) return kPlaceholderWindowLimit;
  return requested < 4096 ? 4096 : static_cast<int>(requested);
}

int ClampPlaceholderPasses(long long requested) { return static_cast<int>(std::clamp<long long>(requested, 1, 6)); }

}  // namespace runner::text_automation
