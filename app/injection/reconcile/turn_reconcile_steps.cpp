/*
 * Works out, without touching the field, where a turn's text stands, which part of it to rewrite
 * and where the caret counts as being, and formats the outcome line. An anchor from locateTurnText
 * supplies the range and live text that the narrowing and the caret hint work on. Offsets in
 * anchors and replacements are document offsets, while indexes into the read text are local to its
 * slice. Several functions take `end` before `start`; both are std::int64_t, so swapped arguments
 * still compile.
 */
#include "app/injection/reconcile/turn_reconcile_steps.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "app/injection/reconcile/word_diff.h"
#include "app/store/enums/enum_table.h"

namespace app {

namespace {

std::int64_t lengthOf(TextView text) { return static_cast<std::int64_t>(text.size()); }

bool isWordBreak(char32_t c) { return c == U'\t' || c == U'\n' || c == U'\r' || c == U' ' || c == U'\u00A0'; }

// The first position p in [1, from] walking back whose preceding character
// breaks words; 0 when none.
std::size_t wordBoundaryAtOrBefore(const Text& text, std::size_t from) {
  // For "ab cd" and from = 4 the walk stops at 3, the start of "cd". `p` is unsigned, and the test
  // p >= 1 ends the loop before text[p - 1] could wrap.
  for (std::size_t p = std::min(from, text.size()); p >= 1; --p) {
    if (isWordBreak(text[p - 1])) return p;
  }
  return 0;
}

void appendItem(std::string& line, const char* name, const std::string& value) {
  line += ' ';
  line += name;
  line += '=';
  line += value;
}

}  // namespace

std::optional<TurnRangeAnchor> locateTurnText(const FocusedTextInfo& info, std::int64_t end, std::int64_t start,
                                              TextView turnText) {
  const Text key = matchKey(turnText);
  // An empty key would match at every position, and key.size() - 1 below would wrap.
  if (key.empty()) return std::nullopt;
  const Text& read = info->text;
  const std::int64_t base = info->sliceBase();
  const std::int64_t s = start - base;
  const std::int64_t e = end - base;
  // The tracked range may lie partly or wholly outside the slice that was read, so it is checked
  // before substr. When it still holds the turn's words the search is skipped, even if the same
  // words occur elsewhere.
  if (0 <= s && s <= e && e <= lengthOf(read)) {
    const TextView there = TextView(read).substr(static_cast<std::size_t>(s), static_cast<std::size_t>(e - s));
    if (matchKey(there) == key) {
      return TurnRangeAnchor({.start = start, .end = end, .liveText = Text(there), .moved = false});
    }
  }
  const IndexMappedText normal = normalizeWithIndexMap(read);
  std::optional<std::size_t> best;
  std::int64_t bestDistance = 0;
  // Stepping by one also finds overlapping occurrences. The nearest to the tracked start wins, and
  // on a tie the earlier one, because the comparison is strict. Distances use positions in the
  // read, not in the normalized text, so they are comparable with `s`.
  for (std::size_t at = normal.text.find(key); at != Text::npos; at = normal.text.find(key, at + 1)) {
    const std::int64_t distance = std::llabs(static_cast<std::int64_t>(normal.inputIndex[at]) - s);
    if (!best || distance < bestDistance) {
      best = at;
      bestDistance = distance;
    }
  }
  if (!best || bestDistance > kTurnTextSearchReach) return std::nullopt;
  const std::size_t first = normal.inputIndex[*best];
  // Taking the last matched character's own index plus one keeps characters that normalization
  // dropped inside the range: matches at read indexes 9, 10 and 12 give [9,13), four live
  // characters for a key of three.
  const std::size_t last = normal.inputIndex[*best + key.size() - 1] + 1;
  return TurnRangeAnchor({.start = base + static_cast<std::int64_t>(first),
                          .end = base + static_cast<std::int64_t>(last),
                          .liveText = read.substr(first, last - first),
                          .moved = true});
}

// The range is half-open. For [10,15) a caret at 10 touches it and one at 15 does not; a selection
// from 14 to 20 touches it, one from 15 to 20 does not. Selection ends may come in either order.
bool caretTouchesRange(const FocusedTextInfo& info, std::int64_t end, std::int64_t start) {
  if (!info->hasSelection()) return start <= info->caret && info->caret < end;
  const std::int64_t selectionStart = std::min(info->selectionStart, info->selectionEnd);
  const std::int64_t selectionEnd = std::max(info->selectionStart, info->selectionEnd);
  return selectionStart < end && start < selectionEnd;
}

TurnReplacement narrowTurnReplacement(const FocusedTextInfo& info, std::int64_t end, const Text& liveText,
                                      const Text& replacementText, std::int64_t start) {
  const TurnReplacement whole(
      {.start = start, .end = end, .existingText = liveText, .replacementText = replacementText});
  if (!info->browserTextPattern) return whole;
  const IndexMappedText visible = stripInvisibleWithIndexMap(liveText);
  if (visible.text.empty()) return whole;
  // Live "send the mail" and replacement "send the male now" share 11 characters; the boundary
  // before that is 9, so "mail" is overwritten with "male now" and the words before it stay
  // untouched.
  const auto differs = std::mismatch(visible.text.begin(), visible.text.end(), replacementText.begin(),
                                     replacementText.end());
  const auto shared = static_cast<std::size_t>(differs.first - visible.text.begin());
  std::size_t kept = wordBoundaryAtOrBefore(visible.text, shared);
  // The last live word stays inside the range, so that a final that only
  // adds words after it still has a range to write over.
  if (kept == visible.text.size()) kept = wordBoundaryAtOrBefore(visible.text, visible.text.size() - 1);
  // `kept` counts visible characters and is mapped back to the live text for the range. It can cut
  // the replacement directly, because both texts are equal up to it.
  const std::size_t liveFrom = visible.inputIndex[kept];
  return TurnReplacement({.start = start + static_cast<std::int64_t>(liveFrom),
                          .end = end,
                          .existingText = liveText.substr(liveFrom),
                          .replacementText = replacementText.substr(kept)});
}

// With an anchor of [10,15], a plain caret at 20 is kept, while one at 12, or a selection
// anywhere, gives 15.
std::int64_t turnReconcileCaretHint(const FocusedTextInfo& info, const TurnRangeAnchor& anchor) {
  // A caret the host reports outside its own text is put back inside it.
  const std::int64_t caret = info->toDocumentOffset(info->toLocalOffset(info->caret));
  if (!info->hasSelection() && (caret < anchor->start || caret > anchor->end)) return caret;
  return anchor->end;
}

std::string turnReconcileOutcomeLine(const TurnReconcileReport& report) {
  std::string line = "Turn reconcile outcome: turn=";
  line += std::to_string(report->turn);
  appendItem(line, "outcome", std::string(memberName(report->outcome)));
  if (report->refusal) appendItem(line, "refusal", toUtf8(*report->refusal));
  if (report->rangeMovedBy) appendItem(line, "range_moved_by", toUtf8(*report->rangeMovedBy));
  if (report->invalidatedBy) appendItem(line, "invalidated_by", toUtf8(*report->invalidatedBy));
  if (report->unrecordedShift) appendItem(line, "unrecorded_shift", std::to_string(*report->unrecordedShift));
  if (report->caretBefore) appendItem(line, "caret_before", std::to_string(*report->caretBefore));
  if (report->caretAfter) appendItem(line, "caret_after", std::to_string(*report->caretAfter));
  // Logged only when both carets are known, as a distance without direction: 40 to 37 gives 3.
  // Absent values are left out of the line, so a missing item differs from 0 or false.
  if (report->caretBefore && report->caretAfter) {
    appendItem(line, "caret_moved", std::to_string(std::llabs(*report->caretAfter - *report->caretBefore)));
  }
  if (report->textDelta) appendItem(line, "text_delta", std::to_string(*report->textDelta));
  if (report->caretInsideTurn) appendItem(line, "caret_inside_turn", *report->caretInsideTurn ? "true" : "false");
  return line;
}

}  // namespace app
