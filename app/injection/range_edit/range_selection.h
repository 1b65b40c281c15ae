#pragma once
// Selecting the range a verified range edit rewrites, and proving the
// selection before anything is written. Hosts differ: Win32 edits select by
// offsets reliably, rich browser editors count characters differently
// (hidden marks, block boundaries, list numbering), Word-like surfaces need
// a text search, and some hosts report success without selecting. The
// ladder tries the host's select-by-text first (off browser surfaces),
// then positional selection, then recovery searches; a selection counts
// only when a read-back shows the expected text at, or close to, the range
// asked for.
//
// The text comparisons (normalisation that drops invisible marks and
// unifies line breaks, the offset map back into the read, the nearby match)
// are pure and shared with the applier and the caret restore.
//
// UI thread only. Log lines carry the tag "VerifiedRangeEditApplier", begin
// with the apply's label and print offsets, lengths, flags and strategy
// names; previews of field text appear only at debug level.
#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <qcoro/qcorotask.h>

#include "app/dictation/range_edit.h"
#include "app/injection/automation/text_read_records.h"
#include "app/store/records/focused_text_records.h"
#include "app/store/records/text.h"

namespace app {

class LoggingService;
class Scheduler;
class TextAutomation;

inline constexpr std::string_view kRangeApplyLogTag = "VerifiedRangeEditApplier";

// A document range, start ≤ end once built by the code here.
struct OffsetRange {
  std::int64_t start = 0;
  std::int64_t end = 0;
  bool operator==(const OffsetRange&) const = default;
};

// The diagnostic tags of one apply: the risk set (which also makes the
// caret restore careful) and the path set, and whether the apply is risky.
struct RangeApplyTags {
  std::set<std::string> risk;
  std::set<std::string> path;
  bool risky = false;

  void addRisk(std::string tag) { risk.insert(std::move(tag)); }
  void addPath(std::string tag) { path.insert(std::move(tag)); }
  // The union of both sets, sorted and distinct.
  std::vector<std::string> sorted() const;
};

// What the caller knows of where the edited text begins, handed to the
// host's select-by-text.
struct SelectionAnchor {
  std::optional<std::int64_t> anchorLedgerStart{};
  std::optional<Text> anchorText{};
  std::optional<std::int64_t> targetStart{};
  std::optional<std::int64_t> targetEnd{};
};

struct TextSelectionOutcome {
  // The edit must not be written.
  bool abort = false;
  std::vector<std::string> pathTags{};
  bool selected = false;
  std::vector<std::string> riskTags{};
  bool risky = false;
};

struct NearbyMatch {
  std::int64_t start = 0;  // document offsets
  std::int64_t end = 0;
  std::int64_t distance = 0;  // normalised characters
  bool operator==(const NearbyMatch&) const = default;
};

// Normalised text with, for every output character k, offsets[k + 1] the
// index in the source just past the input consumed for it; offsets[0] = 0.
struct NormalisedText {
  Text text;
  std::vector<std::int64_t> offsets;
};

// How far the nearby match and the text-only selection match reach.
inline constexpr std::int64_t kNearbyMatchReach = 24;

// Line breaks unified to "\n" ("\r\n", "\r", U+2028, U+2029); zero-width
// and direction marks, the word joiner, the byte-order mark and the
// object replacement character dropped; every other character kept (a
// no-break space stays one, so a read that shows one where a space was
// written does not count as the same text).
Text normaliseForCompare(TextView text);
// The same drops, every run of whitespace one space, trimmed.
Text normaliseCollapsed(TextView text);
NormalisedText normaliseWithOffsets(TextView text);
// offsets[index], the index clamped into the map.
std::int64_t offsetMapAt(const std::vector<std::int64_t>& offsets, std::int64_t index);
// Normalised equality, or equality once trailing line feeds are stripped
// from both (a non-empty actual only). False without an actual.
bool textsEqual(const std::optional<Text>& actual, TextView expected);

// The occurrence of the normalised needle in the read nearest to `start`
// (a document offset), when it is unique at its distance and no farther
// than maxDistance normalised characters.
std::optional<NearbyMatch> nearbyNormalisedMatch(std::int64_t start, TextView needle, const FocusedTextInfo& info,
                                                 std::int64_t maxDistance = kNearbyMatchReach);

// The read's selection proves the edit's range: not collapsed, and either
// both ends within `tolerance` of the edit's ends with the selected or the
// native selected text equal to the expected text, or the native selected
// text (also with a leading list number removed) equal to it while both
// ends lie within kNearbyMatchReach of `askedFor` (the edit's range when
// none): a text-only match elsewhere is another occurrence of the text.
bool selectionMatches(const RangeEdit& edit, const FocusedTextInfo& info, std::int64_t tolerance,
                      std::optional<OffsetRange> askedFor = std::nullopt);
// Exactly the edit's ends, showing the expected text.
bool exactSelectionMatches(const RangeEdit& edit, const FocusedTextInfo& info);
// How many characters late a browser selection started, when what it shows
// is the expected text from that many characters on; 0 otherwise.
std::int64_t detectSelectionShift(const RangeEdit& edit, const FocusedTextInfo& info);
// Dates, times, doses and numbers of 1 to 12 characters.
bool isShortStructured(const RangeEdit& edit);
// The diagnostic tags of a select-by-text reply.
std::vector<std::string> strategyTags(const SelectionByTextResult& result);

// The selection steps of one apply. Built by the applier for its run; the
// referenced services and tags must outlive every task it starts.
class RangeSelection {
 public:
  struct Dependencies {
    const TextAutomation& automation;
    LoggingService& logging;
    // The short wait before a short structured selection is read again.
    Scheduler& scheduler;
  };
  struct Scope {
    // Begins every log line, followed by ": ".
    std::string label;
    FocusedTextInfo baseline;
    SelectionAnchor anchor;
    RangeApplyTags* tags = nullptr;
  };

  static constexpr std::int64_t kRereadContextChars = 88;
  static constexpr std::chrono::milliseconds kStabilityWait{20};

  RangeSelection(Dependencies deps, Scope scope);

  const std::string& label() const { return scope_.label; }
  const FocusedTextInfo& baseline() const { return scope_.baseline; }
  RangeApplyTags& tags() const { return *scope_.tags; }
  const TextAutomation& automation() const { return deps_.automation; }

  // A target-window snapshot of [start, end] with the given context; none
  // when the read fails or gives nothing.
  QCoro::Task<std::optional<FocusedTextInfo>> rereadRange(std::int64_t start, std::int64_t end,
                                                          std::int64_t contextChars = kRereadContextChars) const;

  // The whole ladder for one edit; true when a verified selection covers
  // the edit's expected text.
  QCoro::Task<bool> selectRange(RangeEdit edit);

  QCoro::Task<TextSelectionOutcome> selectByText(RangeEdit edit);
  QCoro::Task<std::optional<FocusedTextInfo>> verifySelection(RangeEdit edit, std::optional<SelectionAnchor> anchor);
  QCoro::Task<std::optional<FocusedTextInfo>> revalidationWindow(RangeEdit edit, std::int64_t tolerance,
                                                                 std::optional<SelectionAnchor> anchor);
  QCoro::Task<std::optional<FocusedTextInfo>> browserRecovery(RangeEdit edit, FocusedTextInfo info,
                                                              std::int64_t tolerance);
  QCoro::Task<std::optional<FocusedTextInfo>> shortStructuredStability(RangeEdit edit, FocusedTextInfo info,
                                                                       std::int64_t tolerance,
                                                                       std::optional<OffsetRange> askedFor);
  QCoro::Task<std::optional<FocusedTextInfo>> riskySelectionSpotCheck(RangeEdit edit);

  // Log lines of the apply: "<label>: <line>" with the applier's tag.
  void debug(std::string_view line) const;
  void info(std::string_view line) const;
  void warning(std::string_view line) const;
  void error(std::string_view line) const;

 private:
  Dependencies deps_;
  Scope scope_;
};

}  // namespace app
