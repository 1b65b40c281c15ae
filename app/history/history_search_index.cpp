/*
 * Keeps each added session beside its folded transcript and finds matches by a plain substring
 * search over the folded text. Entries are appended and not moved or removed, so a position stays
 * valid for the index's life; the id map and the cursors rely on this. A cursor fixes its scan
 * order when it is made and learns of later entries through appendPositions(). It refers to the
 * index and must not outlive it.
 */
#include "app/history/history_search_index.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <utility>

#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include "app/core/time/scheduler.h"
#include "app/engine_link/one_shot.h"
#include "app/history/history_formats.h"
#include "base/unicode.h"

namespace app {
namespace {

HistorySearchDocument documentOf(const DareduzivSession& session) {
  const std::int64_t micros = session->timestamp.microsecondsSinceEpoch();
  // Rounds down for times before the epoch too: -1500 microseconds give -(2499 / 1000) = -2, where
  // plain division would give -1.
  const std::int64_t ms = micros >= 0 ? micros / 1000 : -((-micros + 999) / 1000);
  return HistorySearchDocument{.id = session->sessionId,
                               .transcript = session->transcript,
                               .timestampMs = ms,
                               .durationMs = session->durationMs,
                               .wordCount = session->wordCount};
}

std::int64_t startOf(const HistorySearchEntry& entry) { return entry.session->timestamp.microsecondsSinceEpoch(); }

void newestFirst(std::vector<std::size_t>& positions, const std::vector<HistorySearchEntry>& entries) {
  // The stable sort keeps sessions of the same start in index order.
  std::stable_sort(positions.begin(), positions.end(),
                   [&](std::size_t a, std::size_t b) { return startOf(entries[a]) > startOf(entries[b]); });
}

}  // namespace

std::vector<FoldedDocument> foldDocuments(std::vector<HistorySearchDocument> documents) {
  std::vector<FoldedDocument> out;
  out.reserve(documents.size());
  for (HistorySearchDocument& document : documents) {
    out.push_back(FoldedDocument{.id = std::move(document.id), .lower = foldCase(document.transcript)});
  }
  return out;
}

QCoro::Task<> HistorySearchIndex::addSessions(std::vector<DareduzivSession> sessions) {
  // Only ids held before this call are skipped (two new sessions of one id
  // are both added). The sessions are taken a chunk at a time, so that no
  // turn of the loop handles more than one chunk of them.
  const std::size_t heldBefore = entries_.size();
  const auto held = [this, heldBefore](const DareduzivSession& session) {
    const auto found = positionById_.find(session->sessionId);
    // An id this call added itself sits at heldBefore or later and so does not count as held.
    return found != positionById_.end() && found->second < heldBefore;
  };
  std::size_t next = 0;
  while (true) {
    std::vector<DareduzivSession> chunk;
    chunk.reserve(kChunkSize);
    // Sessions skipped as held take no place in the chunk. 260 new sessions make chunks of 125,
    // 125 and 10; the first two are folded on the pool, the last one in place.
    while (next < sessions.size() && chunk.size() < kChunkSize) {
      if (!held(sessions[next])) chunk.push_back(std::move(sessions[next]));
      ++next;
    }
    if (chunk.empty()) co_return;
    std::vector<HistorySearchDocument> documents;
    documents.reserve(chunk.size());
    for (const DareduzivSession& session : chunk) documents.push_back(documentOf(session));
    const bool onWorker = documents.size() >= kWorkerThreshold;
    // Told before the fold, so a chunk whose fold then fails is reported as well.
    if (observer_) observer_(documents.size(), onWorker);
    std::vector<FoldedDocument> folded;
    if (onWorker) {
      // The worker owns its copies; nothing of the index crosses over. Its
      // error comes back as it was thrown (the pool would wrap it).
      struct Folded {
        std::vector<FoldedDocument> documents;
        std::exception_ptr error;
      };
      QFuture<Folded> running = QtConcurrent::run(
          [fold = fold_](std::vector<HistorySearchDocument> copies) {
            Folded out;
            try {
              out.documents = fold(std::move(copies));
            } catch (...) {
              out.error = std::current_exception();
            }
            return out;
          },
          std::move(documents));
      Folded result = co_await running;
      if (result.error) std::rethrow_exception(result.error);
      folded = std::move(result.documents);
    } else {
      folded = fold_(std::move(documents));
    }
    // Results are paired with sessions by index, so a fold set through setFold() must return one
    // document per input, in the same order. The id is read before its session is moved away.
    for (std::size_t i = 0; i < chunk.size(); ++i) {
      positionById_[chunk[i]->sessionId] = entries_.size();
      entries_.push_back(HistorySearchEntry{.session = std::move(chunk[i]), .lower = std::move(folded[i].lower)});
    }
    if (next >= sessions.size()) co_return;
    // A zero-delay timer completes the wait, which gives the loop a turn before the next chunk.
    const OneShot<bool> turned;
    scheduler_.after(std::chrono::milliseconds(0), [turned] { turned.set(true); });
    auto waiting = turned.wait();
    co_await waiting;
  }
}

Text searchSnippet(TextView transcript, std::size_t matchStart, std::size_t queryLength) {
  const std::size_t length = transcript.size();
  // With 200 code points, a match at 100 and a query of 5, the excerpt runs from 58 to 147 with an
  // ellipsis at both ends; a match at 10 starts at 0 and has none in front.
  const std::size_t from = std::min(length, matchStart > 42 ? matchStart - 42 : 0);
  const std::size_t to = std::min(length, matchStart + queryLength + 42);
  Text out;
  if (from >= 1) out += U'\u2026';
  if (to > from) out += transcript.substr(from, to - from);
  if (to < length) out += U'\u2026';
  return out;
}

HistorySearchCursor::HistorySearchCursor(const HistorySearchIndex& index, TextView query,
                                         std::optional<TimePoint> start, std::optional<TimePoint> end)
    : index_(index), query_(base::unicode::strip(query)), loweredQuery_(foldCase(query_)) {
  const std::vector<HistorySearchEntry>& entries = index.entries();
  if (entries.empty()) return;
  // A range with one end missing is ignored altogether.
  if (!start || !end) {
    for (std::size_t i = 0; i < entries.size(); ++i) order_.push_back(i);
    newestFirst(order_, entries);
    return;
  }
  // Whole local days are compared, so a session late on the last day is still in range. Sessions
  // outside the range are not dropped, they are scanned afterwards.
  const QDate first = localDay(*start);
  const QDate last = localDay(*end);
  std::vector<std::size_t> inRange;
  std::vector<std::size_t> others;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const QDate day = localDay(entries[i].session->timestamp);
    (first <= day && day <= last ? inRange : others).push_back(i);
  }
  newestFirst(inRange, entries);
  newestFirst(others, entries);
  order_ = std::move(inRange);
  order_.insert(order_.end(), others.begin(), others.end());
}

HistorySearchPage HistorySearchCursor::nextPage() {
  // An empty query would match at position 0 of every transcript.
  if (loweredQuery_.empty()) return HistorySearchPage{};
  std::vector<HistorySearchHit> hits;
  const std::vector<HistorySearchEntry>& entries = index_.entries();
  // The scan stops at 30 hits or at the end, and position_ lets the next call go on from there. A
  // session gives one hit, its first match. hasMore therefore means that entries are left to scan,
  // not that another hit will come.
  while (position_ < order_.size() && hits.size() < kPageHits) {
    const HistorySearchEntry& entry = entries[order_[position_++]];
    const std::size_t found = entry.lower.find(loweredQuery_);
    if (found == Text::npos) continue;
    hits.emplace_back(HistorySearchHitFields{
        .session = entry.session,
        .query = query_,
        .snippet = searchSnippet(entry.session->transcript, found, loweredQuery_.size()),
        .matchIndex = static_cast<std::int64_t>(found)});
  }
  return HistorySearchPage{.hits = List<HistorySearchHit>(std::move(hits)), .hasMore = hasMore()};
}

void HistorySearchCursor::appendPositions(std::size_t from) {
  // The new positions follow in index order, neither sorted by time nor split by the date range,
  // so hits already shown keep their places. `from` must be the index's size before the addition,
  // or entries would be scanned twice or missed.
  for (std::size_t i = from; i < index_.size(); ++i) order_.push_back(i);
}

}  // namespace app
