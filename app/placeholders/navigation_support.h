#pragma once
// The small decisions placeholder navigation is built from: whether a Tab
// in the spot where the last one found nothing should search again, which
// placeholders a read offers, whether a read settles the question for a
// direction, and which copy of a placeholder in the field is the tracked
// one. All work on values already read; none reads the field. Log lines
// are at debug level under "Placeholder".
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "app/store/records/focused_text_records.h"
#include "app/store/records/placeholder_records.h"
#include "app/store/records/text.h"

namespace app {

class LoggingService;

// The selection's end when something is selected, else the caret.
std::int64_t navigationCaret(const FocusedTextInfo& info);
// One hash of the text, slice start, selection and clipping: equal only for
// reads that show the same. Compared within one run of the program.
std::size_t navigationTextFingerprint(const FocusedTextInfo& info);

// Where the last search found no placeholder nearby.
struct NoNearbyFingerprint {
  std::optional<Text> focusKey{};
  std::optional<std::int64_t> caretPosition{};
  std::optional<std::size_t> textFingerprint{};
  std::optional<bool> forward{};
};

// The re-arm decision and its bookkeeping: a press in the same field,
// direction, text and within 127 characters of where nothing was found
// passes through without a search, until three such presses have passed
// through; the fourth searches again.
class NavigationRearm {
 public:
  static constexpr int kForcedRetryCount = 3;
  static constexpr std::int64_t kSameRegionDelta = 128;

  explicit NavigationRearm(LoggingService& logging) : logging_(logging) {}

  // True: search again. Logs exactly one "rearm_reason=" line.
  bool shouldRearm(const FocusedTextInfo& info, bool forward);
  void recordNoNearby(const FocusedTextInfo& info, bool forward);
  void recordTemporaryPassThrough(const FocusedTextInfo& info, bool forward);
  // Forgets the fingerprint and the pass-through count.
  void forget();

  const NoNearbyFingerprint& fingerprint() const { return fingerprint_; }
  int temporaryPassThroughCount() const { return passThroughs_; }

 private:
  bool rearm(const std::string& reason);

  LoggingService& logging_;
  NoNearbyFingerprint fingerprint_;
  int passThroughs_ = 0;
};

// The placeholder navigation is on; none when the index is outside the
// list.
std::optional<Placeholder> currentPlaceholder(const PlaceholderSession& macro);

// No placeholder is left unfilled (a macro without any counts as filled).
bool allPlaceholdersFilled(const PlaceholderSession& macro);

// How many unfilled placeholders with the same marker come before it.
int sameNameOrdinal(const PlaceholderSession& macro, const Placeholder& placeholder);

// The placeholders navigation considers in a read, in the read's indices:
// those inside the tracked macro when the anchor lies in it and the read
// shows some, else every marker of the read.
std::vector<PlaceholderMatch> navigationPlaceholders(const FocusedTextInfo& info, std::int64_t anchorEnd,
                                                     std::int64_t anchorStart,
                                                     const std::optional<PlaceholderSession>& macro,
                                                     LoggingService& logging);

struct LastSelection {
  std::int64_t start = 0;
  std::int64_t end = 0;
};

// Whether the read settles a search in the direction: a placeholder lies
// that way, or the read is not clipped on that side. False: widen the read.
bool sliceCoversDirection(const FocusedTextInfo& info, bool forward, const std::optional<PlaceholderSession>& macro,
                          const std::optional<LastSelection>& lastSelection, LoggingService& logging);

// The copy of the placeholder's marker in the read that is the tracked
// one: by its ordinal among unfilled namesakes, else the one nearest its
// expected offset (the earlier on a tie). Read indices.
std::optional<PlaceholderMatch> targetOccurrence(const FocusedTextInfo& info, const PlaceholderSession& macro,
                                                 const Placeholder& placeholder);

// Where a filled placeholder's value stands in the read: the occurrence of
// the value counted by the placeholders of the same label before it, within
// the macro's range (from its insertion offset to the end of the read
// without one); none for an unfilled placeholder, an empty value or no such
// occurrence. Read indices; the match's text is the value.
std::optional<PlaceholderMatch> filledValueOccurrence(const FocusedTextInfo& info, const PlaceholderSession& macro,
                                                      const Placeholder& placeholder);

// The macro with its current index on the placeholder at the match's
// document range; none when no placeholder lies there or the offset is
// unknown.
std::optional<PlaceholderSession> syncedCurrentIndex(const PlaceholderSession& macro, const PlaceholderMatch& match);

// What accepting a marker with this label writes: the tracked placeholder's
// default, first option or label, else the label itself.
Text fallbackTextForLabel(const std::optional<PlaceholderSession>& macro, const Text& label);

// The macro with one field replaced.
PlaceholderSession withActiveIndex(const PlaceholderSession& macro, std::int64_t index);
PlaceholderSession withPlaceholders(const PlaceholderSession& macro, std::vector<Shared<Placeholder>> placeholders);
PlaceholderSession withAnchorOffset(const PlaceholderSession& macro, std::int64_t anchorOffset);

}  // namespace app
