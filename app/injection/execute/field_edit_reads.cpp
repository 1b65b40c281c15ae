#include "app/injection/execute/field_edit_reads.h"

#include <algorithm>

namespace app {
namespace {

// The read holds the field's end: the whole field, or a window the end cut
// short.
bool reachesTheEnd(const FocusedTextInfo& read) { return !read->windowed || read->textWindowClippedEnd; }

}  // namespace

std::optional<FieldEdit> fieldEditBetween(const FocusedTextInfo& before, const FocusedTextInfo& after) {
  if (before->focusKey != after->focusKey) return std::nullopt;
  // The field's end must be in both reads for the unchanged tail to line
  // up from the ends.
  if (!reachesTheEnd(before) || !reachesTheEnd(after)) return std::nullopt;
  const TextView first = before->text;
  const TextView second = after->text;
  const std::int64_t firstBase = before->sliceBase();
  const std::int64_t secondBase = after->sliceBase();
  const auto firstEnd = firstBase + static_cast<std::int64_t>(first.size());
  const auto secondEnd = secondBase + static_cast<std::int64_t>(second.size());
  // The unchanged head, from where both reads have text.
  std::int64_t at = std::max(firstBase, secondBase);
  if (at > firstEnd || at > secondEnd) return std::nullopt;
  while (at < firstEnd && at < secondEnd &&
         first[static_cast<std::size_t>(at - firstBase)] == second[static_cast<std::size_t>(at - secondBase)]) {
    ++at;
  }
  const auto headFirst = static_cast<std::size_t>(at - firstBase);
  const auto headSecond = static_cast<std::size_t>(at - secondBase);
  // The unchanged tail, from the field's end, never into the head.
  std::size_t tail = 0;
  while (tail < first.size() - headFirst && tail < second.size() - headSecond &&
         first[first.size() - 1 - tail] == second[second.size() - 1 - tail]) {
    ++tail;
  }
  const TextView removed = first.substr(headFirst, first.size() - headFirst - tail);
  const TextView inserted = second.substr(headSecond, second.size() - headSecond - tail);
  if (removed.empty() && inserted.empty()) return std::nullopt;
  const std::size_t contextStart = headFirst > kFieldEditContextChars ? headFirst - kFieldEditContextChars : 0;
  const std::size_t tailStart = first.size() - tail;
  return FieldEdit{.before = toUtf8(first.substr(contextStart, headFirst - contextStart)),
                   .removed = toUtf8(removed),
                   .inserted = toUtf8(inserted),
                   .after = toUtf8(first.substr(tailStart, std::min(tail, kFieldEditContextChars)))};
}

}  // namespace app
