#pragma once
// The history search's in-memory index: the loaded sessions' transcripts,
// folded to lower case once when they are added (large chunks on the
// thread pool, copies in and out), and the cursor that scans the index in
// a fixed order, 30 hits at a time. The fold keeps one code point for one,
// so that a match found in the folded text sits at the same positions in
// the transcript and the snippet is cut there.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "app/store/records/history_records.h"

namespace app {

class Scheduler;

struct HistorySearchEntry {
  DareduzivSession session;
  Text lower;
};

// One transcript as the fold takes it.
struct HistorySearchDocument {
  Text id;
  Text transcript;
  std::int64_t timestampMs = 0;
  std::int64_t durationMs = 0;
  std::int64_t wordCount = 0;
};

struct FoldedDocument {
  Text id;
  Text lower;
};

// The fold of a list of documents, in order.
std::vector<FoldedDocument> foldDocuments(std::vector<HistorySearchDocument> documents);

class HistorySearchIndex {
 public:
  static constexpr std::size_t kChunkSize = 125;
  // From this many documents a chunk is folded on the thread pool.
  static constexpr std::size_t kWorkerThreshold = 24;

  explicit HistorySearchIndex(Scheduler& scheduler) : scheduler_(scheduler) {}

  // Adds the sessions whose ids are new, chunk by chunk with a turn of the
  // loop between chunks. An error of the fold ends the call with it; the
  // chunks before stay.
  QCoro::Task<> addSessions(std::vector<DareduzivSession> sessions);

  const std::vector<HistorySearchEntry>& entries() const { return entries_; }
  bool holds(const Text& id) const { return positionById_.contains(id); }
  std::size_t size() const { return entries_.size(); }

  // Told of each chunk: its size and whether the pool folded it.
  void setChunkObserver(std::function<void(std::size_t, bool)> observer) { observer_ = std::move(observer); }
  // A fold that replaces the real one (a test's failing fold).
  void setFold(std::function<std::vector<FoldedDocument>(std::vector<HistorySearchDocument>)> fold) {
    fold_ = std::move(fold);
  }

 private:
  Scheduler& scheduler_;
  std::vector<HistorySearchEntry> entries_;
  std::map<Text, std::size_t> positionById_;
  std::function<void(std::size_t, bool)> observer_;
  std::function<std::vector<FoldedDocument>(std::vector<HistorySearchDocument>)> fold_ = foldDocuments;
};

struct HistorySearchPage {
  List<HistorySearchHit> hits;
  bool hasMore = false;
};

// The excerpt of a match: up to 42 code points either side, "…" where the
// transcript goes on.
Text searchSnippet(TextView transcript, std::size_t matchStart, std::size_t queryLength);

class HistorySearchCursor {
 public:
  static constexpr std::size_t kPageHits = 30;

  // With both ends the sessions of those days (both included) come first;
  // within each part the newest first.
  HistorySearchCursor(const HistorySearchIndex& index, TextView query, std::optional<TimePoint> start = std::nullopt,
                      std::optional<TimePoint> end = std::nullopt);

  HistorySearchPage nextPage();
  bool hasMore() const { return position_ < order_.size(); }
  // Appends the entries from `from` to the index's end to the scan order.
  void appendPositions(std::size_t from);
  const Text& query() const { return query_; }

 private:
  const HistorySearchIndex& index_;
  Text query_;
  Text loweredQuery_;
  std::vector<std::size_t> order_;
  std::size_t position_ = 0;
};

}  // namespace app
