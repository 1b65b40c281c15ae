#pragma once
// The chain of nine guards a reply's edits pass before they are written:
// each drops single edits that would damage the document's structure or
// protected text or undo a recent correction; none rewrites an edit. The
// edits come placed in the live field by the contiguity check; the chain
// trims their line-break edges and flattens their replacements first.
#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "app/dictation/range_edit.h"
#include "app/postedit/background/contiguity.h"
#include "app/store/records/focused_text_records.h"

namespace app {

class PostEditCounters;
struct PostEditLog;

// One edit the service applied, its texts trimmed and lower-cased.
struct RecentAppliedEdit {
  std::int64_t start = 0;
  std::int64_t end = 0;
  Text expected{};
  Text replacement{};
};

// The last 16 applied edits, oldest first.
class FlipFlopMemory {
 public:
  static constexpr std::size_t kEntries = 16;
  void remember(const RangeEdit& applied);
  const std::deque<RecentAppliedEdit>& entries() const { return entries_; }

 private:
  std::deque<RecentAppliedEdit> entries_;
};

struct GuardSpan {
  std::int64_t start = 0;
  std::int64_t end = 0;
  std::string kind{};
};

// What the chain reads of the dispatch.
struct GuardInputs {
  std::string dispatchId{};
  Text targetText{};
  // Target offsets.
  std::vector<GuardSpan> protectedSpans{};
  // Target offsets (offset, length).
  std::vector<std::pair<std::int64_t, std::int64_t>> commandSpans{};
  bool targetSpanWidened = false;
};

struct PostEditGuardTally {
  static constexpr std::array<const char*, 9> kNames = {
      "structural_newline", "heading", "list_marker", "whitespace", "command_protected",
      "placeholder_damage", "decap", "flip_flop", "caps_protected"};
  std::int64_t total = 0;
  std::int64_t kept = 0;
  // In the order of kNames.
  std::array<std::int64_t, 9> drops{};

  std::string summary(const std::string& dispatchId, const std::string& applierDrop = "none") const;
};

// Line breaks at the edges of the expected text stay in the field; the
// replacement holds none.
RangeEdit rangeEditFor(const LiveEdit& edit);
Text flattenReplacement(TextView replacement);
// Balanced "{{" and "}}" counts.
bool hasUnbalancedPlaceholderBraces(TextView text);
bool isSentenceStartDecapitalization(const RangeEdit& edit, const FocusedTextInfo& live);
bool isConjunctionDecapitalization(const RangeEdit& edit);

class PostEditGuardChain {
 public:
  struct Result {
    std::vector<RangeEdit> survivors;
    PostEditGuardTally tally;
  };
  PostEditGuardChain(PostEditCounters& counters, const PostEditLog& log, const FlipFlopMemory& memory)
      : counters_(counters), log_(log), memory_(memory) {}

  // `base` is where the target stands now (document offset).
  Result run(const std::vector<RangeEdit>& edits, const GuardInputs& inputs, const FocusedTextInfo& live,
             std::int64_t base) const;

 private:
  PostEditCounters& counters_;
  const PostEditLog& log_;
  const FlipFlopMemory& memory_;
};

}  // namespace app
