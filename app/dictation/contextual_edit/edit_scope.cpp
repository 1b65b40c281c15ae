/*
 * Chooses which part of the text read from the field an edit applies to: the selection, then the
 * caret's line, then the whole text without its blank edges. The helpers work on positions within
 * that text, and resolveEditScope converts the chosen range to document offsets at the end. No
 * result means that no part qualified, which for a partial window is the service's cue to read
 * wider.
 */
#include "app/dictation/contextual_edit/edit_scope.h"

#include <algorithm>
#include <cstdint>
#include <utility>


namespace app {
namespace {

using Range = std::pair<std::size_t, std::size_t>;

bool isInvisible(char32_t c) { return (c >= 0x200B && c <= 0x200F) || c == 0x2060 || c == 0xFEFF || c == 0xFFFC; }

// Characters not listed here count as text, so they stop the trimming and can make a line eligible
// as a scope.
bool isBlank(char32_t c) {
  return c == U'\t' || c == U'\n' || c == U'\v' || c == U'\f' || c == U'\r' || c == U' ' || c == 0xA0 ||
         isInvisible(c);
}

bool isLineBreak(char32_t c) { return c == U'\n' || c == U'\r'; }

std::optional<Range> trimmedRange(TextView text) {
  std::size_t start = 0;
  std::size_t end = text.size();
  while (start < end && isBlank(text[start])) ++start;
  while (end > start && isBlank(text[end - 1])) --end;
  if (start == end) return std::nullopt;
  return Range{start, end};
}

// Where the variant stands at s, else its occurrence nearest to s (the
// earlier one on a tie).
std::optional<Range> locate(TextView text, TextView variant, std::int64_t s) {
  if (variant.empty() || variant.size() > text.size()) return std::nullopt;
  const auto at = static_cast<std::size_t>(std::max<std::int64_t>(s, 0));
  if (text.substr(at, variant.size()) == variant) return Range{at, at + variant.size()};
  std::optional<std::size_t> best;
  // Advancing by one character also finds overlapping occurrences. For "ab" in "ab--ab" with s at
  // 2, both lie 2 away and the strict comparison keeps the one at 0.
  for (std::size_t found = text.find(variant); found != TextView::npos; found = text.find(variant, found + 1)) {
    const auto distance = [&](std::size_t p) { return p > at ? p - at : at - p; };
    if (!best || distance(found) < distance(*best)) best = found;
  }
  if (!best) return std::nullopt;
  return Range{*best, *best + variant.size()};
}

// The selected text reported by the field is trusted before the offsets, which serve as the
// fallback when it cannot be found.
std::optional<Range> selectionRange(const FocusedTextInfo& info) {
  const TextView text = info->text;
  const std::int64_t s = info->toLocalOffset(info->selectionStart);
  const std::int64_t e = info->toLocalOffset(info->selectionEnd);
  if (info->nativeSelectedText && !info->nativeSelectedText->empty()) {
    const Text& native = *info->nativeSelectedText;
    std::vector<Text> variants{native};
    // The text that was read may use bare line feeds, so "a\r\nb" is also tried as "a\nb"; the
    // original form goes first.
    if (native.find(U"\r\n") != Text::npos) {
      Text lf;
      for (std::size_t i = 0; i < native.size(); ++i) {
        if (native[i] == U'\r' && i + 1 < native.size() && native[i + 1] == U'\n') continue;
        lf += native[i];
      }
      variants.push_back(std::move(lf));
    }
    for (const Text& variant : variants) {
      if (auto range = locate(text, variant, s)) return range;
    }
  }
  if (s < e) return Range{static_cast<std::size_t>(s), static_cast<std::size_t>(e)};
  return std::nullopt;
}

// In "ab\ncd ef\ngh" a caret at 5 gives the range 3 to 8, "cd ef". A caret at or beyond the edges
// of the trimmed text gives none, leaving the choice to the whole-field case.
std::optional<Range> paragraphRange(const FocusedTextInfo& info) {
  const TextView text = info->text;
  const auto trimmed = trimmedRange(text);
  const auto c = static_cast<std::size_t>(info->toLocalOffset(info->caret));
  if (!trimmed || c <= trimmed->first || c >= trimmed->second) return std::nullopt;
  std::size_t k = c;
  while (k > 0 && !isLineBreak(text[k - 1])) --k;
  std::size_t d = c;
  while (d < text.size() && !isLineBreak(text[d])) ++d;
  while (k < d && isInvisible(text[k])) ++k;
  while (d > k && isInvisible(text[d - 1])) --d;
  // A line that spans all of the text is no narrower than the field, so it is not returned as a
  // paragraph.
  const bool partOfText = trimmed->first < k || d < trimmed->second;
  const bool holdsText = std::any_of(text.begin() + static_cast<std::ptrdiff_t>(k),
                                     text.begin() + static_cast<std::ptrdiff_t>(d), [](char32_t ch) { return !isBlank(ch); });
  if (partOfText && k < d && holdsText) return Range{k, d};
  return std::nullopt;
}

}  // namespace

std::optional<ContextualEditScope> resolveEditScope(const FocusedTextInfo& info) {
  const TextView text = info->text;
  if (text.empty()) return std::nullopt;
  std::optional<Range> range;
  ContextualEditScopeKind kind = ContextualEditScopeKind::selection;
  if (info->selectionStart != info->selectionEnd) range = selectionRange(info);
  if (!range) {
    kind = ContextualEditScopeKind::paragraph;
    range = paragraphRange(info);
  }
  // Both clipped flags together count as a window that covers the field. With any other window,
  // taking all of its text could cut the field at an arbitrary place.
  if (!range && (!info->windowed || (info->textWindowClippedStart && info->textWindowClippedEnd))) {
    kind = ContextualEditScopeKind::field;
    range = trimmedRange(text);
  }
  if (!range) return std::nullopt;
  const auto [from, to] = *range;
  // The text is an exact slice, because the service passes it on as the old content of this range.
  return ContextualEditScope({.start = info->toDocumentOffset(static_cast<std::int64_t>(from)),
                              .end = info->toDocumentOffset(static_cast<std::int64_t>(to)),
                              .text = Text(text.substr(from, to - from)),
                              .kind = kind});
}

}  // namespace app
