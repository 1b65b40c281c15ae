#pragma once
// Where the next dictated text goes when the live caret no longer stands
// where the transcript processor expects the session's text to end: at the
// live caret (the session's tracking re-based on it), back at the planned
// offset (the caret moved there and the field read again), or nowhere (the
// write is aborted). Browser surfaces whose offsets cannot be trusted never
// get a caret moved to a planned offset.
//
// With no tracked text before the caret the tail is found again by its
// anchor, the tracked text's last characters: near the planned caret in the
// live read, else by the field's own text search. Misses in a row are
// counted across commits; after repeated recent misses the search is
// skipped while the caret is far off.
//
// One per orchestrator, used on the UI thread between planning and the
// write. Log lines carry offsets, flags and reason codes, never text (an
// anchor is logged by its shape).
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "app/injection/automation/text_automation.h"
#include "app/injection/orchestrator/planning_handoff.h"
#include "app/store/records/injection_records.h"

namespace app {

class LoggingService;
class TranscriptProcessor;

struct TailRestoreOutcome {
  bool aborted = false;
  // Where the text will go.
  std::optional<std::int64_t> effectiveCaret{};
  // Why it aborted; set only then.
  std::optional<std::string> reason{};
  // "planning_handoff", "live", "live_rebased", "planned_offset",
  // "tail_anchor", "local_tail_anchor" or "abort".
  std::string source{};
  // The read that stands for the field in the write and its ledger window.
  std::optional<FocusedTextInfo> read{};
  std::optional<std::int64_t> liveCaret{};
  std::optional<std::int64_t> plannedCaret{};
  // The caret was placed by finding the session's tail text.
  bool anchored = false;
};

// The text ends in a line break followed by spaces and tabs only: the
// next text starts a line.
bool endsAtLineStart(TextView text);

// The anchor of a tracked text: its last 48 characters, cut after their
// last line break when at least 24 characters follow it.
Text tailAnchorOf(TextView trackedBefore);

class TailRestore {
 public:
  using ReadFocusedText = std::function<QCoro::Task<std::optional<FocusedTextInfo>>(FocusedTextReadRequest)>;

  struct Dependencies {
    const TextAutomation& automation;
    TranscriptProcessor& transcript;
    LoggingService& logging;
    // The field read that fails as none.
    ReadFocusedText read;
    // The placeholder service tracks an inserted macro.
    std::function<bool()> macroTracked = [] { return false; };
    // The anchor-miss streak's clock.
    std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
  };

  // The live caret counts as the planned one within this distance.
  static constexpr std::int64_t kCaretTolerance = 24;
  // The largest drift a re-base on the live caret accepts.
  static constexpr std::int64_t kMaxRebaseDrift = 64;
  static constexpr std::size_t kAnchorChars = 48;
  static constexpr std::size_t kMinAnchorChars = 24;
  // How far from the planned caret the anchor's end may lie in the live read.
  static constexpr std::int64_t kLocalAnchorReach = 160;
  // How far before the anchor's expected start the field's search begins.
  static constexpr std::int64_t kAnchorSearchLead = 128;
  static constexpr std::int64_t kAnchorSearchWindow = 8192;
  // Misses further apart than this start a new streak.
  static constexpr std::chrono::seconds kMissStreakWindow{5};

  explicit TailRestore(Dependencies deps) : deps_(std::move(deps)) {}

  QCoro::Task<TailRestoreOutcome> restoreTail(PlanningHandoff handoff);
  QCoro::Task<TailRestoreOutcome> resyncTail(std::optional<FocusedTextInfo> read);
  QCoro::Task<TailRestoreOutcome> restorePlannedOffset(std::string reason, std::optional<FocusedTextInfo> read,
                                                       std::int64_t planned, TextContext tracked);
  // The caret put back after the tracked text's anchor; each failure goes
  // on to the planned offset with its reason. The read is a collapsed text
  // field's.
  QCoro::Task<TailRestoreOutcome> resyncByAnchor(std::optional<FocusedTextInfo> read, std::int64_t planned,
                                                 TextContext tracked);
  // The anchor-miss streak: misses in a row, none once the tail was found.
  int anchorMissStreak() const { return missStreak_; }
  // The read when the session's tracking could be re-based on it; none
  // when the live caret is too far or text follows it.
  std::optional<FocusedTextInfo> rebaseToLiveCaret(const std::optional<FocusedTextInfo>& read,
                                                   const std::string& reason, std::int64_t planned,
                                                   const TextContext& tracked);
  bool liveCaretMatchesPlan(const std::optional<FocusedTextInfo>& read, std::int64_t planned,
                            const TextContext& tracked) const;
  // A planned offset may land elsewhere on this read's surface.
  static bool isBrowserOffsetUnsafe(const FocusedTextInfo& read, const std::string& reason);

 private:
  TailRestoreOutcome rebasedOrAborted(std::optional<FocusedTextInfo> read, std::optional<FocusedTextInfo> rebased,
                                      std::string reason, std::optional<std::int64_t> live,
                                      std::optional<std::int64_t> abortCaret, std::int64_t planned);
  // The local-window pass: the anchor's occurrence nearest the planned
  // caret in the live read; none when it is not found there or not
  // confirmed.
  QCoro::Task<std::optional<TailRestoreOutcome>> resyncByLocalAnchor(const FocusedTextInfo& read, TextView anchor,
                                                                     std::int64_t planned, const TextContext& tracked);
  void countAnchorMiss();
  void clearAnchorMisses();
  void debug(const std::string& line) const;
  void warning(const std::string& line) const;

  Dependencies deps_;
  int missStreak_ = 0;
  std::optional<std::chrono::steady_clock::time_point> lastMissAt_;
};

}  // namespace app
