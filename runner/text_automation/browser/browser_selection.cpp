#include "runner/text_automation/browser/browser_selection.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "base/utf.h"
#include "runner/text_automation/selection/selection_text.h"
#include "runner/text_automation/text_log.h"

namespace runner::text_automation {
namespace {

int length(std::u32string_view text) { return static_cast<int>(text.size()); }

std::u32string cutTrailingLineBreaks(std::u32string text) {
  while (!text.empty() && (text.back() == U'\r' || text.back() == U'\n')) text.pop_back();
  return text;
}

std::string summary(std::u32string_view text) { return DescribeTextForLog(base::u32_to_utf8(text)); }

std::u32string rangeText(SelectionSurface& field, TextRange range) {
  return field.textOf(range).value_or(std::u32string());
}

template <class... Args>
std::string format(std::size_t limit, const char* pattern, Args... args) {
  std::vector<char> line(limit + 1);
  std::snprintf(line.data(), line.size(), pattern, args...);
  return line.data();
}

bool trimRangeToText(SelectionSurface& field, TextRange& range, std::u32string_view text, int hint) {
  for (int pass = 0; pass < 3; ++pass) {
    if (RangeTextEquals(field, range, text)) return true;
    const NearestLocation at = LocateNearest(rangeText(field, range), text, pass == 0 ? hint : 0);
    if (!at.found || (at.lead == 0 && at.tail == 0)) return false;
    if (at.lead > 0) field.moveEndpoint(range, Endpoint::start, at.lead);
    if (at.tail > 0) field.moveEndpoint(range, Endpoint::end, -at.tail);
  }
  return RangeTextEquals(field, range, text);
}

bool growRangeBackward(SelectionSurface& field, TextRange& range, std::u32string_view text) {
  const int wanted = length(StripInvisibles(text));
  int need = wanted;
  for (int pass = 0; pass < 4 && need > 0; ++pass) {
    const std::optional<int> moved = field.moveEndpoint(range, Endpoint::start, -need);
    if (!moved) return false;
    if (*moved == 0) break;
    need = wanted - length(StripInvisibles(rangeText(field, range)));
  }
  return RangeTextEquals(field, range, text);
}

// Attempts (at least one) `wait` apart until one is ok or the mismatch rule
// says another would not help.
template <class Attempt>
BrowserSelection retryWhileMismatched(SelectionSurface& field, int attempts, std::chrono::milliseconds wait,
                                      Attempt attempt_once) {
  const int count = std::max(1, attempts);
  BrowserSelection result;
  int previous_s = -1;
  int previous_e = -1;
  for (int attempt = 0; attempt < count; ++attempt) {
    bool mismatch = false;
    result = attempt_once(&mismatch);
    result.attempts = attempt + 1;
    if (result.ok || attempt + 1 >= count ||
        !ShouldRetrySelection(mismatch, attempt, previous_s, previous_e, result.actual_start, result.actual_end)) {
      break;
    }
    previous_s = result.actual_start;
    previous_e = result.actual_end;
    if (wait.count() > 0) field.pause(wait);
  }
  return result;
}

}  // namespace

const char* EndpointsClass(const EndpointComparison& comparison) {
  if (!comparison.compared) return "endpoints=n/a";
  if (comparison.start_equal && comparison.end_equal) return "endpoints=equal";
  if (comparison.start_equal) return "endpoints=end_differs";
  if (comparison.end_equal) return "endpoints=start_differs";
  return "endpoints=both_differ";
}

int CompareEndpoints(TextRange a, Endpoint a_endpoint, TextRange b, Endpoint b_endpoint) {
  const int x = a_endpoint == Endpoint::start ? a.start : a.end;
  const int y = b_endpoint == Endpoint::start ? b.start : b.end;
  return x < y ? -1 : (x > y ? 1 : 0);
}

bool IsReadBackAcceptable(int start, int end, int s, int e, std::u32string_view selected,
                          const std::u32string* expected, int rs, int re, bool drift_tolerance) {
  if (s < 0 || e < s) return false;
  if (s == start && e == end) return true;
  // A caret elsewhere makes the next insertion land there, however close.
  if (start == end) return drift_tolerance && IsCaretDriftTolerated(start, end, s, e);
  if (rs >= 0 && re >= rs && s == rs && e == re) return expected != nullptr;
  if (s >= e || expected == nullptr || std::abs(start - s) > 8 || std::abs(end - e) > 8) return false;
  const std::u32string want = cutTrailingLineBreaks(StripInvisibles(*expected));
  return !want.empty() && cutTrailingLineBreaks(StripInvisibles(selected)) == want;
}

bool IsBlockBoundarySnap(int start, int end, int s, int e) {
  return s >= 0 && e >= 0 && ((e == end && s < start) || (s == start && e < end));
}

bool IsCaretDriftTolerated(int start, int end, int s, int e) {
  return start > 0 && start == end && s == e && s == start - 1;
}

bool EndpointsAccepted(const EndpointComparison& comparison, int start, int end, int s, int e) {
  return (start >= 0 && s == start && e == end) ||
         (comparison.compared && comparison.start_equal && comparison.end_equal);
}

bool ShouldRetrySelection(bool mismatch, int attempt, int previous_s, int previous_e, int s, int e) {
  if (!mismatch) return false;
  if (attempt < 1 || s < 0 || e < 0 || s != previous_s) return true;
  return e != previous_e;
}

NearestLocation LocateNearest(std::u32string_view range_text, std::u32string_view text, int hint) {
  const std::u32string haystack = StripInvisibles(range_text);
  const std::u32string needle = StripInvisibles(text);
  NearestLocation best;
  if (needle.empty() || needle.size() > haystack.size()) return best;
  int best_distance = 0;
  for (std::size_t at = haystack.find(needle); at != std::u32string::npos; at = haystack.find(needle, at + 1)) {
    const int distance = std::abs(static_cast<int>(at) - hint);
    if (!best.found || distance < best_distance) {
      best = {true, static_cast<int>(at), length(haystack) - length(needle) - static_cast<int>(at)};
      best_distance = distance;
    }
  }
  return best;
}

bool RangeTextEquals(SelectionSurface& field, TextRange range, std::u32string_view text) {
  if (text.empty()) return false;
  const std::optional<std::u32string> held = field.textOf(range);
  if (!held) return false;
  return *held == text || InvisibleInsensitiveEquals(*held, text);
}

bool AlignRangeToText(SelectionSurface& field, TextRange& range, std::u32string_view text) {
  if (text.empty()) return false;
  if (trimRangeToText(field, range, text, 0)) return true;
  TextRange grown{range.end, range.end};
  if (growRangeBackward(field, grown, text)) {
    range = grown;
    return RangeTextEquals(field, range, text);
  }
  const int moved_back = -field.moveEndpoint(range, Endpoint::start, -4).value_or(0);
  field.moveEndpoint(range, Endpoint::end, 4);
  return trimRangeToText(field, range, text, moved_back);
}

bool MoveEndpointToOffset(SelectionSurface& field, TextRange& range, Endpoint endpoint, int target) {
  if (target < 0) return false;
  bool moved_once = false;
  int previous = 0;
  for (int move = 0; move < 6; ++move) {
    const int measured = endpoint == Endpoint::start ? range.start : range.end;
    const int delta = target - measured;
    if (delta == 0) return true;
    // No progress: the host moves it no further.
    if (moved_once && std::abs(delta) >= previous) return true;
    previous = std::abs(delta);
    const std::optional<int> moved = field.moveEndpoint(range, endpoint, delta);
    if (!moved) return moved_once;
    moved_once = true;
    if (*moved == 0) return true;
  }
  return true;
}

SelectionReadBack ReadSelectionOffsets(SelectionSurface& field, int requested_start, int requested_end,
                                       std::optional<TextRange> awaited) {
  const TextRange wanted = awaited.value_or(TextRange{requested_start, requested_end});
  std::optional<TextRange> read;
  for (int poll = 0;; ++poll) {
    read = field.selection();
    if ((read && *read == wanted) || poll + 1 >= kReadBackPolls) break;
    field.pause(kReadBackPoll);
  }
  SelectionReadBack back;
  if (!read) return back;
  back.start = read->start;
  back.end = read->end;
  if (requested_start >= 0 && (back.start != requested_start || back.end != requested_end)) {
    back.text = rangeText(field, *read);
  }
  return back;
}

BrowserSelection SelectOffsetRange(SelectionSurface& field, int start, int end, const std::u32string* expected,
                                    bool* mismatch, bool snap_tolerance, bool drift_tolerance) {
  BrowserSelection result;
  result.requested_start = start;
  result.requested_end = end;
  if (mismatch) *mismatch = false;
  if (start < 0 || end < start) {
    result.error = "invalid range";
    return result;
  }
  if (!field.documentLength()) {
    result.error = "TextPattern not available";
    result.hresult = kHostCallFailed;
    return result;
  }
  TextRange range{0, 0};
  if (!MoveEndpointToOffset(field, range, Endpoint::end, end)) {
    result.error = "MoveEndpoint(End) failed";
    return result;
  }
  if (!MoveEndpointToOffset(field, range, Endpoint::start, start)) {
    result.error = "MoveEndpoint(Start) failed";
    return result;
  }
  if (expected && !RangeTextEquals(field, range, *expected)) {
    const std::u32string held = rangeText(field, range);
    if (!AlignRangeToText(field, range, *expected)) {
      result.error = "offset range holds [" + summary(held) + "], expected [" + summary(*expected) +
                     "], afterAlign [" + summary(rangeText(field, range)) + "]";
      return result;
    }
  }
  const bool selected = field.select(range);
  result.hresult = selected ? kHostCallSucceeded : kHostCallFailed;
  if (!selected) {
    result.error = "Select failed";
    return result;
  }
  SelectionReadBack back = ReadSelectionOffsets(field, start, end, range);
  result.actual_start = back.start;
  result.actual_end = back.end;
  int s = back.start;
  int e = back.end;
  if (drift_tolerance && IsCaretDriftTolerated(start, end, s, e)) {
    result.drift_tolerated = true;
    result.ok = true;
    return result;
  }
  if (snap_tolerance && s >= 0 && e >= 0) {
    const int ds = start - s;
    const int de = end - e;
    if (ds >= 0 && ds <= 3 && de >= 0 && de <= 3 && (ds != 0 || de != 0)) {
      TextRange corrected{s, e};
      bool moved = true;
      if (de > 0) moved = field.moveEndpoint(corrected, Endpoint::end, de).has_value();
      if (moved && ds > 0) {
        moved = field.moveEndpoint(corrected, Endpoint::start, ds + 1).has_value() &&
                field.moveEndpoint(corrected, Endpoint::start, -1).has_value();
      }
      if (moved && field.select(corrected)) {
        back = ReadSelectionOffsets(field, start, end, corrected);
        s = result.actual_start = back.start;
        e = result.actual_end = back.end;
        result.snap_repaired = true;
      }
    }
  }
  const bool differs = s != start || e != end;
  if (snap_tolerance && expected && !expected->empty() && differs && s >= 0 && e >= s &&
      RangeTextEquals(field, {s, e}, *expected)) {
    result.text_ok = true;
    result.ok = true;
    return result;
  }
  const int rs = differs ? range.start : -1;
  const int re = differs ? range.end : -1;
  EndpointComparison comparison;
  if (snap_tolerance && s >= 0 && e >= 0) {
    const TextRange host{s, e};
    comparison.compared = true;
    comparison.start_equal = CompareEndpoints(host, Endpoint::start, range, Endpoint::start) == 0;
    comparison.end_equal = CompareEndpoints(host, Endpoint::end, range, Endpoint::end) == 0;
  }
  if (EndpointsAccepted(comparison, start, end, s, e) ||
      IsReadBackAcceptable(start, end, s, e, back.text, expected, rs, re, drift_tolerance)) {
    result.ok = true;
    return result;
  }
  if (s < 0 && e < 0) {
    result.error = "read-back: host reports no selection ranges (DOM focus lost?)";
  } else if (snap_tolerance && IsBlockBoundarySnap(start, end, s, e)) {
    result.error = format(159, "block-boundary snap: requested=[%d,%d) actual=[%d,%d) %s", start, end, s, e,
                          EndpointsClass(comparison));
  } else {
    if (mismatch) *mismatch = true;
    result.error = format(159, "%s: requested=[%d,%d) actual=[%d,%d) %s",
                          snap_tolerance && expected ? "selection text mismatch" : "read-back mismatch", start, end, s,
                          e, EndpointsClass(comparison));
  }
  return result;
}

BrowserSelection SelectOffsetRangeWithRetry(SelectionSurface& field, int start, int end,
                                             const std::u32string* expected, int attempts,
                                             std::chrono::milliseconds wait, bool snap_tolerance) {
  return retryWhileMismatched(field, attempts, wait, [&](bool* mismatch) {
    return SelectOffsetRange(field, start, end, expected, mismatch, snap_tolerance, false);
  });
}

BrowserSelection MoveCaretWithRetry(SelectionSurface& field, int position, int attempts,
                                     std::chrono::milliseconds wait, bool drift_tolerance) {
  BrowserSelection result;
  if (position < 0) {
    result.error = "invalid pos";
    return result;
  }
  const int count = std::max(1, attempts);
  for (int attempt = 0; attempt < count; ++attempt) {
    result = SelectOffsetRange(field, position, position, nullptr, nullptr, false, drift_tolerance);
    if (result.ok || attempt + 1 >= count) break;
    if (wait.count() > 0) field.pause(wait);
  }
  return result;
}

BrowserSelection ReadSelectionRange(SelectionSurface& field) {
  BrowserSelection result;
  if (!field.documentLength()) {
    result.error = "TextPattern not available";
    result.hresult = kHostCallFailed;
    return result;
  }
  const std::optional<TextRange> read = field.selection();
  if (read) {
    result.actual_start = read->start;
    result.actual_end = read->end;
  }
  if (result.actual_start >= 0 && result.actual_end >= 0) {
    result.ok = true;
  } else {
    result.error = "read-back: host reports no selection ranges";
  }
  return result;
}

BrowserSelection FindText(SelectionSurface& field, std::u32string_view text, int occurrence, int hint,
                           bool* mismatch) {
  BrowserSelection result;
  if (mismatch) *mismatch = false;
  const std::optional<int> size = field.documentLength();
  if (!size) {
    result.error = "TextPattern not available";
    result.hresult = kHostCallFailed;
    return result;
  }
  std::vector<TextRange> matches;
  TextRange within{0, *size};
  while (static_cast<int>(matches.size()) < kMaxFindMatches) {
    const std::optional<TextRange> hit = field.findText(within, text);
    if (!hit || hit->length() <= 0) break;
    matches.push_back(*hit);
    if (hint >= 0 ? hit->start >= hint : (occurrence >= 0 && static_cast<int>(matches.size()) == occurrence + 1)) {
      break;
    }
    within.start = std::min(hit->end, within.end);
  }
  std::optional<TextRange> picked;
  if (hint >= 0 && !matches.empty()) {
    picked = matches.front();
    for (const TextRange& match : matches) {
      if (std::abs(match.start - hint) < std::abs(picked->start - hint)) picked = match;
    }
  } else if (occurrence >= 0 && occurrence < static_cast<int>(matches.size())) {
    picked = matches[static_cast<std::size_t>(occurrence)];
  }
  if (!picked) {
    result.error = "FindText: not found";
    return result;
  }
  TextRange range = *picked;
  // Hosts answer a search with a range that starts late or ends too far;
  // an exact hit is left alone (a text whose end repeats its start would
  // otherwise be shifted onto an earlier occurrence).
  if (!RangeTextEquals(field, range, text)) {
    const std::u32string held = rangeText(field, range);
    const int n = length(text);
    const int g = length(held);
    int shift = 0;
    for (int i = 1; i < n; ++i) {
      const int k = std::min(n - i, g);
      if (held.compare(0, static_cast<std::size_t>(k), text.substr(static_cast<std::size_t>(i), static_cast<std::size_t>(k))) == 0) {
        field.moveEndpoint(range, Endpoint::start, -i);
        shift = i;
        break;
      }
    }
    if (g + shift - n > 0) field.moveEndpoint(range, Endpoint::end, -(g + shift - n));
  }
  if (!RangeTextEquals(field, range, text) && !AlignRangeToText(field, range, text)) {
    result.error = "FindText: range text mismatch after boundary correction";
    return result;
  }
  result.requested_start = range.start;
  result.requested_end = range.end;
  const bool selected = field.select(range);
  result.hresult = selected ? kHostCallSucceeded : kHostCallFailed;
  if (!selected) {
    result.error = "Select failed";
    return result;
  }
  const SelectionReadBack back = ReadSelectionOffsets(field, range.start, range.end);
  result.actual_start = back.start;
  result.actual_end = back.end;
  const std::u32string sought(text);
  if (IsReadBackAcceptable(range.start, range.end, back.start, back.end, back.text, &sought, -1, -1, false)) {
    result.ok = true;
    return result;
  }
  if (back.start < 0 && back.end < 0) {
    result.error = "read-back: host reports no selection ranges (DOM focus lost?)";
    return result;
  }
  if (mismatch) *mismatch = true;
  result.error = format(127, "read-back mismatch: requested=[%d,%d) actual=[%d,%d)", range.start, range.end,
                        back.start, back.end);
  return result;
}

BrowserSelection SelectByText(SelectionSurface& field, std::u32string_view text, int occurrence, int hint,
                               int attempts, std::chrono::milliseconds wait, const DescendantSearch& descendants) {
  BrowserSelection result;
  if (text.empty()) {
    result.error = "text is empty";
    return result;
  }
  // A failed attempt answers the element's own result, whose read-back the
  // retry rule compares.
  result = retryWhileMismatched(field, attempts, wait, [&](bool* mismatch) {
    BrowserSelection own = FindText(field, text, occurrence, hint, mismatch);
    if (own.ok || !descendants) return own;
    bool below_mismatch = false;
    BrowserSelection below = descendants(&below_mismatch);
    if (below_mismatch) *mismatch = true;
    return below.ok ? below : own;
  });
  if (!result.ok && result.error.empty()) result.error = "SelectByText: not found";
  return result;
}

}  // namespace runner::text_automation
