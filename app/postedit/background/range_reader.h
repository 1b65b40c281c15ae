#pragma once
// The service's reads of the focused field: every read bounded to 450 ms
// and dropped when a newer one started meanwhile, and the target-range
// read with its anchored window, the two wider retries and the 500 ms
// cache of the last good read.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "app/injection/automation/text_read_records.h"
#include "app/postedit/background/bounded_read.h"

namespace app {

class PostEditScheduler;
class Scheduler;
class TextAutomation;

class TargetRangeReader {
 public:
  // One native read of a target window; none when it failed.
  using NativeRead = std::function<QCoro::Task<std::optional<FocusedTextInfo>>(FocusedTextReadRequest)>;

  TargetRangeReader(PostEditScheduler& service, Scheduler& scheduler, NativeRead native)
      : service_(service), scheduler_(scheduler), native_(std::move(native)) {}
  // The native read through a text automation.
  static NativeRead through(const TextAutomation& automation);

  QCoro::Task<std::optional<FocusedTextInfo>> boundedRead(
      std::string reason, std::function<QCoro::Task<std::optional<FocusedTextInfo>>()> operation);
  // `windows`: the windows that wrote the range (the ledger's when empty).
  QCoro::Task<std::optional<FocusedTextInfo>> readTargetRange(std::int64_t start, std::int64_t end,
                                                              std::vector<RecentEditWindow> windows,
                                                              bool bypassCache = false);
  RangeReadCache& cache() { return cache_; }

 private:
  PostEditScheduler& service_;
  Scheduler& scheduler_;
  NativeRead native_;
  ReadGeneration generation_;
  RangeReadCache cache_;
};

}  // namespace app
