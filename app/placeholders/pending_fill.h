#pragma once
// The placeholder navigation last selected, and what dictation put over it.
// Navigation remembers the selected marker with up to 24 characters that
// followed it (the tail anchor); before the next step it reads the field
// again, and when the marker is gone, the stretch from the marker's start
// to the tail anchor is the dictated fill: it is recorded, and the tracked
// macro's placeholder is marked filled with it, later ones moved by the
// change in length. Debug lines under "Placeholder".
#include <cstdint>
#include <deque>
#include <optional>

#include "app/store/records/focused_text_records.h"
#include "app/store/records/placeholder_records.h"
#include "app/store/records/text.h"

namespace app {

class LoggingService;

// A placeholder dictation filled; document offsets of the filled text.
struct FilledPlaceholder {
  std::int64_t start = 0;
  std::int64_t end = 0;
  Text name{};
  Text filledText{};
  bool operator==(const FilledPlaceholder&) const = default;
};

// The marker last selected: its document offsets, the document offset just
// after the text read when it was recorded, and what followed it.
struct PendingPlaceholder {
  Text label{};
  std::int64_t start = 0;
  std::int64_t end = 0;
  std::int64_t documentEnd = 0;
  Text token{};
  Text tailAnchor{};
};

// Where a fill that began at localStart ends in the text: at the tail
// anchor's first occurrence from localStart (past a paragraph break it
// begins with), else at expectedEnd clamped to the text.
std::int64_t findFillEnd(TextView text, std::int64_t expectedEnd, const std::optional<Text>& tailAnchor,
                         std::int64_t localStart);

// The position in the macro's list of the placeholder at relativeStart,
// else of the nearest one with that name within the line breaks before it
// plus 2 characters; -1 for none.
std::int64_t findPlaceholderIndex(const PlaceholderSession& macro, std::int64_t relativeStart,
                                  const std::optional<Text>& name);

// The macro with the placeholder at document offset `start` filled with
// the text and later placeholders moved; none when no macro offset is
// known or no placeholder matches.
std::optional<PlaceholderSession> applyFillToTrackedMacro(const PlaceholderSession& macro, std::int64_t start,
                                                          std::int64_t oldLength, const Text& filledText,
                                                          const std::optional<Text>& name, LoggingService& logging);

class PlaceholderFills {
 public:
  static constexpr std::size_t kHistoryLimit = 10;
  static constexpr std::size_t kTailAnchorLength = 24;

  explicit PlaceholderFills(LoggingService& logging) : logging_(logging) {}

  // A marker just selected, at document offsets start..end in a read of
  // textLength characters from sliceBase. A marker in another field than
  // the last one drops the fills recorded there.
  void recordPending(TextView text, std::int64_t end, const Text& token, const Text& focusKey, const Text& label,
                     std::int64_t start, std::int64_t textLength, std::int64_t sliceBase);
  // The same for a marker the native side selected (match in document
  // offsets).
  void recordPendingFromSelection(const FocusedTextInfo& info, const PlaceholderMatch& match);

  // Clears the pending placeholder and, when dictation replaced its marker
  // in this fresh read, records the fill; the macro with the fill applied
  // when it has a placeholder there.
  std::optional<PlaceholderSession> checkPendingFill(const FocusedTextInfo& info,
                                                     const std::optional<PlaceholderSession>& macro);

  void recordFilled(FilledPlaceholder fill, std::int64_t shift);
  void shiftFilled(std::int64_t from, std::int64_t delta);
  // Another edit replaced [start, end) and changed the length by delta:
  // fills after it move, one it overlapped keeps its start and moves its
  // end (not below its start); the pending placeholder's offsets at or
  // after it move, and the end of its read moves (not below 0).
  void shiftForExternalEdit(std::int64_t start, std::int64_t end, std::int64_t delta);

  // Forgets one recorded fill (the one navigation went back to).
  void removeFilled(std::size_t index) {
    if (index < filled_.size()) filled_.erase(filled_.begin() + static_cast<std::ptrdiff_t>(index));
  }

  void clearPending() { pending_.reset(); }
  void clearHistory() { filled_.clear(); }

  const std::optional<PendingPlaceholder>& pending() const { return pending_; }
  const std::deque<FilledPlaceholder>& filled() const { return filled_; }
  // The field the pending placeholder and the fills belong to.
  const std::optional<Text>& recordedFocusKey() const { return recordedFocusKey_; }

 private:
  LoggingService& logging_;
  std::optional<Text> recordedFocusKey_;
  std::optional<PendingPlaceholder> pending_;
  std::deque<FilledPlaceholder> filled_;
};

}  // namespace app
