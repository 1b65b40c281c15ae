#pragma once
// Selections in a browser editor, proven by reading them back. Browser
// editors move an endpoint to a block boundary, report a caret one position
// early or take a moment before their selection reads back, so every
// selection here is made on the editor's document as ranges, read back with
// retries, and judged by the predicates below before it counts.
//
// The field is a SelectionSurface: document offsets (code points, U+200B not
// counted), a case-sensitive search, endpoint moves clamped to the document,
// select and read back. Nothing here throws; every failure is the result's
// error text.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "runner/text_automation/selection/selection_environment.h"
#include "runner/text_automation/selection/selection_surface.h"

namespace runner::text_automation {

// The result of every route: BrowserSelection (selection_environment.h),
// whose `hresult` tells whether the deciding call of the host succeeded, in
// the form the module reads: "0x00000000", or "0x80004005" for a refusal.

inline constexpr const char* kHostCallSucceeded = "0x00000000";
inline constexpr const char* kHostCallFailed = "0x80004005";

// The host's selection against the range that was built.
struct EndpointComparison {
  bool compared = false;
  bool start_equal = false;
  bool end_equal = false;
};
// "endpoints=n/a", "endpoints=equal", "endpoints=end_differs",
// "endpoints=start_differs" or "endpoints=both_differ".
const char* EndpointsClass(const EndpointComparison& comparison);

// -1, 0 or 1 as the first range's endpoint lies before, at or after the
// second's.
int CompareEndpoints(TextRange a, Endpoint a_endpoint, TextRange b, Endpoint b_endpoint);

// The predicates (s, e: the read-back; rs, re: the range built before
// selecting, -1 when not measured).
//
// A caret counts only where it was asked for, or one early with drift
// tolerance on; a range counts at the request, at the built range when an
// expected text vouched for it, or within 8 of the request when its text is
// the expected text (invisibles and trailing line breaks aside).
bool IsReadBackAcceptable(int start, int end, int s, int e, std::u32string_view selected,
                          const std::u32string* expected, int rs, int re, bool drift_tolerance);
bool IsBlockBoundarySnap(int start, int end, int s, int e);
bool IsCaretDriftTolerated(int start, int end, int s, int e);
bool EndpointsAccepted(const EndpointComparison& comparison, int start, int end, int s, int e);
// Two attempts in a row that read back the same range end the retries.
bool ShouldRetrySelection(bool mismatch, int attempt, int previous_s, int previous_e, int s, int e);

// The occurrence of `text` in `range_text` nearest `hint`, both without
// invisibles: its position and the characters after it.
struct NearestLocation {
  bool found = false;
  int lead = 0;
  int tail = 0;
};
NearestLocation LocateNearest(std::u32string_view range_text, std::u32string_view text, int hint);

// The range's text equals `text`, exactly or once invisibles are removed
// from both; false for an empty text.
bool RangeTextEquals(SelectionSurface& field, TextRange range, std::u32string_view text);
// Moves the range onto `text` where it lies a few characters off: trimmed
// to the nearest occurrence inside it, grown backward from its end, or
// widened by 4 on each side and trimmed.
bool AlignRangeToText(SelectionSurface& field, TextRange& range, std::u32string_view text);

// Moves an endpoint to a document offset in at most 6 moves; true once the
// host moved it as far as it goes (the read-back decides the rest).
bool MoveEndpointToOffset(SelectionSurface& field, TextRange& range, Endpoint endpoint, int target);

// The host's selection as document offsets, and its text when it differs
// from the request. Reads again until it equals `awaited` (what was
// selected; the request when not given) or the read-back bound has passed:
// a browser's selection reads back a moment after it was made.
struct SelectionReadBack {
  int start = -1;
  int end = -1;
  std::u32string text;
};
SelectionReadBack ReadSelectionOffsets(SelectionSurface& field, int requested_start, int requested_end,
                                       std::optional<TextRange> awaited = std::nullopt);

inline constexpr std::chrono::milliseconds kReadBackPoll{4};
inline constexpr int kReadBackPolls = 30;

// One attempt at selecting [start, end); `mismatch` (may be null) is set
// when a retry may help.
BrowserSelection SelectOffsetRange(SelectionSurface& field, int start, int end, const std::u32string* expected,
                                    bool* mismatch, bool snap_tolerance, bool drift_tolerance);
// Attempts (at least one) `wait` apart, while ShouldRetrySelection says so.
BrowserSelection SelectOffsetRangeWithRetry(SelectionSurface& field, int start, int end,
                                             const std::u32string* expected, int attempts,
                                             std::chrono::milliseconds wait, bool snap_tolerance);
// A caret at `position`; every failure is retried.
BrowserSelection MoveCaretWithRetry(SelectionSurface& field, int position, int attempts,
                                     std::chrono::milliseconds wait, bool drift_tolerance);
// The host's selection, read once.
BrowserSelection ReadSelectionRange(SelectionSurface& field);

// The text search: the occurrence nearest `hint` (with hint >= 0; the search
// stops at the first at or beyond it), else the `occurrence`-th; at most 64
// matches. `mismatch` (may be null) is set only by a read-back mismatch.
BrowserSelection FindText(SelectionSurface& field, std::u32string_view text, int occurrence, int hint,
                           bool* mismatch);
// The search of an element's descendants after the element's own search
// failed; sets its flag (may be null) as FindText does.
using DescendantSearch = std::function<BrowserSelection(bool* mismatch)>;
// Each attempt searches `field`, then, when given, its descendants.
BrowserSelection SelectByText(SelectionSurface& field, std::u32string_view text, int occurrence, int hint,
                               int attempts, std::chrono::milliseconds wait,
                               const DescendantSearch& descendants = nullptr);

inline constexpr int kMaxFindMatches = 64;

}  // namespace runner::text_automation
