#pragma once
// The app-wide memory of what the system itself recently wrote into the
// focused field: the recent edit windows (where it wrote, what was there,
// what it wrote), the spans known to hold dictated text and the range each
// recognition turn's text occupies. All three are in document offsets of
// the focused field and are kept true while later writes move text around:
// every write, and every deletion made behind the ledger's back, is one
// LedgerMutation that moves, trims or drops the records it touches.
//
// One ledger serves the main window for the app's life. Every call arrives
// on the UI thread and runs to completion; stream listeners run on a later
// turn of the event loop. The ledger knows nothing of which field a record
// belongs to beyond each window's focus key and root window: readers
// compare those themselves.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/engine_link/event_stream.h"
#include "app/store/records/clock.h"
#include "app/store/records/injection_records.h"

class QObject;

namespace app {

class LoggingService;

// A copy of the window with only its start changed.
RecentEditWindow withStart(const RecentEditWindow& window, std::int64_t start);

// One change of the field's text: [start, oldEnd) in the old text became
// `replacement`.
struct LedgerMutation {
  // The window's id, or "del_<n>" for an external deletion.
  std::string id;
  std::int64_t start = 0;
  std::int64_t oldEnd = 0;
  Text replacement;
  // The source's member name, or "externalDeletion".
  std::string sourceLabel;

  std::int64_t delta() const { return static_cast<std::int64_t>(replacement.size()) - (oldEnd - start); }
};

// A range of the field known to hold dictated text.
struct DareduzivSpan {
  std::int64_t start = 0;
  std::int64_t end = 0;
  bool operator==(const DareduzivSpan&) const = default;
};

// The ledger knows a turn by a key: its number within its dictation
// session's own stretch of keys (the engine numbers turns from 0 in every
// session), later sessions' stretches above earlier ones.
inline constexpr std::int64_t kTurnKeysPerSession = std::int64_t{1} << 32;
constexpr std::int64_t turnOrderOfKey(std::int64_t key) { return key % kTurnKeysPerSession; }

// The range one recognition turn's text occupies.
struct TurnRange {
  std::int64_t start = 0;
  std::int64_t end = 0;
  // The turn's text while it is known to match the range exactly.
  std::optional<Text> text;
  // The label of the last mutation that moved or changed the range.
  std::optional<std::string> lastMutationSource;
};

struct TurnRangeEntry {
  std::int64_t start = 0;
  std::int64_t end = 0;
  std::int64_t turn = 0;
  bool operator==(const TurnRangeEntry&) const = default;
};

// What one write did, as recordEditWindow takes it.
struct EditWindowWrite {
  std::int64_t start = 0;
  Text beforeText{};
  Text afterText{};
  RecentEditSource source = RecentEditSource::dareduzivCommit;
  Text focusKey{};
  std::optional<std::int64_t> rootWindowHandle{};
  Text commitId{};
  Text boundaryKind{};
  List<CommandTextSpan> commandSpans{};
  List<ProtectedSpan> protectedSpans{};
};

class RecentEditLedger {
 public:
  static constexpr std::size_t kMaxWindows = 48;

  // `streamContext` is the object on whose thread the streams deliver.
  RecentEditLedger(LoggingService& logging, const WallClock& clock, QObject& streamContext);
  // Closes both streams.
  ~RecentEditLedger();
  RecentEditLedger(const RecentEditLedger&) = delete;
  RecentEditLedger& operator=(const RecentEditLedger&) = delete;

  // Records the write as the newest window, after moving, trimming or
  // dropping the records it touches; a dictation commit also becomes a
  // dictation span. Nothing (no id used, nothing published) when the start
  // is negative or the write changed nothing.
  std::optional<RecentEditWindow> recordEditWindow(EditWindowWrite write);
  // Records what changed between two reads of the field (the stretch
  // between their common prefix and common suffix) as one dictation-commit
  // window at the prefix's offset in the earlier read, in the field of the
  // later one (the earlier read's when the later names none). Nothing
  // without a later read or when the texts are equal.
  void recordSnapshotDiff(const std::optional<FocusedTextInfo>& after, const FocusedTextInfo& before);
  // `length` characters at `start` were deleted by a path that records no
  // window. Nothing for a negative start or a length below 1.
  void rebaseThroughExternalDeletion(std::int64_t length, std::int64_t start);
  // A read of the field `focusKey` showed it ending at `fieldEnd`: its
  // windows whose written text reaches past that end describe text the
  // field no longer holds (emptied or cut behind the ledger's back, then
  // written again, which moved them on) and are forgotten. Windows of other
  // fields, those without a focus key, the dictation spans and the turns
  // stay. Returns how many were forgotten; none for an empty key.
  std::size_t dropWindowsPastFieldEnd(const Text& focusKey, std::int64_t fieldEnd);

  // Records, or widens to cover, the range a turn's text occupies. Nothing
  // for an empty range or an invalidated turn.
  void recordTurnRange(std::int64_t turn, std::int64_t start, std::int64_t end, const Text& text);
  std::optional<Text> turnText(std::int64_t turn) const;
  std::optional<std::string> turnLastMutationSource(std::int64_t turn) const;
  std::optional<std::pair<std::int64_t, std::int64_t>> turnRange(std::int64_t turn) const;
  bool isTurnInvalidated(std::int64_t turn) const { return invalidatedTurns_.contains(turn); }
  // The label of the mutation that invalidated the turn.
  std::optional<std::string> turnInvalidation(std::int64_t turn) const;
  // Forgets the turn as a reconcile candidate; publishes its number on the
  // removed-turn stream when it was known (tracked or invalidated). The
  // take-back range below stays.
  void removeTurn(std::int64_t turn);
  // Forgets the turns of keys from `from` up to (not including) `below`.
  void pruneTurns(std::int64_t from, std::int64_t below);
  void clearTurnTracking();
  // Forgets everything: used when a write could not be verified, since its
  // positions can no longer be trusted.
  void clear();

  // Whether every character of the read between the document offsets
  // [start, end) is one this system wrote there itself: a recorded window
  // of the read's field (or of a window without a focus key) whose written
  // text holds that very character at that offset. False for an empty span
  // or one that leaves the read's text.
  bool wroteText(const FocusedTextInfo& read, std::int64_t start, std::int64_t end) const;

  // Newest first.
  std::vector<RecentEditWindow> windowsSnapshot() const;
  // The newest window; none while the ledger holds none.
  std::optional<RecentEditWindow> latestWindow() const;
  std::optional<DareduzivSpan> newestDareduzivSpan() const;
  // Forgets the newest dictation span (the window stays); false without
  // one.
  bool dropLastDictatedSpan();
  // In recording order.
  const std::vector<DareduzivSpan>& dareduzivSpans() const { return dareduzivSpans_; }
  // The turns still tracked for their reconcile, in turn order.
  std::vector<TurnRangeEntry> turnRanges() const;
  // The newest dictated turn's range as the take-back commands ("scratch
  // that", "delete last word") find it; none without turns. A turn keeps
  // this range when it is released (sealed, reconciled or disqualified
  // after its text was recorded): the end of its reconcile is not the end
  // of the user's right to take it back. Moved by every mutation as the
  // tracked ranges are; a change over its boundary forgets it.
  std::optional<TurnRangeEntry> lastTurnRange() const;
  // Forgets the newest turn, also as a reconcile candidate, and returns its
  // range; none without turns.
  std::optional<TurnRangeEntry> popLastTurnRange();

  EventStream<RecentEditWindow>& windowStream() { return windowStream_; }
  EventStream<std::int64_t>& removedTurnStream() { return removedTurnStream_; }

 private:
  void applyMutation(const LedgerMutation& mutation);
  void rebaseWindows(const LedgerMutation& mutation);
  void rebaseDareduzivSpans(const LedgerMutation& mutation);
  void rebaseTurnRanges(const LedgerMutation& mutation);

  LoggingService& logging_;
  const WallClock& clock_;
  EventStream<RecentEditWindow> windowStream_;
  EventStream<std::int64_t> removedTurnStream_;
  // Oldest first.
  std::vector<RecentEditWindow> windows_;
  std::int64_t counter_ = 0;
  std::vector<DareduzivSpan> dareduzivSpans_;
  std::map<std::int64_t, TurnRange> turnRanges_;
  std::map<std::int64_t, std::string> invalidatedTurns_;
  // The ranges lastTurnRange serves, by turn.
  std::map<std::int64_t, DareduzivSpan> takeBackRanges_;
};

}  // namespace app
