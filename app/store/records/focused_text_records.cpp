#include "app/store/records/focused_text_records.h"

#include "app/store/records/record_impl.h"

#include <algorithm>
#include <limits>

#include "base/text_forms.h"

namespace app {

APP_RECORD_INSTANCE(FocusedSelectionInfo);
APP_RECORD_INSTANCE(FocusedTextInfo);
APP_RECORD_INSTANCE(TextAutomationModeState);

namespace {

void appendFlag(std::string& out, std::string_view label, bool value) {
  out += label;
  appendValue(out, value);
}

// The capability flags both reads show, in their order.
template <class Read>
void appendCapabilities(std::string& out, const Read& read) {
  appendFlag(out, ", textPattern: ", read.textPattern);
  appendFlag(out, ", valuePattern: ", read.valuePattern);
  appendFlag(out, ", win32Edit: ", read.win32Edit);
  appendFlag(out, ", canSetSelection: ", read.canSetSelection);
  appendFlag(out, ", canReplaceSelection: ", read.canReplaceSelection);
  appendFlag(out, ", isTextField: ", read.isTextField);
}

}  // namespace

std::string focusKeyForLog(TextView key) {
  constexpr TextView kNameItem = U"|name:";
  const std::size_t name = key.find(kNameItem);
  if (name == TextView::npos) return toUtf8(key);
  std::string out = toUtf8(key.substr(0, name + kNameItem.size()));
  out += base::text_shape(key.substr(name + kNameItem.size()));
  return out;
}

void FocusedSelectionInfoFields::appendOwnString(std::string& out) const {
  out += "FocusedSelectionInfo(selectedText: ";
  out += std::to_string(selectedText.size());
  out += " chars, focusKey: ";
  out += focusKeyForLog(focusKey);
  appendCapabilities(out, *this);
  appendFlag(out, ", browserTextPattern: ", browserTextPattern);
  out += ')';
}

void FocusedTextInfoFields::appendOwnString(std::string& out) const {
  out += "FocusedTextInfo(text: ";
  out += std::to_string(text.size());
  out += " chars, caret: ";
  appendValue(out, caret);
  out += ", selection: ";
  appendValue(out, selectionStart);
  out += '-';
  appendValue(out, selectionEnd);
  out += ", focusKey: ";
  out += focusKeyForLog(focusKey);
  appendCapabilities(out, *this);
  appendFlag(out, ", windowed: ", windowed);
  out += " slice@";
  appendValue(out, textSliceStartOffset);
  appendFlag(out, " preciseOffsets: ", preciseOffsets);
  appendFlag(out, " browserTextPattern: ", browserTextPattern);
  out += ')';
}

namespace {

// Both thresholds of a Win32 edit's local offsets: more than this many
// characters read, and more than this many after the caret.
constexpr std::int64_t kLocalOffsetsMinChars = 4096;

}  // namespace

bool FocusedTextInfoFields::offsetsAreLocal() const {
  const auto length = static_cast<std::int64_t>(text.size());
  if (!win32Edit || browserTextPattern || !windowed) return false;
  if (textSliceStartOffset <= 0 || !textWindowClippedEnd) return false;
  if (length <= kLocalOffsetsMinChars || caret > length) return false;
  // The caret is compared before subtracting: a channel value far below the
  // slice start must not wrap round.
  const std::int64_t caretInSlice =
      caret <= textSliceStartOffset ? 0 : std::min<std::int64_t>(caret - textSliceStartOffset, length);
  return length - caretInSlice > kLocalOffsetsMinChars;
}

std::int64_t FocusedTextInfoFields::sliceBase() const {
  if (!windowed || offsetsAreLocal()) return 0;
  return std::max<std::int64_t>(textSliceStartOffset, 0);
}

std::int64_t FocusedTextInfoFields::toLocalOffset(std::int64_t documentOffset) const {
  const std::int64_t base = sliceBase();
  // Compared before subtracting, for the same reason as above.
  if (documentOffset <= base) return 0;
  return std::min<std::int64_t>(documentOffset - base, static_cast<std::int64_t>(text.size()));
}

std::int64_t FocusedTextInfoFields::toDocumentOffset(std::int64_t localOffset) const {
  const std::int64_t local = std::clamp<std::int64_t>(localOffset, 0, static_cast<std::int64_t>(text.size()));
  const std::int64_t base = sliceBase();
  return base > std::numeric_limits<std::int64_t>::max() - local ? std::numeric_limits<std::int64_t>::max()
                                                                 : base + local;
}

Text FocusedTextInfoFields::textBetween(std::int64_t start, std::int64_t end) const {
  const std::int64_t from = toLocalOffset(start);
  const std::int64_t to = toLocalOffset(end);
  if (from >= to) return {};
  return text.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
}

Text FocusedTextInfoFields::selectedText() const {
  if (selectionStart == selectionEnd) return {};
  return textBetween(selectionStart, selectionEnd);
}

Text FocusedTextInfoFields::textBeforeCaret() const {
  const std::int64_t at = hasSelection() ? selectionStart : caret;
  return text.substr(0, static_cast<std::size_t>(toLocalOffset(at)));
}

Text FocusedTextInfoFields::textAfterCaret() const {
  const std::int64_t from = hasSelection() ? selectionEnd : caret;
  return text.substr(static_cast<std::size_t>(toLocalOffset(from)));
}

std::string_view FocusedTextInfoFields::surfaceKind() const {
  if (win32Edit) return "win32";
  if (textPattern) return browserTextPattern ? "browser_textPattern" : "textPattern";
  if (valuePattern) return "valuePattern";
  return "unknown";
}

}  // namespace app
