/*
 * Works out whether dictation replaced a selected marker and, if so, carries the new text into the
 * fill history and the tracked macro. A record call stores one pending marker; checkPendingFill
 * later consumes it, asks findFillEnd where the new text stops, passes the fill to recordFilled
 * and then to applyFillToTrackedMacro. Three kinds of offset meet here: document offsets in the
 * records, local ones (minus the slice base) for indexing a read, and ones relative to the macro's
 * anchorOffset in its placeholders. Mixing them up marks the wrong stretch of text.
 */
#include "app/placeholders/pending_fill.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/core/logging/logging_service.h"
#include "app/placeholders/navigation_support.h"
#include "app/placeholders/paragraph_break.h"
#include "base/text_forms.h"

namespace app {

namespace {

constexpr std::string_view kTag = "Placeholder";

// The clamp keeps substr from throwing on a position beyond the text. At the very end the anchor
// comes out empty, which findFillEnd treats as having none.
Text tailFrom(TextView text, std::int64_t localEnd) {
  const auto from = static_cast<std::size_t>(std::clamp<std::int64_t>(localEnd, 0, static_cast<std::int64_t>(text.size())));
  return Text(text.substr(from, PlaceholderFills::kTailAnchorLength));
}

}  // namespace

// With "Dear Bob, hi", localStart 5 and the anchor ", hi", the search finds 8, so the fill is
// "Bob".
std::int64_t findFillEnd(TextView text, std::int64_t expectedEnd, const std::optional<Text>& tailAnchor,
                         std::int64_t localStart) {
  const auto length = static_cast<std::int64_t>(text.size());
  if (tailAnchor && !tailAnchor->empty() && localStart <= length) {
    const std::size_t found = text.find(*tailAnchor, static_cast<std::size_t>(std::max<std::int64_t>(localStart, 0)));
    if (found != TextView::npos) {
      auto p = static_cast<std::int64_t>(found);
      // A leading break in the anchor is counted into the fill: an anchor "\n\nPlan" found at 8
      // gives 10.
      if (const auto paragraph = detectParagraphBreak(*tailAnchor)) {
        p = std::clamp<std::int64_t>(p, 0, length);
        if (text.substr(static_cast<std::size_t>(p)).starts_with(*paragraph)) {
          p = std::min(p + static_cast<std::int64_t>(paragraph->size()), length);
        }
      }
      return p;
    }
  }
  // The lower bound is itself capped at length, since std::clamp needs low <= high: length 10 and
  // localStart 12 give 10.
  return std::clamp(expectedEnd, std::min(localStart, length), length);
}

// An exact start wins over a name, so the whole list is searched by offset first. The result is a
// position in the list, not the placeholder's own index field.
std::int64_t findPlaceholderIndex(const PlaceholderSession& macro, std::int64_t relativeStart,
                                  const std::optional<Text>& name) {
  const auto& placeholders = macro->placeholders;
  for (std::size_t i = 0; i < placeholders.size(); ++i) {
    if ((*placeholders[i])->start == relativeStart) return static_cast<std::int64_t>(i);
  }
  if (!name) return -1;
  const TextView inserted = macro->text;
  const auto before = static_cast<std::size_t>(
      std::clamp<std::int64_t>(relativeStart, 0, static_cast<std::int64_t>(inserted.size())));
  // With three line breaks before the offset the tolerance is 5, so a start 4 away still matches
  // and one 6 away does not. A field that holds "\n" as "\r\n" drifts by one character per break
  // and stays within it.
  const auto tolerance = static_cast<std::int64_t>(std::count(inserted.begin(), inserted.begin() + before, U'\n')) + 2;
  std::int64_t best = -1;
  std::int64_t bestDistance = 0;
  for (std::size_t i = 0; i < placeholders.size(); ++i) {
    if ((*placeholders[i])->label != *name) continue;
    const std::int64_t distance = std::llabs((*placeholders[i])->start - relativeStart);
    if (distance > tolerance) continue;
    if (best < 0 || distance < bestDistance) {
      best = static_cast<std::int64_t>(i);
      bestDistance = distance;
    }
  }
  return best;
}

// Builds a new session from changed copies of the placeholders; the one passed in stays as it was.
// A negative anchorOffset means the macro's place is unknown, so nothing can be matched.
std::optional<PlaceholderSession> applyFillToTrackedMacro(const PlaceholderSession& macro, std::int64_t start,
                                                          std::int64_t oldLength, const Text& filledText,
                                                          const std::optional<Text>& name, LoggingService& logging) {
  if (macro->anchorOffset < 0) return std::nullopt;
  const std::int64_t relativeStart = start - macro->anchorOffset;
  if (relativeStart < 0) return std::nullopt;
  const std::int64_t j = findPlaceholderIndex(macro, relativeStart, name);
  if (j < 0) return std::nullopt;
  const Placeholder& target = *macro->placeholders[static_cast<std::size_t>(j)];
  if (target->start != relativeStart) {
    logging.debug("Placeholder " + base::text_shape(name.value_or(Text())) + " matched by name; offset drifted by " +
                      std::to_string(target->start - relativeStart),
                  kTag);
  }
  const auto newLength = static_cast<std::int64_t>(filledText.size());
  // A marker of 8 characters filled with "Bob" gives -5, so a later placeholder at 20-27 moves to
  // 15-22.
  const std::int64_t delta = newLength - oldLength;
  std::vector<Shared<Placeholder>> placeholders(macro->placeholders.begin(), macro->placeholders.end());
  // Entries before j keep their offsets, which relies on the list being in text order.
  for (std::size_t i = static_cast<std::size_t>(j); i < placeholders.size(); ++i) {
    PlaceholderFields fields = (*placeholders[i]).fields();
    if (i == static_cast<std::size_t>(j)) {
      // Counted from the placeholder's stored start, not from relativeStart, so a match by name
      // keeps the session's own offsets consistent.
      fields.end = fields.start + newLength;
      fields.filled = true;
      fields.filledText = filledText;
    } else if (delta != 0) {
      fields.start += delta;
      fields.end += delta;
    } else {
      continue;
    }
    placeholders[i] = Shared<Placeholder>::make(std::move(fields));
  }
  return withPlaceholders(macro, std::move(placeholders));
}

void PlaceholderFills::recordPending(TextView text, std::int64_t end, const Text& token, const Text& focusKey,
                                     const Text& label, std::int64_t start, std::int64_t textLength,
                                     std::int64_t sliceBase) {
  if (recordedFocusKey_ && *recordedFocusKey_ != focusKey) filled_.clear();
  recordedFocusKey_ = focusKey;
  const auto length = static_cast<std::int64_t>(text.size());
  // Serves just as the floor for localEnd; the record keeps the unclamped document offsets.
  const std::int64_t localStart = std::clamp<std::int64_t>(start - sliceBase, 0, length);
  const std::int64_t localEnd = std::clamp<std::int64_t>(end - sliceBase, localStart, length);
  pending_ = PendingPlaceholder{.label = label,
                                .start = start,
                                .end = end,
                                .documentEnd = textLength + sliceBase,
                                .token = token,
                                .tailAnchor = tailFrom(text, localEnd)};
}

void PlaceholderFills::recordPendingFromSelection(const FocusedTextInfo& info, const PlaceholderMatch& match) {
  if (recordedFocusKey_ && *recordedFocusKey_ != info->focusKey) filled_.clear();
  recordedFocusKey_ = info->focusKey;
  const auto length = static_cast<std::int64_t>(info->text.size());
  const std::int64_t slice = info->windowed ? info->textSliceStartOffset : 0;
  pending_ = PendingPlaceholder{.label = match->label,
                                .start = match->start,
                                .end = match->end,
                                .documentEnd = slice + length,
                                .token = match->text,
                                .tailAnchor = tailFrom(info->text, match->end - slice)};
}

// An empty result does not mean that no fill was found: without a macro, or without a matching
// placeholder, the fill is still in the history.
std::optional<PlaceholderSession> PlaceholderFills::checkPendingFill(const FocusedTextInfo& info,
                                                                     const std::optional<PlaceholderSession>& macro) {
  if (!pending_) return std::nullopt;
  // Taken out before the early returns, so a pending marker is examined once, whatever the
  // outcome.
  const PendingPlaceholder pending = *std::exchange(pending_, std::nullopt);
  const std::int64_t base = info->sliceBase();
  const TextView text = info->text;
  const auto length = static_cast<std::int64_t>(text.size());
  const std::int64_t localStart = pending.start - base;
  if (localStart < 0 || localStart >= length || pending.token.empty()) return std::nullopt;
  if (text.substr(static_cast<std::size_t>(localStart)).starts_with(pending.token)) return std::nullopt;
  // Assumes the text after the marker kept its length. Marker 10-18 in a read ending at 30, now 27
  // characters long: 18 + 27 - 30 = 15, a local offset.
  const std::int64_t expectedEnd = std::clamp<std::int64_t>(pending.end + length - pending.documentEnd, localStart, length);
  const std::int64_t fillEnd = findFillEnd(text, expectedEnd, pending.tailAnchor, localStart);
  // A marker that was deleted with nothing put in its place is not a fill.
  if (fillEnd <= localStart) return std::nullopt;
  const Text filled(text.substr(static_cast<std::size_t>(localStart), static_cast<std::size_t>(fillEnd - localStart)));
  logging_.debug("Pending placeholder " + base::text_shape(pending.label) + " was filled by dictation (" +
                     std::to_string(filled.size()) + " chars)",
                 kTag);
  recordFilled({.start = pending.start, .end = base + fillEnd, .name = pending.label, .filledText = filled},
               base + fillEnd - pending.end);
  if (!macro) return std::nullopt;
  return applyFillToTrackedMacro(*macro, pending.start, pending.end - pending.start, filled, pending.label, logging_);
}

void PlaceholderFills::recordFilled(FilledPlaceholder fill, std::int64_t shift) {
  // Must come before the push, or the new fill, which starts at this same offset, would be moved
  // too. An empty fill still moves the others.
  shiftFilled(fill.start, shift);
  if (fill.filledText.empty()) return;
  if (filled_.size() >= kHistoryLimit) filled_.pop_front();
  filled_.push_back(std::move(fill));
  logging_.debug("Accepted history size: " + std::to_string(filled_.size()), kTag);
}

void PlaceholderFills::shiftFilled(std::int64_t from, std::int64_t delta) {
  if (delta == 0) return;
  for (FilledPlaceholder& fill : filled_) {
    // A fill that starts exactly at `from` moves; one that starts earlier stays put even if it
    // reaches past it.
    if (fill.start < from) continue;
    fill.start += delta;
    fill.end += delta;
  }
}

}  // namespace app
