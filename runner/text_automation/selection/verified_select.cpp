#include "runner/text_automation/selection/verified_select.h"

#include <cstdlib>

#include "runner/log/native_log.h"
#include "runner/text_automation/selection/selection_log.h"
#include "runner/text_automation/selection/selection_text.h"

namespace runner::text_automation {
namespace {

using std::chrono::milliseconds;

int length(std::u32string_view text) { return static_cast<int>(text.size()); }

// Scroll, focus summary, select and the focus comparison shared by the three
// select operations.
bool selectPrologue(const SelectionCall& call, TextRange range, const char* label, const SelectOptions& options) {
  if (options.skip_scroll) {
    call.log.NativeLogPrintf("[UIAutomation] %s skipping ScrollIntoView (browser target)", label);
  } else if (!call.field.scrollIntoView(range)) {
    call.log.NativeLogPrintf("[UIAutomation] %s ScrollIntoView failed", label);
  }
  call.field.logFocusSummary(label, "before_select", "focus_before_select");
  if (!call.field.select(range)) {
    call.log.NativeLogPrintf("[UIAutomation] %s Select failed reasonTag=platform_select_failed", label);
    return false;
  }
  return CheckFocusPreservedAfterSelect(call, options.focus, label, "after_select");
}

bool quickTextMatches(std::u32string_view selected, std::u32string_view expected, bool allow_marker) {
  if (expected.empty()) return selected.empty();
  if (selected == expected || InvisibleInsensitiveEquals(selected, expected)) return true;
  return allow_marker && StripListMarker(selected) == expected;
}

}  // namespace

std::optional<SelectionRead> ReadSelection(SelectionSurface& field) {
  std::optional<TextRange> range = field.selection();
  if (!range) return std::nullopt;
  SelectionRead read{*range, {}};
  if (range->end > range->start) {
    if (std::optional<std::u32string> text = field.textOf(*range)) read.text = std::move(*text);
  }
  return read;
}

std::optional<std::u32string> ReadSelectedText(SelectionSurface& field) {
  std::optional<SelectionRead> read = ReadSelection(field);
  if (!read) return std::nullopt;
  return std::move(read->text);
}

bool VerifySelectionEndpoints(const SelectionCall& call, TextRange range, const char* label, int tolerance) {
  std::optional<TextRange> selection = call.field.selection();
  if (!selection) return false;
  const int start_diff = selection->start - range.start;
  const int end_diff = selection->end - range.end;
  bool verified = start_diff == 0 && end_diff == 0;
  bool drift = false;
  if (!verified && tolerance >= 1 && std::abs(start_diff) <= tolerance && std::abs(end_diff) <= tolerance) {
    verified = true;
    drift = true;
  }
  call.log.NativeLogPrintf("[UIAutomation] %s endpoint-verify: startDiff=%d endDiff=%d verified=%d%s", label,
                           start_diff, end_diff, verified ? 1 : 0, drift ? " (accepted_drift)" : "");
  return verified;
}

bool VerifySelectionText(SelectionSurface& field, std::u32string_view expected, SelectionRead* out) {
  std::optional<SelectionRead> read = ReadSelection(field);
  if (!read) return false;
  if (out) *out = *read;
  if (expected.empty()) return read->range.start == read->range.end && read->text.empty();
  return read->text == expected || StripListMarker(read->text) == expected;
}

bool CheckFocusPreservedAfterSelect(const SelectionCall& call, FocusCheck focus, const char* label,
                                    const char* stage) {
  if (focus == FocusCheck::none) return true;
  std::optional<bool> unchanged = call.field.focusUnchanged();
  if (!unchanged) {
    call.log.NativeLogPrintf(
        "[UIAutomation] %s %s: could not re-read focused element after Select() reasonTag=focused_element_read_failed",
        label, stage);
    return false;
  }
  if (*unchanged) {
    call.log.NativeLogPrintf("[UIAutomation] %s %s: focused element preserved after Select() reasonTag=%s", label,
                             stage, "focused_element_preserved");
    return true;
  }
  call.log.NativeLogPrintf("[UIAutomation] %s %s: focused element changed after Select() reasonTag=%s", label, stage,
                           "focused_element_changed");
  return false;
}

bool SelectAndPostVerify(const SelectionCall& call, TextRange range, std::u32string_view expected,
                         const char* label, const SelectOptions& options) {
  if (!selectPrologue(call, range, label, options)) return false;
  SelectionRead read;
  bool verified = false;
  if (options.skip_scroll) {
    static constexpr milliseconds kSettle[] = {milliseconds(50), milliseconds(100), milliseconds(200)};
    for (int attempt = 1; attempt <= 3 && !verified; ++attempt) {
      call.field.pause(kSettle[attempt - 1]);
      verified = VerifySelectionText(call.field, expected, &read);
      if (!verified) {
        call.log.NativeLogPrintf("[UIAutomation] %s post-select verify attempt %d failed, retrying", label, attempt);
      }
    }
  } else {
    verified = VerifySelectionText(call.field, expected, &read);
  }
  call.log.NativeLogPrintf("[UIAutomation] %s post-select text: %s (%d chars, %d-%d, verified=%d, skipScroll=%d)",
                           label, DescribeFieldText(read.text).c_str(), length(read.text), read.range.start,
                           read.range.end, verified ? 1 : 0, options.skip_scroll ? 1 : 0);
  if (!verified) {
    call.log.NativeLogPrintf("[UIAutomation] %s selection verify failed reasonTag=selection_verify_mismatch", label);
  }
  return verified;
}

bool SelectAndQuickVerify(const SelectionCall& call, TextRange range, std::u32string_view expected,
                          const char* label, const SelectOptions& options) {
  if (!selectPrologue(call, range, label, options)) return false;
  bool endpoint_ok = false;
  bool read_ok = false;
  bool text_ok = false;
  std::u32string selected;
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (attempt > 0) call.field.pause(milliseconds(30 << (attempt - 1)));
    if (!endpoint_ok) endpoint_ok = VerifySelectionEndpoints(call, range, label, 1);
    std::optional<std::u32string> text = ReadSelectedText(call.field);
    read_ok = text.has_value();
    selected = text.value_or(std::u32string());
    text_ok = read_ok && quickTextMatches(selected, expected, options.allow_list_marker);
    if (endpoint_ok && read_ok && text_ok) break;
  }
  call.log.NativeLogPrintf("[UIAutomation] %s quick-verify: selected=%s (%d chars, endpointOk=%d textOk=%d skipScroll=%d)",
                           label, DescribeFieldText(selected).c_str(), length(selected), endpoint_ok ? 1 : 0,
                           text_ok ? 1 : 0, options.skip_scroll ? 1 : 0);
  return endpoint_ok && read_ok && text_ok;
}

bool SelectFirstVerify(const SelectionCall& call, TextRange range, std::u32string_view expected,
                       const char* label, const SelectOptions& options) {
  if (!selectPrologue(call, range, label, options)) return false;
  if (options.skip_scroll) call.field.pause(milliseconds(30));
  std::optional<SelectionRead> read = ReadSelection(call.field);
  if (!read) {
    call.log.NativeLogPrintf("[UIAutomation] %s: could not read selection after Select() reasonTag=selection_read_failed",
                             label);
    return false;
  }
  call.log.NativeLogPrintf("[UIAutomation] %s select-first verify: selected=%s (%d chars, %d-%d), expected=%s, skipScroll=%d",
                           label, DescribeFieldText(read->text).c_str(), length(read->text), read->range.start,
                           read->range.end, DescribeFieldText(expected).c_str(), options.skip_scroll ? 1 : 0);
  if (read->text == expected) return true;
  if (options.allow_list_marker && !read->text.empty() && StripListMarker(read->text) == expected) {
    call.log.NativeLogPrintf("[UIAutomation] %s: accepted after stripping list marker", label);
    return true;
  }
  call.log.NativeLogPrintf("[UIAutomation] %s select-first mismatch reasonTag=text_mismatch_after_select", label);
  return false;
}

bool ConfirmOffsetSelection(const SelectionCall& call, TextRange range, std::u32string_view expected,
                            const char* label, const char* route) {
  const int tolerance = range.start == range.end ? 1 : 0;
  bool verified = VerifySelectionEndpoints(call, range, label, tolerance);
  if (!verified) {
    call.field.pause(milliseconds(5));
    verified = VerifySelectionEndpoints(call, range, label, tolerance);
  }
  if (!verified && !expected.empty()) {
    std::optional<std::u32string> selected = ReadSelectedText(call.field);
    if (selected && !selected->empty()) {
      if (*selected == expected) {
        call.log.NativeLogPrintf("[UIAutomation] %s: %sendpoint drift accepted — text verified (%d chars)", label,
                                 route, length(*selected));
        verified = true;
      } else {
        call.log.NativeLogPrintf(
            "[UIAutomation] %s: %sendpoint drift NOT accepted — text mismatch (expected %d chars, got %d chars)",
            label, route, length(expected), length(*selected));
      }
    }
  }
  call.log.NativeLogPrintf("[UIAutomation] %s: %sendpoint verify=%d", label, route, verified ? 1 : 0);
  return verified;
}

}  // namespace runner::text_automation
