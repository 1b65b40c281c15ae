#include "runner/text_automation/selection/offset_fallbacks.h"

#include "runner/log/native_log.h"
#include "runner/text_automation/selection/range_narrowing.h"
#include "runner/text_automation/selection/selection_text.h"

namespace runner::text_automation {
namespace {

int length(std::u32string_view text) { return static_cast<int>(text.size()); }

// A range of `length` characters `offset` characters into the document.
std::optional<TextRange> rangeFromDocumentStart(const SelectionCall& call, int offset, int length_wanted,
                                                const char* label, const char* kind_start,
                                                const char* kind_length) {
  std::optional<TextRange> document = DocumentRange(call.field);
  if (!document) return std::nullopt;
  TextRange range{document->start, document->start};
  std::optional<int> moved = call.field.moveEndpoint(range, Endpoint::start, offset);
  call.log.NativeLogPrintf("[UIAutomation] %s: %s offset=%d moved=%d", label, kind_start, offset, moved.value_or(0));
  if (!moved) return std::nullopt;
  moved = call.field.moveEndpoint(range, Endpoint::end, length_wanted);
  call.log.NativeLogPrintf("[UIAutomation] %s: %s=%d moved=%d", label, kind_length, length_wanted, moved.value_or(0));
  if (!moved) return std::nullopt;
  return range;
}

}  // namespace

bool FastSelectOffsets(const SelectionCall& call, int start, int end, const char* label,
                       std::u32string_view expected) {
  if (start < 0 || end < start) return false;
  std::optional<TextRange> range =
      rangeFromDocumentStart(call, start, end - start, label, "fast start", "fast end length");
  // Offsets past the document's end build a shorter range, whose selection
  // would read back as placed: it is not the one asked for.
  if (!range || range->start != start || range->end != end) return false;
  if (!call.field.select(*range)) {
    call.log.NativeLogPrintf("[UIAutomation] %s: fast Select failed", label);
    return false;
  }
  return ConfirmOffsetSelection(call, *range, expected, label, "fast ");
}

bool TrySelectNearby(const SelectionCall& call, int offset, std::u32string_view expected, const char* label,
                     int* attempts) {
  if (expected.empty() || offset < 0) return false;
  if (attempts) ++*attempts;
  std::optional<TextRange> range =
      rangeFromDocumentStart(call, offset, length(expected), label, "nearby start", "nearby length");
  if (!range) return false;
  std::optional<std::u32string> text = call.field.textOf(*range);
  if (!text || *text != expected) return false;
  return SelectAndPostVerify(call, *range, expected, label, SelectOptions{});
}

bool SelectAnchoredToFoundRange(const SelectionCall& call, TextRange found_range, std::u32string_view found,
                                std::u32string_view expected, const char* label) {
  if (expected.empty()) return false;
  std::size_t token_pos = found.find(expected);
  if (token_pos == std::u32string_view::npos) return false;
  std::optional<int> start_offset = MeasureStartOffset(call, found_range, label);
  if (!start_offset) return false;
  const int offset = *start_offset + static_cast<int>(token_pos);
  call.log.NativeLogPrintf(
      "[UIAutomation] %s: trying found-range anchored selection at %d (tokenPos=%d, foundTextLen=%d)", label, offset,
      static_cast<int>(token_pos), length(found));
  if (TrySelectNearby(call, offset, expected, label)) return true;
  constexpr int kMaxDelta = 12;
  int attempts = 0;
  for (int step = 0; step <= 2 * kMaxDelta; ++step) {
    const int delta = step == 0 ? 0 : (step % 2 == 1 ? (step + 1) / 2 : -(step / 2));
    if (offset + delta < 0) continue;
    if (TrySelectNearby(call, offset + delta, expected, label, &attempts)) {
      call.log.NativeLogPrintf(
          "[UIAutomation] %s: recovered selection with nearby start delta %d (max=%d attempts=%d)", label, delta,
          kMaxDelta, attempts);
      return true;
    }
  }
  call.log.NativeLogPrintf(
      "[UIAutomation] %s: nearby start scan failed around %d (max=%d attempts=%d reason=%s)", label, offset, kMaxDelta,
      attempts, "unknown");
  return false;
}

std::optional<TextRange> BuildWindowLocalRange(const SelectionCall& call, TextRange window, int start, int length_wanted,
                                               const char* label) {
  TextRange range{window.start, window.start};
  std::optional<int> moved = call.field.moveEndpoint(range, Endpoint::end, start);
  if (moved != start) {
    call.log.NativeLogPrintf("[UIAutomation] %s: BuildWindowLocalRange failed moving to start=%d (moved=%d)", label,
                             start, moved.value_or(0));
    return std::nullopt;
  }
  SetEndpoint(range, Endpoint::start, range.end);
  moved = call.field.moveEndpoint(range, Endpoint::end, length_wanted);
  if (moved != length_wanted) {
    call.log.NativeLogPrintf("[UIAutomation] %s: BuildWindowLocalRange failed moving length=%d (moved=%d)", label,
                             length_wanted, moved.value_or(0));
    return std::nullopt;
  }
  return range;
}

bool SelectWindowLocalOffsets(const SelectionCall& call, TextRange window, int hint, std::u32string_view expected,
                              const SelectOptions& options, const char* label, int max_delta) {
  if (expected.empty() || hint < 0) return false;
  if (max_delta < 0) max_delta = 0;
  SelectOptions select = options;
  select.skip_scroll = false;
  select.focus = FocusCheck::none;
  for (int step = 0; step <= 2 * max_delta; ++step) {
    const int delta = step == 0 ? 0 : (step % 2 == 1 ? (step + 1) / 2 : -(step / 2));
    if (hint + delta < 0) continue;
    std::optional<TextRange> range = BuildWindowLocalRange(call, window, hint + delta, length(expected), label);
    if (!range) continue;
    std::optional<std::u32string> text = call.field.textOf(*range);
    if (!text || *text != expected) continue;
    if (SelectAndQuickVerify(call, *range, expected, label, select)) return true;
  }
  call.log.NativeLogPrintf("[UIAutomation] %s: window-local offset scan failed around %d", label, hint);
  return false;
}

std::optional<int> DeriveWindowStartHint(const SelectionCall& call, TextRange window, int target_start,
                                         int window_text_length) {
  if (target_start < 0) return std::nullopt;
  std::optional<int> window_offset = MeasureStartOffset(call, window, "select_by_text_window");
  if (!window_offset) return std::nullopt;
  const int hint = target_start - *window_offset;
  if (hint < 0 || hint > window_text_length) return std::nullopt;
  return hint;
}

bool SelectViaSnippetFindText(const SelectionCall& call, std::u32string_view document, int snippet_offset,
                              std::u32string_view snippet, int target_offset, int selection_length,
                              std::u32string_view expected, const char* label) {
  if (snippet.empty()) return false;
  std::optional<TextRange> whole = DocumentRange(call.field);
  if (!whole) return false;
  const int occurrence = CountHitsBefore(document, snippet, snippet_offset, snippet_offset);
  std::optional<TextRange> hit = FindTextOccurrence(call.field, *whole, snippet, occurrence);
  if (!hit) return false;
  TextRange range = *hit;
  const int shift = target_offset - snippet_offset;
  if (call.field.moveEndpoint(range, Endpoint::start, shift) != shift) return false;
  SetEndpoint(range, Endpoint::end, range.start);
  if (selection_length > 0 && call.field.moveEndpoint(range, Endpoint::end, selection_length) != selection_length) {
    return false;
  }
  if (!call.field.select(range)) return false;
  // The search found the snippet, not the selection: a host that places it
  // elsewhere must not count as selected.
  if (!ConfirmOffsetSelection(call, range, expected, label)) return false;
  call.log.NativeLogPrintf("[UIAutomation] %s: FindText snippet fallback succeeded (occurrence %d, moved start=%d)",
                           label, occurrence, shift);
  return true;
}

}  // namespace runner::text_automation
