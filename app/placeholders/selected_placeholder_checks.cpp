/*
 * Recognition and position are checked separately here. To recognise a marker, a selected text
 * loses its list marker and outer white space and must then be one whole marker for
 * placeholderMatchForText. The position checks compare document offsets with the read, whose text
 * may be a slice, so the slice's start is subtracted before the text is indexed.
 * selectionMatchesPlaceholder joins the two and uses isAmbiguousPlaceholderToken to reject a short
 * marker that may be a neighbouring copy.
 */
#include "app/placeholders/selected_placeholder_checks.h"

#include <algorithm>
#include <cstdlib>

#include "app/injection/transcript/ecma_text.h"
#include "app/placeholders/placeholder_tokens.h"

namespace app {

namespace {

// Counts the delimiters too, so "[ab]" is still short and "[abc]" is not.
constexpr std::int64_t kShortTokenLength = 4;
// Serves both as the reach of the search for copies on either side of the expected marker and as
// the largest drift a selection may have.
constexpr std::int64_t kNearby = 20;

}  // namespace

std::optional<PlaceholderMatch> placeholderMatchForSelection(const FocusedSelectionInfo& selection) {
  if (selection->selectedText.empty()) return std::nullopt;
  const Text stripped = stripListMarker(selection->selectedText);
  const TextView trimmed = trimSpace(stripped);
  // The offsets describe the trimmed marker, not its place in the selection: "1. [ab]" gives 0 to
  // 4.
  return placeholderMatchForText(trimmed, 0, static_cast<std::int64_t>(trimmed.size()));
}

std::optional<PlaceholderMatch> placeholderMatchForRead(const FocusedTextInfo& info) {
  if (info->selectionEnd <= info->selectionStart) return std::nullopt;
  auto fromText = [&](const Text& candidate) -> std::optional<PlaceholderMatch> {
    const Text stripped = stripListMarker(candidate);
    const TextView trimmed = trimSpace(stripped);
    // The offsets stay those of the whole selection, list marker included: "1. [ab]" selected at
    // 10 to 17 gives a match from 10 to 17 whose text is 4 long. Do not derive one length from the
    // other.
    return placeholderMatchForText(trimmed, info->selectionStart, info->selectionEnd);
  };
  // The native selected text decides when it is a token; a native text
  // that is not one (a browser's rendering of the selection, a list
  // marker it kept) leaves the read's own text between the offsets.
  if (info->nativeSelectedText && !info->nativeSelectedText->empty()) {
    if (std::optional<PlaceholderMatch> native = fromText(*info->nativeSelectedText)) return native;
  }
  return fromText(info->selectedText());
}

bool selectionIsPlaceholder(const FocusedSelectionInfo& selection) {
  return placeholderMatchForSelection(selection).has_value();
}

FocusedTextInfo focusedTextFromSelection(const FocusedSelectionInfo& selection) {
  const auto& s = selection.fields();
  // With all offsets 0 the selection counts as collapsed, so placeholderMatchForRead finds none in
  // such a read and selectionMatchesPlaceholder gives false.
  FocusedTextInfoFields fields{.text = {},
                               .caret = 0,
                               .selectionStart = 0,
                               .selectionEnd = 0,
                               .focusKey = s.focusKey,
                               .rootWindowHandle = s.rootWindowHandle,
                               .textPattern = s.textPattern,
                               .valuePattern = s.valuePattern,
                               .win32Edit = s.win32Edit,
                               .canSetSelection = s.canSetSelection,
                               .canReplaceSelection = s.canReplaceSelection,
                               .isTextField = s.isTextField};
  if (!s.selectedText.empty()) fields.nativeSelectedText = s.selectedText;
  return FocusedTextInfo(std::move(fields));
}

bool isAmbiguousPlaceholderToken(std::int64_t selectedStart, std::int64_t expectedStart, TextView token,
                                 TextView text) {
  if (selectedStart == expectedStart) return false;
  const auto tokenLength = static_cast<std::int64_t>(token.size());
  // The empty check must stand before token[0] is read.
  if (tokenLength > kShortTokenLength || token.empty() || (token[0] != U'[' && token[0] != U'{')) return false;
  const auto length = static_cast<std::int64_t>(text.size());
  // For "[]" expected at 50 in a text of 200 the window is 30 to 72; a copy counts when its start
  // lies in it. Clamping also makes the cast to std::size_t below valid for a negative expected
  // start.
  const std::int64_t windowStart = std::clamp<std::int64_t>(expectedStart - kNearby, 0, length);
  const std::int64_t windowEnd = std::clamp<std::int64_t>(expectedStart + tokenLength + kNearby, 0, length);
  if (windowStart >= windowEnd) return false;
  std::optional<std::int64_t> other;
  for (std::size_t at = text.find(token, static_cast<std::size_t>(windowStart));
       at != TextView::npos && static_cast<std::int64_t>(at) < windowEnd; at = text.find(token, at + 1)) {
    if (static_cast<std::int64_t>(at) != expectedStart) {
      other = static_cast<std::int64_t>(at);
      break;
    }
  }
  if (!other) return false;
  // The expected marker is still in its place while the selection is elsewhere, so the selection
  // must be on another copy.
  if (expectedStart >= 0 && expectedStart + tokenLength <= length &&
      text.substr(static_cast<std::size_t>(expectedStart), token.size()) == token) {
    return true;
  }
  // With nothing at the expected start, the marker may have moved. Expected at 50 and selected at
  // 60, a copy at 45 is nearer (5 against 10) and makes the choice doubtful; if the copy found is
  // the selected one, the distances are equal and the result is false.
  return std::llabs(*other - expectedStart) < std::llabs(selectedStart - expectedStart);
}

bool selectionMatchesPlaceholder(std::int64_t expectedStart, std::int64_t expectedEnd, TextView token,
                                 const FocusedTextInfo& info) {
  const std::int64_t selStart = info->selectionStart;
  const std::int64_t selEnd = info->selectionEnd;
  if (selStart == selEnd) return false;
  // At the exact offsets the text alone decides; a different text there is a mismatch that the
  // looser checks below must not overrule.
  if (selStart == expectedStart && selEnd == expectedEnd) return info->selectedText() == token;
  // Document offsets become offsets into the slice: with a slice from 1000, an expected start of
  // 1050 is looked up at 50.
  const std::int64_t slice = info->windowed ? info->textSliceStartOffset : 0;
  const bool ambiguous = isAmbiguousPlaceholderToken(selStart - slice, expectedStart - slice, token, info->text);
  if (!token.empty() && info->nativeSelectedText) {
    const Text& native = *info->nativeSelectedText;
    const Text stripped = stripListMarker(native);
    // A native match needs neither equal length nor nearness, as the native text may include a
    // list marker.
    if ((native == token || trimSpace(stripped) == token) && !ambiguous) return true;
  }
  if (selEnd - selStart != expectedEnd - expectedStart) return false;
  if (info->selectedText() != token) return false;
  // For a marker expected at 50, the same text selected at 70 passes and at 71 does not.
  return std::llabs(selStart - expectedStart) <= kNearby && !ambiguous;
}

bool isMarkerGone(const FocusedTextInfo& info, std::int64_t start, std::int64_t tokenLength, TextView token) {
  const std::int64_t local = start - info->textSliceStartOffset;
  const auto length = static_cast<std::int64_t>(info->text.size());
  // This must precede the clamp below, which needs local <= length. local equal to length is
  // allowed and gives an empty stretch.
  if (local < 0 || local > length) return true;
  // A marker cut off by the end of the text counts as gone: with length 10, local 8 and a token of
  // 4, only 2 characters are searched.
  const std::int64_t end = std::clamp<std::int64_t>(local + std::max<std::int64_t>(tokenLength, 0), local, length);
  const TextView stretch = TextView(info->text).substr(static_cast<std::size_t>(local), static_cast<std::size_t>(end - local));
  return stretch.find(token) == TextView::npos;
}

bool selectionTouchesRange(const FocusedTextInfo& info, std::int64_t start, std::int64_t end) {
  if (start >= end) return false;
  // For the range 5 to 9 a caret at 9 touches it, but a selection from 9 to 12 does not, because
  // real selections are compared as half-open ranges.
  if (info->selectionStart >= info->selectionEnd) return start <= info->caret && info->caret <= end;
  return info->selectionStart < end && start < info->selectionEnd;
}

}  // namespace app
