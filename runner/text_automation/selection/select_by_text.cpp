#include <algorithm>

#include "base/utf.h"
#include "runner/log/native_log.h"
#include "runner/text_automation/selection/offset_fallbacks.h"
#include "runner/text_automation/selection/range_narrowing.h"
#include "runner/text_automation/selection/selection_calls.h"
#include "runner/text_automation/selection/selection_log.h"
#include "runner/text_automation/selection/selection_text.h"
#include "runner/text_automation/selection/verified_select.h"

namespace runner::text_automation {
namespace {

using uiruntime::ChannelMap;

constexpr int kWindowLimit = 8192;
constexpr int kWindowOffsetDelta = 2;

int length(std::u32string_view text) { return static_cast<int>(text.size()); }

void markSelected(SelectionByTextResult& result, const char* strategy, const char* detail) {
  result.selected = true;
  result.strategy = strategy;
  result.detail = detail;
  result.exact_text_verified = true;
}

struct WindowHint {
  int hint = 0;
  int occurrence = 0;
  bool from_target = false;
};

WindowHint placeInWindow(SelectionEnvironment& env, const SelectionCall& call, const SelectByTextRequest& request,
                         const FieldWindow& window) {
  NativeLog& log = env.log();
  const std::u32string& text = request.text;
  const int window_length = length(window.text);
  WindowHint place;
  std::optional<int> hint = window.target_offset;
  if (!hint && request.target_start >= 0) {
    hint = DeriveWindowStartHint(call, window.range, request.target_start, window_length);
    if (hint) {
      log.NativeLogPrintf(
          "[UIAutomation] setSelectionByText window-anchored: localStartHint=%d from targetStart=%d (windowTextLen=%d)",
          *hint, request.target_start, window_length);
    }
  }
  if (hint) {
    place.hint = *hint;
    place.from_target = true;
    place.occurrence = std::max(0, NearestOccurrenceIndex(window.text, text, *hint));
    return place;
  }
  std::size_t first = window.text.find(text);
  if (first != std::u32string::npos) {
    place.hint = static_cast<int>(first);
    log.NativeLogPrintf(
        "[UIAutomation] setSelectionByText window-anchored: localStartHint=%d from first occurrence (start=%d "
        "windowTextLen=%d)",
        place.hint, request.start, window_length);
  } else {
    place.hint = request.start;
    if (request.start >= window_length && window.selection_start >= 0 && window.selection_start < window_length) {
      place.hint = std::max(window.selection_start - 32, 0);
    }
  }
  place.occurrence = WindowOccurrenceBefore(window.text, text, place.hint);
  return place;
}

// One pass of the window-anchored approach; true when it selected.
bool windowPass(SelectionEnvironment& env, SelectionSurface& surface, const SelectionFieldInfo& field,
                const SelectByTextRequest& request, int pass, int window_before, int window_after,
                SelectionByTextResult& result, bool& read_failed) {
  NativeLog& log = env.log();
  const SelectionCall call{surface, log};
  const std::u32string& text = request.text;
  const bool anchor_usable = !request.anchor_text.empty() && request.anchor_ledger_start >= 0;
  std::optional<FieldWindow> window;
  if (anchor_usable && request.target_start >= 0 && request.target_end >= request.target_start) {
    window = env.readWindowAroundTarget(request.target_start, request.target_end, window_before, window_after,
                                        request.anchor_text, request.anchor_ledger_start);
  }
  if (!window) window = env.readWindowAroundCaret(window_before, window_after);
  if (!window) {
    log.NativeLogPrintf(
        "[UIAutomation] setSelectionByText window-anchored: windowed read failed (pass=%d wb=%d wa=%d)", pass,
        window_before, window_after);
    read_failed = true;
    return false;
  }
  const WindowHint place = placeInWindow(env, call, request, *window);
  const int occurrences = CountOccurrences(window->text, text);
  log.NativeLogPrintf(
      "[UIAutomation] setSelectionByText window-anchored pass=%d: windowChars=%d localSel=%d-%d occurrence=%d wb=%d "
      "wa=%d localStartHint=%d text=%s",
      pass, length(window->text), window->selection_start, window->selection_end, place.occurrence, window_before,
      window_after, place.hint, DescribeFieldText(text).c_str());

  SelectOptions options;
  options.allow_list_marker = true;
  options.skip_scroll = field.browser_text_pattern;
  options.focus = FocusCheck::focused_element;

  if (std::optional<TextRange> hit = FindTextOccurrence(surface, window->range, text, place.occurrence)) {
    std::u32string found;
    TextRange range = *hit;
    const bool narrowed = NarrowFoundRange(call, range, text, true, "setSelectionByText window-anchored", &found);
    bool selected = false;
    if (narrowed) {
      selected = SelectAndQuickVerify(call, range, text, "setSelectionByText window-anchored", options);
      if (selected) markSelected(result, "word_window_find_text", "window_find_text");
    } else if (IsMarkerPrefixedMatch(found, text)) {
      selected = SelectAndQuickVerify(call, range, text, "setSelectionByText window-marker", options);
      if (selected) {
        markSelected(result, "word_window_marker", "window_marker");
        result.marker_adjusted = true;
      }
    } else {
      selected = SelectAndQuickVerify(call, range, text, "setSelectionByText select-postverify-fallback", options);
      if (selected) markSelected(result, "word_window_find_text", "select_postverify_fallback");
    }
    if (selected) result.risky = result.window_widened;
    log.NativeLogPrintf("[UIAutomation] setSelectionByText window-anchored pass=%d narrowed=%d selected=%d", pass,
                        narrowed ? 1 : 0, selected ? 1 : 0);
    if (selected) return true;
  } else {
    log.NativeLogPrintf("[UIAutomation] setSelectionByText window-anchored pass=%d: FindText occurrence %d not found in window",
                        pass, place.occurrence);
  }

  SelectWindowLocalOffsets(call, window->range, place.hint, text, options, "setSelectionByText window-offset",
                           kWindowOffsetDelta);
  // Whatever the scan did, the selection counts only when it holds the text
  // where the hint puts it: a stale selection of another occurrence must not
  // be taken for this one.
  if (std::optional<SelectionRead> read = ReadSelection(surface)) {
    const bool text_ok = read->text == text || StripListMarker(read->text) == text;
    const int wanted_start = window->range.start + place.hint;
    const bool near_hint = std::abs(read->range.start - wanted_start) <= kWindowOffsetDelta;
    if (text_ok && near_hint) {
      markSelected(result, "word_window_offset_fallback", "window_offset_verify");
      result.offset_fallback_used = true;
      result.risky = true;
      log.NativeLogPrintf("[UIAutomation] setSelectionByText window-offset fallback succeeded (pass=%d)", pass);
      return true;
    }
    if (text_ok) {
      log.NativeLogPrintf(
          "[UIAutomation] setSelectionByText window-offset: selection holds the text at %d, not within %d of %d",
          read->range.start, kWindowOffsetDelta, wanted_start);
    }
  }

  if (place.from_target && occurrences > 1) {
    log.NativeLogPrintf("[UIAutomation] setSelectionByText direct-findtext-fallback skipped: %d occurrences in window, hint=%d",
                        occurrences, place.hint);
    return false;
  }
  if (std::optional<TextRange> first = surface.findText(window->range, text)) {
    if (SelectAndQuickVerify(call, *first, text, "setSelectionByText direct-findtext-fallback", options)) {
      markSelected(result, "word_window_find_text", "direct_findtext_fallback");
      result.risky = true;
      log.NativeLogPrintf("[UIAutomation] setSelectionByText direct-findtext-fallback succeeded (pass=%d)", pass);
      return true;
    }
  }
  return false;
}

}  // namespace

uiruntime::ChannelValue SelectionByTextResult::toValue() const {
  return ChannelMap{{"selected", selected},
                    {"strategy", strategy},
                    {"windowAnchoredAttempted", window_anchored_attempted},
                    {"windowWidened", window_widened},
                    {"offsetFallbackUsed", offset_fallback_used},
                    {"exactTextVerified", exact_text_verified},
                    {"markerAdjusted", marker_adjusted},
                    {"usedWin32Fallback", used_win32_fallback},
                    {"risky", risky},
                    {"detail", detail}};
}

SelectionByTextResult RunSelectByText(SelectionEnvironment& env, const SelectByTextRequest& request) {
  NativeLog& log = env.log();
  const std::u32string& text = request.text;
  log.NativeLogPrintf("[UIAutomation] setSelectionByText: %zu chars (start=%d windowBefore=%d windowAfter=%d) text=%s",
                      base::u32_to_utf8(text).size(), request.start, request.window_before, request.window_after,
                      DescribeFieldText(text).c_str());
  SelectionByTextResult result;
  env.rememberForeground();
  std::optional<SelectionFieldInfo> field = env.focusedField();
  SelectionSurface* surface = field ? env.surface() : nullptr;
  if (field && surface) {
    log.NativeLogPrintf("[UIAutomation] setSelectionByText surface: browserTextPattern=%d reason=%s",
                        field->browser_text_pattern ? 1 : 0,
                        field->surface_reason.empty() ? "none" : field->surface_reason.c_str());
    if (!text.empty() && field->browser_module) {
      if (request.start >= 0) {
        BrowserSelection offsets =
            env.browserSelectByOffsets(request.start, request.start + length(text), &text, false);
        log.NativeLogPrintf("[UIAutomation] setSelectionByText browser offset route: ok=%d range=%d-%d err=%s",
                            offsets.ok ? 1 : 0, offsets.actual_start, offsets.actual_end,
                            offsets.error.empty() ? "-" : offsets.error.c_str());
        if (offsets.ok) markSelected(result, "browser_select_by_offset", "verified_offset_range");
      }
      if (!result.selected) {
        BrowserSelection by_text = env.browserSelectByText(text, request.start);
        log.NativeLogPrintf("[UIAutomation] setSelectionByText browser route: ok=%d hint=%d picked=%d readBack=%d err=%s",
                            by_text.ok ? 1 : 0, request.start, by_text.requested_start, by_text.actual_start,
                            by_text.error.empty() ? "-" : by_text.error.c_str());
        if (by_text.ok) markSelected(result, "browser_select_by_text", "module_find_text");
      }
    }

    const bool window_conditions = !field->edit_like && request.start >= 0 && !text.empty() &&
                                   request.window_before >= 1 && request.window_after >= 1;
    bool approach_ran = false;
    if (window_conditions) {
      result.window_anchored_attempted = true;
      if (!result.selected) {
        approach_ran = true;
        int window_before = request.window_before;
        int window_after = request.window_after;
        for (int pass = 1; pass <= 2; ++pass) {
          bool read_failed = false;
          if (windowPass(env, *surface, *field, request, pass, window_before, window_after, result, read_failed)) break;
          if (read_failed || pass == 2) break;
          result.window_widened = true;
          result.risky = true;
          result.detail = "window_widened_retry";
          window_before = std::min(2 * window_before, kWindowLimit);
          window_after = std::min(2 * window_after, kWindowLimit);
          log.NativeLogPrintf("[UIAutomation] setSelectionByText window-anchored: widening to wb=%d wa=%d for retry",
                              window_before, window_after);
        }
      }
    }
    if (!result.selected) {
      if (!field->edit_like && (request.window_before < 1 || request.window_after < 1)) {
        result.detail = "missing_window_params";
        log.NativeLogPrintf(
            "[UIAutomation] setSelectionByText: windowBefore/After required; full-doc select disabled "
            "(policy=no_full_doc_text)");
      }
      if (approach_ran) {
        result.detail = "window_anchored_exhausted";
        log.NativeLogPrintf("[UIAutomation] setSelectionByText: window-anchored approach exhausted for start=%d",
                            request.start);
      }
    }
  }
  if (!result.selected) {
    result.strategy = "none";
    if (result.detail == "not_attempted") result.detail = "selection_failed";
  }
  env.restoreTargetIfDrifted("setSelectionByText");
  return result;
}

}  // namespace runner::text_automation
