#include <algorithm>

#include "base/utf.h"
#include "runner/log/native_log.h"
#include "runner/text_automation/selection/offset_fallbacks.h"
#include "runner/text_automation/selection/placeholder_tokens.h"
#include "runner/text_automation/selection/range_narrowing.h"
#include "runner/text_automation/selection/selection_calls.h"
#include "runner/text_automation/selection/selection_log.h"
#include "runner/text_automation/selection/selection_text.h"
#include "runner/text_automation/selection/verified_select.h"

namespace runner::text_automation {
namespace {

using uiruntime::ChannelMap;
using uiruntime::ChannelValue;

constexpr const char* kLabel = "selectNearestPlaceholder";

struct CandidateAttemptStats {
  bool found = false;
  bool narrowed = false;
  bool marker_direct_attempted = false;
  bool marker_direct_selected = false;
  bool offset_fallback_attempted = false;
  bool offset_fallback_selected = false;
  long long elapsed_ms = 0;
};

long long millisecondsSince(SelectionEnvironment& env, std::chrono::steady_clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(env.now() - since).count();
}

bool SelectPlaceholderCandidate(SelectionEnvironment& env, const SelectionCall& call, TextRange window,
                                const std::vector<PlaceholderToken>& tokens, const PlaceholderToken& candidate,
                                bool allow_marker, CandidateAttemptStats& stats) {
  const auto began = env.now();
  if (candidate.token.empty()) return false;
  SelectOptions options;
  options.allow_list_marker = allow_marker;
  bool selected = false;
  const int occurrence = PlaceholderOccurrenceIndex(tokens, candidate);
  if (std::optional<TextRange> hit = FindTextOccurrence(call.field, window, candidate.token, occurrence)) {
    stats.found = true;
    std::u32string found;
    TextRange range = *hit;
    stats.narrowed = NarrowFoundRange(call, range, candidate.token, allow_marker, kLabel, &found);
    if (stats.narrowed) {
      selected = SelectAndQuickVerify(call, range, candidate.token, kLabel, options);
    } else if (allow_marker && IsMarkerPrefixedMatch(found, candidate.token)) {
      stats.marker_direct_attempted = true;
      stats.marker_direct_selected = SelectAndQuickVerify(call, range, candidate.token, kLabel, options);
      selected = stats.marker_direct_selected;
      call.log.NativeLogPrintf("[UIAutomation] %s: direct marker-prefixed selection attempted (found=%s selected=%d)",
                               kLabel, DescribeFieldText(found).c_str(), selected ? 1 : 0);
    } else {
      call.log.NativeLogPrintf("[UIAutomation] %s: window FindText occurrence %d did not narrow to %s", kLabel,
                               occurrence, DescribeFieldText(candidate.token).c_str());
    }
  }
  if (!selected) {
    stats.offset_fallback_attempted = true;
    stats.offset_fallback_selected = SelectWindowLocalOffsets(call, window, candidate.start, candidate.token, options,
                                                              kLabel, allow_marker ? 12 : 4);
    selected = stats.offset_fallback_selected;
  }
  stats.elapsed_ms = millisecondsSince(env, began);
  return selected;
}

ChannelValue describeSelected(SelectionEnvironment& env, SelectionSurface& surface, const SelectionFieldInfo& field,
                              const FieldWindow& window, const PlaceholderToken& token) {
  std::u32string selected = ReadSelectedText(surface).value_or(std::u32string());
  if (selected.empty()) selected = token.token;
  return ChannelMap{{"text", base::u32_to_utf8(window.text)},
                    {"caretPosition", token.end},
                    {"selectionStart", token.start},
                    {"selectionEnd", token.end},
                    {"focusKey", env.focusKey()},
                    {"rootWindowHandle", env.rootWindowHandle()},
                    {"supportsTextPattern", true},
                    {"supportsValuePattern", false},
                    {"supportsWin32Edit", field.edit_like},
                    {"canSetSelection", true},
                    {"canReplaceSelection", true},
                    {"isTextField", true},
                    {"isBrowserTextPatternSurface", field.browser_text_pattern},
                    {"nativeSelectedText", base::u32_to_utf8(selected)},
                    {"isTextWindowed", true},
                    {"textSliceStartOffset", 0},
                    {"textWindowClippedStart", window.clipped_start},
                    {"textWindowClippedEnd", window.clipped_end},
                    {"hasPreciseSelectionOffsets", false}};
}

ChannelValue searchPasses(SelectionEnvironment& env, SelectionSurface& surface, const SelectionFieldInfo& field,
                          const NearestPlaceholderRequest& request) {
  NativeLog& log = env.log();
  const SelectionCall call{surface, log};
  const bool allow_marker = !field.edit_like;
  int before = request.window_before;
  int after = request.window_after;
  for (int pass = 1; pass <= request.max_passes; ++pass) {
    std::optional<FieldWindow> window = env.readWindowAroundCaret(before, after);
    if (!window) return nullptr;
    const std::vector<PlaceholderToken> tokens = ScanPlaceholderTokens(window->text);
    std::vector<PlaceholderToken> candidates =
        OrderPlaceholderCandidates(tokens, request.forward, window->selection_start, window->selection_end);
    const int ordered = static_cast<int>(candidates.size());
    if (ordered > kPlaceholderCandidatesPerPass) candidates.resize(kPlaceholderCandidatesPerPass);
    const int attempts = static_cast<int>(candidates.size());
    log.NativeLogPrintf(
        "[UIAutomation] selectNearestPlaceholder pass=%d localOnly=1 textChars=%d localSel=%d-%d localCaret=%d "
        "matches=%d attemptCandidates=%d clippedS=%d clippedE=%d",
        pass, static_cast<int>(window->text.size()), window->selection_start, window->selection_end,
        window->selection_end, static_cast<int>(tokens.size()), attempts, window->clipped_start ? 1 : 0,
        window->clipped_end ? 1 : 0);
    if (ordered > attempts) {
      log.NativeLogPrintf("[UIAutomation] selectNearestPlaceholder candidate attempts truncated from %d to %d for this pass",
                          ordered, attempts);
    }
    const int anchor = request.forward ? window->selection_end : window->selection_start;
    for (int i = 0; i < attempts; ++i) {
      const PlaceholderToken& candidate = candidates[i];
      log.NativeLogPrintf("[UIAutomation] selectNearestPlaceholder candidate[%d/%d]=%s local=%d-%d anchor=%d", i + 1,
                          attempts, DescribeFieldText(candidate.token).c_str(), candidate.start, candidate.end, anchor);
      CandidateAttemptStats stats;
      bool selected = SelectPlaceholderCandidate(env, call, window->range, tokens, candidate, allow_marker, stats);
      log.NativeLogPrintf(
          "[UIAutomation] selectNearestPlaceholder candidate[%d/%d] selected=%d elapsed_ms=%lld found=%d narrowed=%d "
          "markerDirectAttempted=%d markerDirectSelected=%d offsetFallbackAttempted=%d offsetFallbackSelected=%d",
          i + 1, attempts, selected ? 1 : 0, stats.elapsed_ms, stats.found ? 1 : 0, stats.narrowed ? 1 : 0,
          stats.marker_direct_attempted ? 1 : 0, stats.marker_direct_selected ? 1 : 0,
          stats.offset_fallback_attempted ? 1 : 0, stats.offset_fallback_selected ? 1 : 0);
      if (!selected && field.browser_text_pattern) {
        BrowserSelection by_text = env.browserSelectByText(candidate.token, candidate.start);
        if (by_text.ok) {
          log.NativeLogPrintf("[UIAutomation] selectNearestPlaceholder: browser module SelectByText ok for %s",
                              DescribeFieldText(candidate.token).c_str());
          selected = true;
        }
      }
      if (selected) {
        ChannelValue info = describeSelected(env, surface, field, *window, candidate);
        log.NativeLogPrintf("[UIAutomation] selectNearestPlaceholder surface: browserTextPattern=%d reason=%s",
                            field.browser_text_pattern ? 1 : 0,
                            field.surface_reason.empty() ? "none" : field.surface_reason.c_str());
        return info;
      }
    }
    if (request.forward) {
      if (window->clipped_end) break;
      const int widened = std::min(2 * after, kPlaceholderWindowLimit);
      if (widened == after) break;
      after = widened;
    } else {
      if (window->clipped_start) break;
      const int widened = std::min(2 * before, kPlaceholderWindowLimit);
      if (widened == before) break;
      before = widened;
    }
  }
  return nullptr;
}

}  // namespace

ChannelValue RunSelectNearestPlaceholder(SelectionEnvironment& env, const NearestPlaceholderRequest& request) {
  NativeLog& log = env.log();
  log.NativeLogPrintf("[UIAutomation] selectNearestPlaceholder: forward=%d before=%d after=%d maxPasses=%d",
                      request.forward ? 1 : 0, request.window_before, request.window_after, request.max_passes);
  const auto began = env.now();
  env.rememberForeground();
  ChannelValue reply;
  if (std::optional<SelectionFieldInfo> field = env.focusedField()) {
    if (SelectionSurface* surface = env.surface()) reply = searchPasses(env, *surface, *field, request);
  }
  const bool selected = !reply.isNull();
  log.NativeLogPrintf("[UIAutomation] uia_select_nearest_total_ms=%lld (selected=%d)", millisecondsSince(env, began),
                      selected ? 1 : 0);
  env.restoreTargetIfDrifted(selected ? "selectNearestPlaceholder" : "selectNearestPlaceholder not-selected");
  return reply;
}

}  // namespace runner::text_automation
