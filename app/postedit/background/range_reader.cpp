#include "app/postedit/background/range_reader.h"

#include <exception>
#include <memory>

#include "app/core/time/bounded_wait.h"
#include "app/injection/automation/text_automation.h"
#include "app/injection/automation/text_read_records.h"
#include "app/postedit/background/scheduling.h"
#include "app/store/records/focused_text_records.h"

namespace app {

TargetRangeReader::NativeRead TargetRangeReader::through(const TextAutomation& automation) {
  return [&automation](FocusedTextReadRequest request) -> QCoro::Task<std::optional<FocusedTextInfo>> {
    auto reading = automation.readFocusedSnapshot(std::move(request)).run();
    Outcome<std::optional<FocusedTextRead>> read = co_await reading;
    if (!read.ok() || !read.value() || !(*read.value())->info) co_return std::nullopt;
    co_return *(*read.value())->info;
  };
}

QCoro::Task<std::optional<FocusedTextInfo>> TargetRangeReader::boundedRead(
    std::string reason, std::function<QCoro::Task<std::optional<FocusedTextInfo>>()> operation) {
  const std::int64_t generation = generation_.begin();
  auto result = std::make_shared<std::optional<FocusedTextInfo>>();
  auto waiting = awaitWithin(
      [operation = std::move(operation), result]() -> QCoro::Task<> {
        auto reading = operation();
        *result = co_await reading;
      },
      scheduler_, BoundedReads::kTimeout);
  const BoundedResult bounded = co_await waiting;
  if (bounded.timedOut) {
    service_.counters().increment("focused_read_timeout");
    service_.log().debug("Bounded read timed out (reason=" + reason +
                         ", timeoutMs=" + std::to_string(BoundedReads::kTimeout.count()) + ")");
    co_return std::nullopt;
  }
  if (!generation_.current(generation)) {
    service_.counters().increment("focused_read_cancelled_stale");
    service_.log().debug("Dropping stale bounded read result (reason=" + reason + ", generation=" +
                         std::to_string(generation) + ", latest=" + std::to_string(generation_.latest()) + ")");
    co_return std::nullopt;
  }
  if (!bounded.ok()) co_return std::nullopt;
  co_return *result;
}

QCoro::Task<std::optional<FocusedTextInfo>> TargetRangeReader::readCaretWindow(std::string reason, std::int64_t before,
                                                                               std::int64_t after, bool preferLocal) {
  const FocusedTextReadRequest request({.kind = FocusedTextReadKind::caretWindow,
                                        .windowBeforeChars = before,
                                        .windowAfterChars = after,
                                        .preferLocalWindow = preferLocal});
  auto reading = boundedRead(std::move(reason), [this, request] { return native_(request); });
  co_return co_await reading;
}

QCoro::Task<std::optional<std::int64_t>> TargetRangeReader::readLiveCaret() {
  auto reading = readCaretWindow("bpe_apply_live_caret", 48, 48, true);
  const std::optional<FocusedTextInfo> read = co_await reading;
  if (!read || !(*read)->isTextField) co_return std::nullopt;
  co_return (*read)->selectionStart == (*read)->selectionEnd ? (*read)->caret : (*read)->selectionStart;
}

QCoro::Task<std::optional<FocusedTextInfo>> TargetRangeReader::readTargetRange(std::int64_t start, std::int64_t end,
                                                                               std::vector<RecentEditWindow> windows,
                                                                               bool bypassCache,
                                                                               std::set<Text> windowIds) {
  co_await readLock_.enter();
  std::optional<FocusedTextInfo> read;
  std::exception_ptr error;
  try {
    auto reading = readTargetRangeLocked(start, end, std::move(windows), bypassCache, std::move(windowIds));
    read = co_await reading;
  } catch (...) {
    error = std::current_exception();
  }
  readLock_.leave();
  if (error) std::rethrow_exception(error);
  co_return read;
}

QCoro::Task<std::optional<FocusedTextInfo>> TargetRangeReader::readTargetRangeLocked(
    std::int64_t start, std::int64_t end, std::vector<RecentEditWindow> windows, bool bypassCache,
    std::set<Text> windowIds) {
  PostEditCounters& counters = service_.counters();
  const PostEditLog& log = service_.log();
  const PostEditInstant t0 = service_.now();
  const std::string range = std::to_string(start) + "-" + std::to_string(end);
  if (!bypassCache) {
    if (std::optional<FocusedTextInfo> cached = cache_.lookup(t0, start, end, service_.workVersion())) {
      counters.increment("bpe_read_rate_limited");
      const std::int64_t caret =
          (*cached)->selectionStart != (*cached)->selectionEnd ? (*cached)->selectionStart : (*cached)->caret;
      log.debug("BPE range read: rate-limited cache hit (range=" + range + ", cachedCaret=" + std::to_string(caret) +
                ", focusKey=" + focusKeyForLog((*cached)->focusKey) + ")");
      co_return cached;
    }
  } else {
    log.debug("BPE range read: bypassing rate-limited cache (fresh read, range=" + range + ")");
  }
  if (windows.empty()) windows = BoundedReads::withIds(service_.ledgerWindows(), windowIds);
  const std::optional<BoundedReads::Anchor> anchor = BoundedReads::readAnchor(windows, start, end);
  const auto attempt = [&](std::int64_t maximum, bool anchored) {
    // The request's context is the window before the range and its
    // smallest window the window after it.
    TargetWindowSizing sizing{.contextChars = BoundedReads::kWindowBefore,
                              .minWindowChars = BoundedReads::kWindowAfter,
                              .maxWindowChars = maximum};
    if (anchored && anchor) {
      sizing.anchorText = anchor->text;
      sizing.anchorLedgerStart = anchor->start;
    }
    return native_(targetWindowRequest(start, end, std::move(sizing)));
  };
  const auto good = [&](const std::optional<FocusedTextInfo>& read) {
    return read && BoundedReads::covers(*read, start, end);
  };
  const auto keep = [&](const FocusedTextInfo& read) { cache_.store(t0, start, end, service_.workVersion(), read); };

  auto first = attempt(BoundedReads::kFirstMaximum, true);
  std::optional<FocusedTextInfo> read = co_await first;
  if (good(read)) {
    if ((*read)->windowed) counters.increment("bpe_target_window_hit");
    keep(*read);
    co_return read;
  }
  counters.increment("bpe_target_window_miss");
  if (anchor) {
    auto second = attempt(BoundedReads::kRetryMaximum, true);
    read = co_await second;
    if (good(read)) {
      counters.increment("bpe_target_window_hit");
      counters.increment("bpe_anchor_retry_hit");
      keep(*read);
      co_return read;
    }
  }
  auto third = attempt(BoundedReads::kRetryMaximum, false);
  read = co_await third;
  if (good(read)) {
    counters.increment("bpe_target_window_hit");
    counters.increment("bpe_no_anchor_retry_hit");
    keep(*read);
    co_return read;
  }
  const std::string hint = BoundedReads::missReason(read, start, end);
  const std::string slice =
      read ? std::to_string((*read)->sliceBase()) + "-" +
                 std::to_string((*read)->sliceBase() + static_cast<std::int64_t>((*read)->text.size()))
           : std::string("null-null");
  log.debug("Target window missed requested range after anchor/unanchored retries (slice=" + slice +
            ", range=" + range + ", reasonHint=" + hint + ")");
  counters.increment("bpe_target_window_miss_final");
  counters.increment(hint == BoundedReads::kFieldShorter ? "bpe_target_window_miss_stale_hint"
                                                          : "bpe_target_window_miss_native_hint");
  // The range reaches past the field's end: whatever put it there is gone,
  // and asking again for it would only miss again.
  if (const std::optional<std::int64_t> fieldEnd = BoundedReads::fieldEndBefore(read, start, end);
      fieldEnd && fieldShorter_) {
    if (!(*read)->focusKey.empty()) fieldShorter_((*read)->focusKey, *fieldEnd);
  }
  co_return std::nullopt;
}

}  // namespace app
