#include <algorithm>

#include "runner/log/native_log.h"
#include "runner/text_automation/selection/offset_fallbacks.h"
#include "runner/text_automation/selection/range_narrowing.h"
#include "runner/text_automation/selection/selection_calls.h"
#include "runner/text_automation/selection/selection_log.h"
#include "runner/text_automation/selection/selection_text.h"
#include "runner/text_automation/selection/verified_select.h"

namespace runner::text_automation {
namespace {

using std::chrono::milliseconds;
using uiruntime::ChannelMap;
using uiruntime::MethodResult;

int length(std::u32string_view text) { return static_cast<int>(text.size()); }

bool startsWith(const std::string& text, std::string_view head) { return text.compare(0, head.size(), head) == 0; }

MethodResult unsupported() {
  return MethodResult::error("UNSUPPORTED", "Focused element does not support selection via UI Automation");
}

// The browser module's own route: by offsets, else by the expected text,
// else a caret nudged by the arrow keys onto its place.
MethodResult browserRoute(SelectionEnvironment& env, const SelectionFieldInfo& field,
                          const SetSelectionRequest& request) {
  NativeLog& log = env.log();
  const int start = request.start;
  const int end = request.end;
  const bool has_expected = request.expected_text.has_value();
  const bool non_empty_expected = has_expected && !request.expected_text->empty();
  BrowserSelection result = env.browserSelectByOffsets(start, end, non_empty_expected ? &*request.expected_text : nullptr,
                                                       field.position_mode);
  const std::string offset_error = result.ok ? std::string() : result.error;
  // After a snap to a block boundary or a text mismatch at the right offsets
  // a search by text would find another occurrence.
  if (!result.ok && has_expected && !startsWith(result.error, "block-boundary snap") &&
      !startsWith(result.error, "selection text mismatch")) {
    result = env.browserSelectByText(*request.expected_text, start);
  }
  if (!result.ok && field.position_mode && start == end) {
    const int first_actual = result.actual_start;
    const int delta = CaretNudgeDelta(start, result.actual_start);
    BrowserSelection landed = result;
    bool read_ok = false;
    for (int step = 0; step < std::abs(delta); ++step) {
      env.tapArrow(delta > 0);
      env.pause(milliseconds(15));
      BrowserSelection read = env.browserReadSelectionOffsets();
      read_ok = read.ok;
      if (!read.ok) break;
      landed = read;
      if (read.actual_start == start) break;
    }
    const bool on_place = delta != 0 && read_ok && landed.actual_start == start && landed.actual_end == end;
    if (on_place) {
      result.ok = true;
      result.error.clear();
      result.actual_start = landed.actual_start;
      result.actual_end = landed.actual_end;
    }
    log.NativeLogPrintf("[UIAutomation] setSelection caret_nudge: %d -> %d (requested=%d steps=%d landed=%d)",
                        first_actual, landed.actual_start, start, delta, on_place ? 1 : 0);
  }
  log.NativeLogPrintf(
      "[UIAutomation] setSelection browser route: ok=%d actual=[%d,%d) verify=%s attempts=%d snap_repaired=%d "
      "text_ok=%d err=%s offsetErr=%s",
      result.ok ? 1 : 0, result.actual_start, result.actual_end, field.position_mode ? "position" : "offset",
      result.attempts, result.snap_repaired ? 1 : 0, result.text_ok ? 1 : 0, result.error.c_str(),
      offset_error.empty() ? "-" : offset_error.c_str());
  if (result.ok) {
    env.restoreTargetIfDrifted("setSelection browser");
    return MethodResult::success(true);
  }
  ChannelMap details{{"requestedStart", result.requested_start},
                     {"requestedEnd", result.requested_end},
                     {"actualStart", result.actual_start},
                     {"actualEnd", result.actual_end},
                     {"hresult", result.hresult}};
  return MethodResult::error("BROWSER_SELECT_FAILED", result.error.empty() ? "browser select failed" : result.error,
                             std::move(details));
}

// A search hit tried as setSelection's text search tries it: the select
// and its text check, else narrowed and read back, else anchored offsets.
struct HitLabels {
  const char* select_first;
  const char* narrow;
  const char* success;
  const char* found_range;
};

bool selectHit(const SelectionCall& call, const SelectionFieldInfo& field, TextRange hit, std::u32string_view target,
               const HitLabels& labels, int occurrence) {
  SelectOptions options;
  options.allow_list_marker = !field.edit_like;
  options.focus = FocusCheck::focused_element;
  if (SelectFirstVerify(call, hit, target, labels.select_first, options)) return true;
  std::u32string found;
  TextRange narrowed = hit;
  if (NarrowFoundRange(call, narrowed, target, options.allow_list_marker, labels.narrow, &found)) {
    if (SelectAndPostVerify(call, narrowed, target, labels.narrow, options)) {
      call.log.NativeLogPrintf(labels.success, occurrence);
      return true;
    }
    return false;
  }
  call.log.NativeLogPrintf("[UIAutomation] %s: could not narrow result to expected text", labels.narrow);
  if (field.edit_like) return false;
  return SelectAnchoredToFoundRange(call, hit, found, target, labels.found_range);
}

bool textPatternRoute(SelectionEnvironment& env, SelectionSurface& surface, const SelectionFieldInfo& field,
                      const SetSelectionRequest& request) {
  NativeLog& log = env.log();
  const SelectionCall call{surface, log};
  const std::u32string no_text;
  const std::u32string& expected = request.expected_text ? *request.expected_text : no_text;
  std::optional<TextRange> whole = DocumentRange(surface);
  if (!whole) return false;
  const bool allow_marker = !field.edit_like;

  if (!field.edit_like && request.start >= 0 && request.end >= request.start &&
      FastSelectOffsets(call, request.start, request.end, "setSelection fast", expected)) {
    return true;
  }
  log.NativeLogPrintf("[UIAutomation] setSelection surface: browserTextPattern=%d reason=%s",
                      field.browser_text_pattern ? 1 : 0,
                      field.surface_reason.empty() ? "none" : field.surface_reason.c_str());

  std::u32string document = surface.textOf(*whole).value_or(std::u32string());
  std::erase(document, U'\u200B');
  const int document_length = length(document);
  log.NativeLogPrintf("[UIAutomation] setSelection: Document length: %d chars", document_length);
  std::u32string target = expected;
  if (target.empty() && !document.empty() && request.start >= 0 && request.end <= document_length) {
    target = document.substr(request.start, request.end - request.start);
  }
  TrimmedTarget trimmed = TrimTargetLineBreaks(target, request.start);
  target = std::move(trimmed.text);
  const int start = trimmed.start;
  const int selection_length = request.end - start;

  SelectOptions options;
  options.allow_list_marker = allow_marker;
  options.focus = FocusCheck::focused_element;

  if (field.browser_text_pattern && !target.empty()) {
    log.NativeLogPrintf("[UIAutomation] setSelection: using browser path (FindText + verify)");
    const int occurrence = DocumentOccurrenceBefore(document, target, start);
    log.NativeLogPrintf("[UIAutomation] Browser target %s occurrence #%d at docText[%d]",
                        DescribeFieldText(target).c_str(), occurrence, start);
    if (std::optional<TextRange> hit = FindTextOccurrence(surface, *whole, target, occurrence)) {
      SelectOptions browser = options;
      browser.skip_scroll = true;
      if (SelectAndQuickVerify(call, *hit, target, "setSelection FindText", browser)) return true;
    }
  }

  if (!field.edit_like && selection_length == 0 && start > 0 && start <= document_length) {
    if (std::optional<CleanSnippet> snippet = GetCleanSnippet(document, start, 0)) {
      log.NativeLogPrintf("[UIAutomation] setSelection: using Word snippet fallback for collapsed range");
      if (SelectViaSnippetFindText(call, document, snippet->offset, snippet->text, start, 0, target,
                                   "setSelection collapsed snippet")) {
        return true;
      }
    }
  }

  {
    TextRange range{whole->start, whole->start};
    std::optional<int> moved_start = surface.moveEndpoint(range, Endpoint::start, start);
    log.NativeLogPrintf("[UIAutomation] Move start: requested=%d, moved=%d", start, moved_start.value_or(0));
    std::optional<int> moved_end = surface.moveEndpoint(range, Endpoint::end, selection_length);
    log.NativeLogPrintf("[UIAutomation] Move end: requested=%d, moved=%d", selection_length, moved_end.value_or(0));
    std::u32string actual = surface.textOf(range).value_or(std::u32string());
    log.NativeLogPrintf("[UIAutomation] Selected text: %s (%d chars)", DescribeFieldText(actual).c_str(),
                        length(actual));
    bool select = false;
    if (selection_length != 0 && field.browser_text_pattern) {
      select = NormalizedTextEquals(actual, target);
      if (!select) {
        if (std::optional<ShiftedRange> shifted = FindLeftShiftedRange(surface, range, target)) {
          range = shifted->range;
          log.NativeLogPrintf("[UIAutomation] setSelection browser: corrected MoveEndpoint range via left shift=%d",
                              shifted->shift);
          select = true;
        }
      }
      log.NativeLogPrintf(
          "[UIAutomation] setSelection browser moveOk=%d (movedStart=%d start=%d movedEnd=%d selLength=%d actual=%s "
          "expected=%s)",
          select ? 1 : 0, moved_start.value_or(0), start, moved_end.value_or(0), selection_length,
          DescribeFieldText(actual).c_str(), DescribeFieldText(target).c_str());
    } else if (selection_length != 0) {
      select = !target.empty() && actual == target;
    } else {
      select = actual.empty();
    }
    SelectOptions move_options = options;
    move_options.skip_scroll = field.edit_like;
    if (select && SelectAndQuickVerify(call, range, target, "setSelection MoveEndpoint", move_options)) {
      log.NativeLogPrintf("[UIAutomation] TextPattern Select succeeded (MoveEndpoint path)!");
      return true;
    }
  }

  if (!target.empty() && !field.browser_text_pattern) {
    log.NativeLogPrintf("[UIAutomation] MoveEndpoint mismatch — falling back to FindText occurrence counting");
    const int occurrence = DocumentOccurrenceBefore(document, target, start);
    log.NativeLogPrintf("[UIAutomation] Target %s occurrence #%d (0-based) at docText[%d]",
                        DescribeFieldText(target).c_str(), occurrence, start);
    std::optional<TextRange> hit = FindTextOccurrence(surface, *whole, target, occurrence);
    if (!hit) {
      log.NativeLogPrintf("[UIAutomation] FindText did not find occurrence %d", occurrence);
    } else {
      static constexpr HitLabels kHit{"setSelection FindText select-first", "setSelection FindText",
                                      "[UIAutomation] TextPattern Select succeeded (FindText path, occurrence %d)!",
                                      "setSelection found-range"};
      static constexpr HitLabels kAdjacent{"setSelection FindText adj select-first", "setSelection FindText adj",
                                           "[UIAutomation] TextPattern Select succeeded (FindText adj occurrence %d)!",
                                           "setSelection adj found-range"};
      if (selectHit(call, field, *hit, target, kHit, occurrence)) return true;
      if (target.size() <= 4) {
        log.NativeLogPrintf("[UIAutomation] Trying adjacent occurrence %d for short token", occurrence + 1);
        TextRange rest = *whole;
        SetEndpoint(rest, Endpoint::start, hit->end);
        if (std::optional<TextRange> next = surface.findText(rest, target)) {
          if (selectHit(call, field, *next, target, kAdjacent, occurrence + 1)) return true;
        }
      }
    }
  }

  if (!field.edit_like && !target.empty()) {
    if (std::optional<CleanSnippet> snippet = GetCleanSnippet(document, start, selection_length)) {
      log.NativeLogPrintf("[UIAutomation] setSelection nearby fallback: using Word snippet FindText fallback");
      if (SelectViaSnippetFindText(call, document, snippet->offset, snippet->text, start, selection_length, target,
                                   "setSelection nearby snippet")) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace

MethodResult RunSetSelection(SelectionEnvironment& env, const SetSelectionRequest& request) {
  env.log().NativeLogPrintf("[UIAutomation] setSelection: start=%d end=%d expectedText=%s", request.start, request.end,
                            request.expected_text ? "yes" : "no");
  env.rememberForeground();
  std::optional<SelectionFieldInfo> field = env.focusedField();
  bool selected = false;
  if (field) {
    if (field->browser_module) return browserRoute(env, *field, request);
    if (SelectionSurface* surface = env.surface()) selected = textPatternRoute(env, *surface, *field, request);
  }
  if (selected) {
    env.restoreTargetIfDrifted("setSelection");
    return MethodResult::success(true);
  }
  env.restoreTargetIfDrifted("setSelection unsupported");
  return unsupported();
}

}  // namespace runner::text_automation
