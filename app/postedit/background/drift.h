#pragma once
// Before a snapshot is sent: do the edit windows a candidate was built
// from still hold their text in the live read? A window whose text moved
// a little is re-anchored; anything else is drift and stops the dispatch.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/store/records/focused_text_records.h"
#include "app/store/records/injection_records.h"

namespace app {

class PostEditCounters;
class RecentCorrectedRegions;
struct PostEditLog;

// Whitespace, line-break style, control and invisible characters dropped.
Text normalizeForDriftCompare(TextView text);
bool windowMatchesLive(const FocusedTextInfo& read, const RecentEditWindow& window, std::int64_t a, std::int64_t b);
// The window moved by less than 25 to the one place within ±24 that holds
// its text for [a, b).
std::optional<RecentEditWindow> reanchorWindow(const FocusedTextInfo& read, const RecentEditWindow& window,
                                               std::int64_t a, std::int64_t b);

// The drift reason, or the windows that passed (moved ones re-anchored).
using DriftCheck = std::variant<std::string, std::vector<RecentEditWindow>>;

struct DriftCheckDeps {
  RecentCorrectedRegions& corrected;
  PostEditCounters& counters;
  const PostEditLog& log;
  std::chrono::steady_clock::time_point now;
};

DriftCheck verifyWindowsForDrift(const DriftCheckDeps& deps, const FocusedTextInfo& read,
                                 const std::vector<RecentEditWindow>& windows, std::int64_t start, std::int64_t end);

}  // namespace app
