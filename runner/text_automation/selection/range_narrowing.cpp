#include "runner/text_automation/selection/range_narrowing.h"

#include "runner/log/native_log.h"
#include "runner/text_automation/selection/selection_log.h"
#include "runner/text_automation/selection/selection_text.h"

namespace runner::text_automation {
namespace {

int length(std::u32string_view text) { return static_cast<int>(text.size()); }

bool endsWith(std::u32string_view text, std::u32string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}
bool startsWith(std::u32string_view text, std::u32string_view head) {
  return text.size() >= head.size() && text.substr(0, head.size()) == head;
}

bool textIs(SelectionSurface& field, TextRange range, std::u32string_view expected) {
  std::optional<std::u32string> text = field.textOf(range);
  return text && *text == expected;
}

void replaceRange(TextRange& range, TextRange with, std::u32string_view expected, std::u32string* found_out) {
  range = with;
  if (found_out) found_out->assign(expected);
}

}  // namespace

std::optional<TextRange> FindTextOccurrence(SelectionSurface& field, TextRange within, std::u32string_view text,
                                            int n) {
  if (text.empty() || n < 0) return std::nullopt;
  TextRange search = within;
  for (int hit_index = 0;; ++hit_index) {
    std::optional<TextRange> hit = field.findText(search, text);
    if (!hit) return std::nullopt;
    if (hit_index == n) return hit;
    // Each later search starts where this hit ends; a hit that does not
    // advance the search would repeat forever.
    if (hit->end <= search.start) return std::nullopt;
    SetEndpoint(search, Endpoint::start, hit->end);
  }
}

std::optional<TextRange> TrimListMarkerRange(const SelectionCall& call, TextRange range, std::u32string_view found,
                                             std::u32string_view expected, const char* label) {
  if (found.empty() || expected.empty()) return std::nullopt;
  if (StripListMarker(found) != expected || expected.size() >= found.size()) return std::nullopt;
  const int prefix = length(found) - length(expected);
  TextRange trimmed = range;
  SetEndpoint(trimmed, Endpoint::end, trimmed.start);
  std::optional<int> moved = call.field.moveEndpoint(trimmed, Endpoint::end, prefix);
  call.log.NativeLogPrintf("[UIAutomation] %s: list-marker trim prefix=%d moved=%d", label, prefix, moved.value_or(0));
  if (moved != prefix) return std::nullopt;
  SetEndpoint(trimmed, Endpoint::start, trimmed.end);
  moved = call.field.moveEndpoint(trimmed, Endpoint::end, length(expected));
  call.log.NativeLogPrintf("[UIAutomation] %s: list-marker trim length=%d moved=%d", label, length(expected),
                           moved.value_or(0));
  if (moved != length(expected)) return std::nullopt;
  std::u32string text = call.field.textOf(trimmed).value_or(std::u32string());
  call.log.NativeLogPrintf("[UIAutomation] %s: list-marker trimmed candidate text=%s (%d chars)", label,
                           DescribeFieldText(text).c_str(), length(text));
  if (text == expected || StripListMarker(text) == expected) {
    call.log.NativeLogPrintf("[UIAutomation] %s: list-marker trimmed range accepted for placeholder", label);
    return trimmed;
  }
  if (textIs(call.field, trimmed, expected)) {
    call.log.NativeLogPrintf("[UIAutomation] %s: list-marker trimmed range matched expected text", label);
    return trimmed;
  }
  return std::nullopt;
}

std::optional<TextRange> BoundaryCollapse(const SelectionCall& call, TextRange range, std::u32string_view expected,
                                          bool from_end, const char* label) {
  if (expected.empty()) return std::nullopt;
  const int wanted = length(expected);
  for (int step = 0; step <= 12; ++step) {
    const int d = step == 0 ? 0 : (step % 2 == 1 ? (step + 1) / 2 : -(step / 2));
    const int units = wanted + d;
    if (units <= 0) continue;
    TextRange clone = range;
    std::optional<int> moved;
    if (from_end) {
      SetEndpoint(clone, Endpoint::start, clone.end);
      moved = call.field.moveEndpoint(clone, Endpoint::start, -units);
      call.log.NativeLogPrintf("[UIAutomation] %s: boundary collapse from end units=%d moved=%d", label, units,
                               moved.value_or(0));
    } else {
      SetEndpoint(clone, Endpoint::end, clone.start);
      moved = call.field.moveEndpoint(clone, Endpoint::end, units);
      call.log.NativeLogPrintf("[UIAutomation] %s: boundary collapse from start units=%d moved=%d", label, units,
                               moved.value_or(0));
    }
    if (moved && textIs(call.field, clone, expected)) {
      call.log.NativeLogPrintf("[UIAutomation] %s: boundary collapse matched expected text (units=%d)", label, units);
      return clone;
    }
  }
  TextRange trimmed = range;
  for (int steps = 0;; ++steps) {
    if (textIs(call.field, trimmed, expected)) {
      call.log.NativeLogPrintf("[UIAutomation] %s: incremental boundary trim matched after %d step(s)", label, steps);
      return trimmed;
    }
    if (steps == 24) break;
    std::optional<int> moved = from_end ? call.field.moveEndpoint(trimmed, Endpoint::start, 1)
                                        : call.field.moveEndpoint(trimmed, Endpoint::end, -1);
    call.log.NativeLogPrintf("[UIAutomation] %s: incremental boundary trim step=%d moved=%d", label, steps + 1,
                             moved.value_or(0));
    if (!moved || *moved == 0) break;
  }
  if (textIs(call.field, range, expected)) {
    call.log.NativeLogPrintf("[UIAutomation] %s: original found range already matches expected text", label);
    return range;
  }
  return std::nullopt;
}

bool NarrowFoundRange(const SelectionCall& call, TextRange& range, std::u32string_view expected, bool allow_marker,
                      const char* label, std::u32string* found_out) {
  std::optional<std::u32string> found = call.field.textOf(range);
  if (!found) {
    call.log.NativeLogPrintf("[UIAutomation] %s: could not read FindText range", label);
    return false;
  }
  if (found_out) *found_out = *found;
  call.log.NativeLogPrintf("[UIAutomation] %s found text: %s (%d chars)", label, DescribeFieldText(*found).c_str(),
                           length(*found));
  if (*found == expected || InvisibleInsensitiveEquals(*found, expected)) return true;

  if (allow_marker && expected.size() < found->size()) {
    if (std::optional<TextRange> trimmed = TrimListMarkerRange(call, range, *found, expected, label)) {
      replaceRange(range, *trimmed, expected, found_out);
      return true;
    }
    if (StripListMarker(*found) == expected) {
      call.log.NativeLogPrintf(
          "[UIAutomation] %s: marker-prefixed range did not narrow cleanly; falling back to deterministic local offsets",
          label);
      return false;
    }
    std::optional<TextRange> collapsed;
    if (endsWith(*found, expected)) {
      call.log.NativeLogPrintf("[UIAutomation] %s: trimming wider range from suffix", label);
      collapsed = BoundaryCollapse(call, range, expected, true, label);
    } else if (startsWith(*found, expected)) {
      call.log.NativeLogPrintf("[UIAutomation] %s: trimming wider range from prefix", label);
      collapsed = BoundaryCollapse(call, range, expected, false, label);
    }
    if (collapsed) {
      replaceRange(range, *collapsed, expected, found_out);
      return true;
    }
  }

  if (!expected.empty()) {
    std::optional<TextRange> nested = call.field.findText(range, expected);
    if (nested && textIs(call.field, *nested, expected)) {
      call.log.NativeLogPrintf("[UIAutomation] %s: narrowed via nested FindText", label);
      replaceRange(range, *nested, expected, found_out);
      return true;
    }
  }

  for (const ShiftMove& shift : WholeStringShiftMoves(*found, expected)) {
    TextRange moved_range = range;
    if (call.field.moveEndpoint(moved_range, Endpoint::start, shift.move) != shift.move) continue;
    if (call.field.moveEndpoint(moved_range, Endpoint::end, shift.move) != shift.move) continue;
    if (textIs(call.field, moved_range, expected)) {
      call.log.NativeLogPrintf("[UIAutomation] %s: whole-string shift recovery succeeded (shift=%d dir=%s)", label,
                               shift.move, shift.direction);
      replaceRange(range, moved_range, expected, found_out);
      return true;
    }
  }
  return false;
}

std::optional<ShiftedRange> FindLeftShiftedRange(SelectionSurface& field, TextRange range,
                                                 std::u32string_view expected) {
  for (int shift = 1; shift <= 8; ++shift) {
    TextRange clone = range;
    if (!field.moveEndpoint(clone, Endpoint::start, -shift)) continue;
    if (!field.moveEndpoint(clone, Endpoint::end, -shift)) continue;
    std::optional<std::u32string> text = field.textOf(clone);
    if (text && NormalizedTextEquals(*text, expected)) return ShiftedRange{clone, shift};
  }
  return std::nullopt;
}

}  // namespace runner::text_automation
