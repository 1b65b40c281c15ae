#pragma once
// The service's reads of the focused field: every read bounded to 450 ms
// and dropped when a newer one started meanwhile, the caret-window reads,
// and the target-range read with its anchored window, the two wider
// retries and the 500 ms cache of the last good read. Target-range reads
// take the read lock: one at a time, in the order they were asked for.
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "app/core/time/fifo_turn.h"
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

  // Told the field's focus key and where it ends when a target-range read
  // found the field ending before the range: the windows that put text
  // past that end describe text the field no longer holds.
  using FieldShorter = std::function<void(const Text& focusKey, std::int64_t fieldEnd)>;

  TargetRangeReader(PostEditScheduler& service, Scheduler& scheduler, NativeRead native,
                    FieldShorter fieldShorter = {})
      : service_(service), scheduler_(scheduler), native_(std::move(native)), fieldShorter_(std::move(fieldShorter)) {}
  // The native read through a text automation.
  static NativeRead through(const TextAutomation& automation);

  QCoro::Task<std::optional<FocusedTextInfo>> boundedRead(
      std::string reason, std::function<QCoro::Task<std::optional<FocusedTextInfo>>()> operation);
  // `windows`: the windows that wrote the range; when empty, the ledger's,
  // kept to those of `windowIds` when it names any.
  QCoro::Task<std::optional<FocusedTextInfo>> readTargetRange(std::int64_t start, std::int64_t end,
                                                              std::vector<RecentEditWindow> windows,
                                                              bool bypassCache = false,
                                                              std::set<Text> windowIds = {});
  // A bounded caret-window read, `before` and `after` characters around
  // the caret.
  QCoro::Task<std::optional<FocusedTextInfo>> readCaretWindow(std::string reason, std::int64_t before,
                                                              std::int64_t after, bool preferLocal);
  // The live caret of a text field (the selection start when text is
  // selected), through a 48/48 caret window; none otherwise.
  QCoro::Task<std::optional<std::int64_t>> readLiveCaret();
  RangeReadCache& cache() { return cache_; }
  const RangeReadCache& cache() const { return cache_; }

 private:
  QCoro::Task<std::optional<FocusedTextInfo>> readTargetRangeLocked(std::int64_t start, std::int64_t end,
                                                                    std::vector<RecentEditWindow> windows,
                                                                    bool bypassCache, std::set<Text> windowIds);

  PostEditScheduler& service_;
  Scheduler& scheduler_;
  NativeRead native_;
  FieldShorter fieldShorter_;
  ReadGeneration generation_;
  RangeReadCache cache_;
  FifoTurn readLock_;
};

}  // namespace app
