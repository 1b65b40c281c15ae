#pragma once
// The editable target a candidate's range becomes: its edges moved to word
// boundaries, its start pulled back to the structure it continues (a
// numbered line, a section label, a sentence), short or mid-construct
// targets widened to a local clause, the edges hardened against split
// words and punctuation-coupled text, no widening across a protected span,
// and the end clamped to sealed text. Pure over one live read, apart from
// counters and debug lines.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/postedit/background/candidates.h"
#include "app/store/records/focused_text_records.h"

namespace app {

class PostEditCounters;
struct PostEditLog;

struct ShapedTarget {
  // Indices into the read text.
  std::int64_t localStart = 0;
  std::int64_t localEnd = 0;
  // Document offsets.
  std::int64_t rangeStart = 0;
  std::int64_t rangeEnd = 0;
  // Sorted.
  std::set<std::string> reasons{};
  bool small = false;
  bool midConstruct = false;
  bool widened = false;
};

struct ShapingDeps {
  PostEditCounters& counters;
  const PostEditLog& log;
  // Ranges of turns not yet sealed (document offsets).
  std::vector<std::pair<std::int64_t, std::int64_t>> openTurns;
};

// None when the target must wait for its turn to seal, or for more sealed
// text.
std::optional<ShapedTarget> shapeTarget(const ShapingDeps& deps, const FocusedTextInfo& read,
                                        const PostEditCandidate& candidate);

// The pieces the request content reuses.
bool isPunctuationSensitive(TextView text, std::int64_t start, std::int64_t end);
bool isSmallTarget(TextView target);
bool isSectionLabel(TextView text);
std::optional<std::int64_t> sentenceStartBefore(TextView text, std::int64_t position);

}  // namespace app
