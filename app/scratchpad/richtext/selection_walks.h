#pragma once
// Selecting an exact range of a known field text in an editor that offers
// no selection call: keystrokes only (Ctrl+Home/End to a document edge,
// arrows, Ctrl+arrow word jumps, Up/Down line steps, Shift to extend), each
// selection proven by copying it. A range is walked by counted arrow
// presses from the nearer edge and corrected by where the copy landed; deep
// inside a long text a line or word probe first measures how far a number
// of jumps goes. No selection counts as made unless a copy shows it.
//
// Offsets are code points of the LF-only source text; key counts are
// graphemes (a line break is one). The walks run inside one rich transfer
// and stop at the first step where it is no longer active.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "app/scratchpad/richtext/text_edits.h"
#include "app/store/records/text.h"

namespace app {

// The keys, as the text automation's virtual keys.
namespace walk_key {
inline constexpr int kEnd = 35;
inline constexpr int kHome = 36;
inline constexpr int kLeft = 37;
inline constexpr int kUp = 38;
inline constexpr int kRight = 39;
inline constexpr int kDown = 40;
inline constexpr int kA = 65;
}  // namespace walk_key

struct SelectionWalkOps {
  // One press, or `count` presses in one batch; false when refused.
  std::function<QCoro::Task<bool>(int key, bool ctrl, bool shift, int count)> sendKey;
  std::function<QCoro::Task<>(std::chrono::milliseconds)> delay;
  // What a copy of the selection gives (LF line endings), or none.
  std::function<QCoro::Task<std::optional<Text>>(std::optional<Text> expected, bool smallText, bool rejectUnchanged)>
      copySelection;
  std::function<bool()> isActive;
  std::function<void(const std::string&)> log;
};

// Where a copied selection sits in the source (-1: nowhere for sure) and
// what it held.
struct SelectionCheck {
  std::int64_t start = -1;
  Text text;
  bool operator==(const SelectionCheck&) const = default;
};

struct LineProbePlan {
  bool wordMode = false;
  std::int64_t start = 0;
  std::int64_t end = 0;
  bool fromEnd = false;
  std::int64_t jumps = 0;
  std::int64_t remaining = 0;
  Text sourceText;
};

class SelectionWalks {
 public:
  static constexpr int kBatch = 16;
  static constexpr std::chrono::milliseconds kPerPress{12};
  static constexpr std::chrono::milliseconds kSettle{100};
  static constexpr int kWalks = 3;
  // Both sides of a range longer than this (in graphemes) are probed ...
  static constexpr std::int64_t kProbeThreshold = 63;
  // ... by lines when both are longer than this, else by words.
  static constexpr std::int64_t kLineProbeThreshold = 191;

  SelectionWalks(Text sourceText, SelectionWalkOps ops);

  const Text& sourceText() const { return source_; }
  void setSourceText(Text text) { source_ = std::move(text); }

  QCoro::Task<bool> selectRange(TextEdit edit);
  QCoro::Task<std::optional<SelectionCheck>> selectByKeys(TextEdit edit, std::int64_t offsetAdjustment,
                                                          std::int64_t lengthAdjustment);
  QCoro::Task<std::optional<SelectionCheck>> verifySelection(TextEdit edit, bool fromEnd);
  QCoro::Task<bool> pressRepeated(int key, std::int64_t count, bool ctrl, bool shift);
  QCoro::Task<bool> probeLines(TextEdit edit);
  QCoro::Task<bool> selectMeasured(TextEdit edit, LineProbePlan plan, std::int64_t keysSoFar = 0);
  // The body from grapheme `count` to the end.
  QCoro::Task<bool> selectBody(std::int64_t count);
  // The grapheme offset where the selection of the body from `offset` on
  // starts, once a copy shows it; none otherwise.
  QCoro::Task<std::optional<std::int64_t>> selectFromOffset(std::int64_t offset);

  std::int64_t offsetCorrection() const { return offsetCorrection_; }
  bool probeSpent() const { return probeSpent_; }
  bool probeMismatch() const { return probeMismatch_; }
  void clearProbeMismatch() { probeMismatch_ = false; }
  void clearProbeSpent() { probeSpent_ = false; }
  const std::optional<LineProbePlan>& lineProbePlan() const { return plan_; }

 private:
  bool active() const { return ops_.isActive(); }
  TextView wantedOf(const TextEdit& edit) const;
  std::int64_t uniqueIndex(TextView text) const { return uniqueOccurrence(source_, text); }

  Text source_;
  SelectionWalkOps ops_;
  std::int64_t offsetCorrection_ = 0;
  bool probeSpent_ = false;
  bool probeMismatch_ = false;
  std::optional<LineProbePlan> plan_;
};

}  // namespace app
