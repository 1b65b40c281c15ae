#include "runner/text_automation/reads/text_window.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "base/utf.h"

namespace runner::text_automation {

namespace {

constexpr int kMaxAnchorOccurrences = 56;

int length(const std::u32string_view text) { return static_cast<int>(text.size()); }

std::u32string_view slice(const std::u32string& text, int start, int end) {
  start = std::clamp(start, 0, length(text));
  end = std::clamp(end, start, length(text));
  return std::u32string_view(text).substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

void logf(const WindowLog& log, const char* format, auto... values) {
  if (!log) return;
  char line[512];
  std::snprintf(line, sizeof line, format, values...);
  log(line);
}

// The window around a selection: the whole document when it fits in
// before + after, else before characters ahead and after characters past
// the selection, cut at the document's ends.
struct WindowSpan {
  int start = 0;
  int end = 0;
  bool clipped_start = false;
  bool clipped_end = false;
};

WindowSpan spanAround(int size, DocumentSelection selection, int before, int after) {
  WindowSpan span;
  if (static_cast<long long>(before) + after >= size) {
    span.end = size;
    span.clipped_start = selection.start < before;
    span.clipped_end = size - selection.end < after;
    return span;
  }
  const WindowBounds bounds = ComputeWindowBounds(size, selection.start, selection.end, before, after);
  span.start = bounds.start;
  span.end = bounds.end;
  span.clipped_start = selection.start - span.start < before;
  span.clipped_end = span.end - selection.end < after;
  return span;
}

bool insideDocument(int size, const DocumentSelection& selection) {
  return selection.start >= 0 && selection.end >= selection.start && selection.end <= size;
}

// A window holding the selection as document offsets, its text not read.
TextWindow windowWithSelection(const std::u32string& document, DocumentSelection selection) {
  TextWindow window;
  window.selection_start = selection.start;
  window.selection_end = window.caret = selection.end;
  window.selected_text = std::u32string(slice(document, selection.start, selection.end));
  return window;
}

}  // namespace

std::optional<TextWindow> ReadTextWindowAroundSelection(const std::u32string& document,
                                                        std::optional<DocumentSelection> selection, int before,
                                                        int after, const WindowLog& log) {
  if (!selection) {
    logf(log, "[UIAutomation] windowed_read_abort: GetSelection returned %d ranges (host reports no "
              "selection/caret - editor likely lost DOM focus)", 0);
    return std::nullopt;
  }
  const int size = length(document);
  if (!insideDocument(size, *selection)) {
    logf(log, "[UIAutomation] windowed_read_abort: could not locate selection start within document range "
              "(selectedTextLen=%d)", selection->end - selection->start);
    return std::nullopt;
  }
  TextWindow window = windowWithSelection(document, *selection);
  const WindowSpan span = spanAround(size, *selection, std::max(0, before), std::max(0, after));
  window.clipped_start = span.clipped_start;
  window.clipped_end = span.clipped_end;
  window.text = std::u32string(slice(document, span.start, span.end));
  // The slice and the selection are measured separately; each is checked
  // against the text itself, so a measure that slipped cannot misplace the
  // offsets the module computes with.
  const int slice_start = RealignSliceStart(document, window.text, span.start);
  window.slice_start = slice_start < 0 ? span.start : slice_start;
  const int selection_start =
      RealignSelectionStart(window.text, window.selected_text, window.slice_start, selection->start);
  const int shift = selection_start - window.selection_start;
  window.selection_start += shift;
  window.selection_end += shift;
  window.caret += shift;
  return window;
}

std::optional<TextWindow> ReadTextWindowAroundTarget(const std::u32string& document,
                                                     std::optional<DocumentSelection> selection, int target_start,
                                                     int target_end, int before, int after,
                                                     const std::u32string& anchor, int anchor_hint,
                                                     const WindowLog& log) {
  if (target_start < 0 || target_end < target_start || !selection) return std::nullopt;
  const int size = length(document);
  if (!insideDocument(size, *selection)) {
    logf(log, "[UIAutomation] %s: could not derive found-range start offset", "target_sel");
    return std::nullopt;
  }
  before = std::max(0, before);
  after = std::max(0, after);
  TextWindow window = windowWithSelection(document, *selection);

  int drift = 0;
  if (!anchor.empty() && anchor_hint >= 0) {
    if (anchor.size() <= 2) return std::nullopt;
    const std::u32string_view text(document);
    int best = -1;
    int examined = 0;
    for (std::size_t at = text.find(anchor); at != std::u32string_view::npos && examined < kMaxAnchorOccurrences;
         at = text.find(anchor, at + anchor.size())) {
      ++examined;
      const int delta = static_cast<int>(at) - anchor_hint;
      if (best < 0 || std::abs(delta) < std::abs(drift)) {
        best = static_cast<int>(at);
        drift = delta;
      }
      if (drift == 0) break;
    }
    if (best < 0) {
      logf(log, "[UIAutomation] bpe_anchor_drift: FindText found no usable occurrence (anchorLen=%d hint=%d)",
           length(anchor), anchor_hint);
      return std::nullopt;
    }
    logf(log, "[UIAutomation] bpe_anchor_drift: bestDelta=%d drift=%d (hint=%d)", std::abs(drift), drift,
         anchor_hint);
  }

  const long long t0 = static_cast<long long>(target_start) + drift;
  const long long t1 = static_cast<long long>(target_end) + drift;
  if (t1 < t0 || t1 < 0) return std::nullopt;
  const long long target = std::max<long long>(0, t0);
  const long long requested_start = std::max<long long>(0, target - before);
  const long long requested_length = std::max<long long>(0, std::max(t1, target) - requested_start + after);
  window.slice_start = static_cast<int>(std::min<long long>(requested_start, size));
  window.clipped_start = window.slice_start > requested_start;
  const long long available = size - window.slice_start;
  window.clipped_end = available < requested_length;
  const int end = static_cast<int>(window.slice_start + std::min(available, requested_length));
  window.text = std::u32string(slice(document, window.slice_start, end));
  logf(log, "[UIAutomation] Windowed TextPattern (target): target=%lld-%lld, slice=%d chars, sliceStart=%d, "
            "sel=%d-%d, clippedS=%d clippedE=%d drift=%d",
       target, t1, length(window.text), window.slice_start, window.selection_start, window.selection_end,
       window.clipped_start ? 1 : 0, window.clipped_end ? 1 : 0, drift);
  if (t1 - target + 32 < window.selection_end - window.selection_start && target >= window.selection_start &&
      window.selection_end >= t1) {
    logf(log, "[UIAutomation] Windowed TextPattern (target) broad selection: target=%lld-%lld, sel=%d-%d, "
              "targetSpan=%lld, selectionSpan=%d reasonTag=target_window_broad_selection",
         target, t1, window.selection_start, window.selection_end, t1 - target,
         window.selection_end - window.selection_start);
  }
  window.target_offset_in_slice = static_cast<int>(std::max<long long>(0, target - window.slice_start));
  return window;
}

std::optional<TextWindow> ReadLocalTextWindow(const std::u32string& document,
                                              std::optional<DocumentSelection> selection, int before, int after,
                                              const WindowLog& log) {
  TextWindow window;
  const int size = length(document);
  if (!selection) {
    if (document.empty()) return std::nullopt;
    window.text = document;
    window.clipped_end = true;
    // The length in UTF-8 bytes.
    logf(log, "ReadWindowedFromTextPattern: no-selection fallback docLen=%zu", base::u32_to_utf8(document).size());
    return window;
  }
  if (!insideDocument(size, *selection)) return std::nullopt;
  const int selected = selection->end - selection->start;
  window.selected_text = std::u32string(slice(document, selection->start, selection->end));
  const WindowSpan span = spanAround(size, *selection, std::max(0, before), std::max(0, after));
  window.clipped_start = span.clipped_start;
  window.clipped_end = span.clipped_end;
  window.text = std::u32string(slice(document, span.start, span.end));
  const int local_start = selection->start - span.start;
  const int text_length = length(window.text);
  window.selection_start = std::clamp(local_start, 0, text_length);
  window.selection_end = window.caret = std::clamp(local_start + selected, window.selection_start, text_length);
  return window;
}

WindowBounds ComputeWindowBounds(int document_length, int start, int end, int before, int after) {
  if (document_length <= 0 || start < 0 || end < start || start > document_length || end > document_length) {
    return {};
  }
  before = std::max(0, before);
  after = std::max(0, after);
  WindowBounds bounds;
  bounds.start = before < start ? start - before : 0;
  bounds.end = static_cast<int>(std::min<long long>(static_cast<long long>(end) + after, document_length));
  bounds.end = std::max(bounds.end, bounds.start);
  bounds.ok = true;
  return bounds;
}

namespace {

// The index of the occurrence of `needle` in `haystack` nearest to
// `target` (overlapping occurrences included, the first on a tie); -1 when
// there is none.
int NearestOccurrence(std::u32string_view haystack, std::u32string_view needle, long long target) {
  int best = -1;
  long long best_distance = 0;
  for (std::size_t at = haystack.find(needle); at != std::u32string_view::npos; at = haystack.find(needle, at + 1)) {
    const long long distance = std::llabs(static_cast<long long>(at) - target);
    if (best < 0 || distance < best_distance) {
      best = static_cast<int>(at);
      best_distance = distance;
    }
  }
  return best;
}

}  // namespace

int RealignSelectionStart(std::u32string_view window, std::u32string_view selected, int window_start, int expected) {
  if (selected.empty() || selected.size() > window.size()) return expected;
  const long long local = static_cast<long long>(expected) - window_start;
  if (local >= 0 && static_cast<std::size_t>(local) <= window.size() - selected.size() &&
      window.substr(static_cast<std::size_t>(local), selected.size()) == selected) {
    return expected;
  }
  const int found = NearestOccurrence(window, selected, local);
  return found < 0 ? expected : window_start + found;
}

int RealignSliceStart(std::u32string_view document, std::u32string_view window, int measured) {
  if (window.empty()) return measured >= 0 && measured <= length(document) ? measured : -1;
  if (measured >= 0 && static_cast<std::size_t>(measured) <= document.size() &&
      document.substr(static_cast<std::size_t>(measured)).starts_with(window)) {
    return measured;
  }
  return NearestOccurrence(document, window, measured);
}

std::string ReplaceLeadingBom(std::string utf8) {
  if (utf8.rfind("\xEF\xBB\xBF", 0) == 0) utf8.replace(0, 3, "\xE2\x81\xA0");
  return utf8;
}

}  // namespace runner::text_automation
