/*
 * Loads history pages and saves dictations through the remote, with a local copy that is posted
 * again until the server takes it. A save writes its row as pending, posts it, then clears the
 * mark; a failed post leaves the row to resendUnsent, which page loads, a timer and postUnsent
 * start. Posts suspend, so the account is read before and compared after a successful one, while
 * posting_, refused_ and takenAfterSignOut_ carry what one run must tell another. Store failures
 * are caught where they occur and do not reach the callers.
 */
#include "app/history/history_repo.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/core/http/http_error.h"
#include "app/core/time/bounded_wait.h"
#include "base/failure.h"

namespace app {
namespace {

constexpr std::string_view kTag = "HistoryRepo";
// uploadPending is a bool in the row but is queried as an integer, so true is matched as 1.
constexpr std::int64_t kUnsent = 1;

DareduzivSession sessionOfEntity(const DareduzivSessionEntity& row) {
  return DareduzivSession({.sessionId = row.sessionId,
                           .transcript = row.transcript,
                           .timestamp = row.timestamp,
                           .durationMs = row.durationMs,
                           .wordCount = row.wordCount,
                           .stats = statsFromText(row.statsJson),
                           .sentiment = std::nullopt});
}

// A refusal that posting the same record again will not change: a 4xx
// other than the sign-in's (401), a timeout's (408) or the rate limit's
// (429).
bool refusedForGood(std::optional<int> status) {
  // Without a status the answer is false and the resend stops. So 422 gives true and the copy
  // backs off, while 429 and 503 give false.
  return status && *status >= 400 && *status < 500 && *status != 401 && *status != 408 && *status != 429;
}

}  // namespace

QCoro::Task<Outcome<DareduzivPage>> BackendHistoryRepo::listDareduzivs(std::int64_t limit, std::int64_t offset) {
  HistoryRemote* remote = &remote_;
  DeferredTask<DareduzivPageDto> call = runner_.run<DareduzivPageDto>(
      [remote, limit, offset]() { return remote->listDareduzivs(limit, offset); }, std::string("listDareduzivs"));
  Outcome<DareduzivPageDto> read = co_await call.run();
  if (!read.ok()) co_return read.failurePtr();
  const DareduzivPageDto& page = read.value();
  std::vector<DareduzivSession> sessions;
  sessions.reserve(page.dictations.size());
  std::size_t withStats = 0;
  // One record that sessionFromDto throws on refuses the whole page, so the caller gets a failure
  // instead of a silently shorter page.
  try {
    for (const DareduzivDto& dto : page.dictations) {
      if (dto.stats) ++withStats;
      sessions.push_back(sessionFromDto(dto));
    }
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    logging_.warning("History page refused: " + base::failure_message(error), kTag, {.code = {}, .context = {}, .data = {}, .error = error, .stackTrace = {}});
    co_return makeFailure<UnknownFailure>(base::failure_message(error));
  }
  sessions = mergeLocalStats(std::move(sessions));
  const auto merged = std::count_if(sessions.begin(), sessions.end(), [](const DareduzivSession& s) { return s->stats.has_value(); });
  logging_.info("Loaded " + std::to_string(sessions.size()) + " sessions (offset=" + std::to_string(offset) +
                    ", total=" + std::to_string(page.total) + ", " + std::to_string(withStats) + " DTOs have stats, " +
                    std::to_string(merged) + " domain objects have stats)",
                kTag);
  const std::int64_t total = page.total;
  // A page that loaded shows the server can be reached, so kept copies are tried now. The task is
  // not awaited: the page does not wait for the posts to end.
  if (!resending_) tasks_.spawn([this]() -> QCoro::Task<> { co_await resendUnsent(); });
  co_return DareduzivPage({.sessions = std::move(sessions), .total = total});
}

// Builds a second list from copies, so that the catch can still hand back the sessions as they
// came in. Order and number stay the same in both cases.
std::vector<DareduzivSession> BackendHistoryRepo::mergeLocalStats(std::vector<DareduzivSession> sessions) {
  try {
    std::vector<DareduzivSession> out;
    out.reserve(sessions.size());
    int count = 0;
    for (const DareduzivSession& session : sessions) {
      // The backend's statistics win; only the others are looked up.
      if (session->stats) {
        out.push_back(session);
        continue;
      }
      std::optional<SessionStats> local;
      Query<DareduzivSessionEntity> query = box_.query(box_.equals("sessionId", toUtf8(session->sessionId)));
      for (const DareduzivSessionEntity& row : query.find()) {
        if (row.statsJson.empty()) continue;
        local = statsFromText(row.statsJson);
      }
      if (local) {
        DareduzivSessionFields fields = session.fields();
        fields.stats = std::move(local);
        out.emplace_back(std::move(fields));
        ++count;
      } else {
        out.push_back(session);
      }
    }
    if (count > 0) logging_.info("Merged local stats onto " + std::to_string(count) + " sessions", kTag);
    return out;
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    logging_.warning("Failed to merge local stats: " + base::failure_message(error), kTag,
                     {.code = {}, .context = {}, .data = {}, .error = error, .stackTrace = {}});
    return sessions;
  }
}

// The whole row is rebuilt at each call, so clearing the pending mark also rewrites transcript and
// statistics from `session`. A thrown store error ends as a logged false and never reaches the
// coroutine that saves.
bool BackendHistoryRepo::persistLocally(const DareduzivSession& session, bool pending) {
  try {
    DareduzivSessionEntity row{.id = 0,
                               .sessionId = session->sessionId,
                               .tarvikAccountId = 0,
                               .transcript = session->transcript,
                               .timestamp = session->timestamp,
                               .durationMs = session->durationMs,
                               .wordCount = session->wordCount,
                               .statsJson = statsText(session->stats),
                               .uploadPending = pending};
    // The session id is unique: a later save of it writes over its row.
    Query<DareduzivSessionEntity> query = box_.query(box_.equals("sessionId", toUtf8(session->sessionId)));
    if (const std::optional<DareduzivSessionEntity> stored = query.findFirst()) row.id = stored->id;
    box_.put(row);
    logging_.debug("Persisted session " + toUtf8(session->sessionId) + " locally (stats=" +
                       (session->stats ? "present" : "absent") + ")",
                   kTag);
    return true;
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    logging_.warning("Failed to persist session locally: " + base::failure_message(error), kTag,
                     {.code = std::string("history_save_failed"),
                      .context = {{"source", "local"}, {"entity", "session"}},
                      .data = {},
                      .error = error,
                      .stackTrace = {}});
    return false;
  }
}

// Reports the HTTP status beside the outcome, because resendUnsent chooses by it between backing
// off and stopping. Marking the row and posting_ is left to the callers.
QCoro::Task<BackendHistoryRepo::Posted> BackendHistoryRepo::post(const DareduzivSession& session) {
  HistoryRemote* remote = &remote_;
  base::Json body = saveRequestBody(session);
  // Shared, because the status is written inside the runner's task and read here after it ends. It
  // stays empty when the failure was not an HttpError.
  auto status = std::make_shared<std::optional<int>>();
  DeferredTask<Unit> call = runner_.run<Unit>(
      [remote, body = std::move(body), status]() -> QCoro::Task<Unit> {
        try {
          QCoro::Task<DareduzivDto> saving = remote->saveDareduziv(body);
          co_await std::move(saving);
        } catch (const HttpError& refused) {
          *status = refused.info().status;
          throw;
        }
        co_return Unit{};
      },
      std::string("saveDareduziv"));
  Outcome<Unit> saved = co_await call.run();
  co_return Posted{.outcome = std::move(saved), .status = *status};
}

// Turns the box's exception into an empty value, so that the account can be compared before and
// after a suspension. Two empty values compare equal.
std::optional<std::int64_t> BackendHistoryRepo::signedInAccount() {
  try {
    return box_.requireAccountId();
  } catch (...) {
    return std::nullopt;
  }
}

bool BackendHistoryRepo::backingOff(const Text& sessionId) const {
  const auto found = refused_.find(sessionId);
  return found != refused_.end() && clock_.now().microsecondsSinceEpoch() < found->second.notBeforeMicros;
}

// The first refusal creates an entry with delay 0, which becomes 5 minutes; later ones double it
// to 10, 20 and so on. The ninth gives 1280 minutes, and the tenth, 2560, is cut to 24 hours
// (1440). The table lives in memory, so a restart begins again without delays.
void BackendHistoryRepo::noteRefusal(const Text& sessionId) {
  BackOff& backOff = refused_[sessionId];
  const std::chrono::microseconds longest = kLongestRefusalBackOff;
  backOff.delay = backOff.delay.count() == 0 ? std::chrono::microseconds(kFirstRefusalBackOff)
                                             : std::min(backOff.delay * 2, longest);
  backOff.notBeforeMicros = clock_.now().microsecondsSinceEpoch() + backOff.delay.count();
}

// Takes the session by value, since the coroutine uses it after suspending. The result tells of
// the post alone: a failure is returned even when the copy was kept, and keptUnsent tells the two
// cases apart.
QCoro::Task<Outcome<Unit>> BackendHistoryRepo::saveDareduziv(DareduzivSession session) {
  const std::optional<std::int64_t> account = signedInAccount();
  // Kept first, so that a failed post loses nothing.
  const bool kept = persistLocally(session, true);
  const Text sessionId = session->sessionId;
  // A resend meanwhile leaves this copy to this post.
  const auto mark = posting_.insert(sessionId);
  const Posted saved = co_await post(session);
  // Erased by iterator, not by id: a second save of the same session still under way keeps its own
  // entry.
  posting_.erase(mark);
  const std::string id = toUtf8(sessionId);
  if (!saved.outcome.ok()) {
    if (kept) {
      logging_.info("Kept dictation " + id + " locally until the server takes it", kTag);
      scheduleRetry();
    }
    co_return saved.outcome;
  }
  logging_.info("Saved dictation " + id + " to server", kTag);
  // After a sign-out meanwhile the copy stays kept under its account (it
  // is never written for whoever signed in since); that account's next
  // resend marks it taken instead of posting it again.
  if (kept && signedInAccount() == account) {
    persistLocally(session, false);
  } else if (kept) {
    takenAfterSignOut_.insert(sessionId);
  }
  co_return Unit{};
}

bool BackendHistoryRepo::keptUnsent(const Text& sessionId) {
  try {
    Query<DareduzivSessionEntity> query = box_.query(box_.equals("sessionId", toUtf8(sessionId)));
    const std::optional<DareduzivSessionEntity> stored = query.findFirst();
    return stored && stored->uploadPending;
  } catch (...) {
    // Nobody signed in or the store closed: nothing is kept for later.
    return false;
  }
}

std::int64_t BackendHistoryRepo::unsentCount() {
  try {
    return box_.query(box_.equals("uploadPending", kUnsent)).count();
  } catch (...) {
    // Nobody signed in or the store closed: none of theirs.
    return 0;
  }
}

std::int64_t BackendHistoryRepo::unsentOnThisMachine() {
  try {
    return box_.countAll(box_.equals("uploadPending", kUnsent));
  } catch (...) {
    return 0;
  }
}

std::int64_t BackendHistoryRepo::discardUnsent() {
  try {
    const std::int64_t deleted = box_.query(box_.equals("uploadPending", kUnsent)).remove();
    logging_.info("Deleted the dictations the server had not taken: " + std::to_string(deleted), kTag);
    return deleted;
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    logging_.warning("Failed to delete the unsent dictations: " + base::failure_message(error), kTag,
                     {.code = {}, .context = {}, .data = {}, .error = error, .stackTrace = {}});
    return 0;
  }
}

// The bound covers both the wait for a running resend and the posting itself. `progress` hears
// only of the resend started here, not of the one waited for.
QCoro::Task<> BackendHistoryRepo::postUnsent(std::chrono::milliseconds bound, Progress progress) {
  std::function<QCoro::Task<>()> posting = [this, progress = std::move(progress)]() -> QCoro::Task<> {
    // A loop, because several waiters may wake at the same end: the first starts a new resend and
    // the next must wait for that one, or its own call would return 0 at once.
    while (resending_) {
      const OneShot<bool> ended = resendEnded_;
      auto waiting = ended.wait();
      co_await waiting;
    }
    co_await resendUnsent(progress);
  };
  QCoro::Task<BoundedResult> bounded = awaitWithin(std::move(posting), scheduler_, bound);
  const BoundedResult posted = co_await std::move(bounded);
  if (posted.timedOut) {
    logging_.info("Posting the unsent dictations took longer than " +
                      std::to_string(std::chrono::duration_cast<std::chrono::seconds>(bound).count()) +
                      " s; it goes on meanwhile",
                  kTag);
  }
}

// One timer serves all accounts: it is started while any of them has a kept copy. When it fires
// and the signed-in account has none, only the timer is started again; otherwise resendUnsent runs
// and calls this method at its own end, or leaves that to the run already under way.
void BackendHistoryRepo::scheduleRetry() {
  if (retry_.pending() || unsentOnThisMachine() == 0) return;
  retry_.start(kUnsentRetryInterval, [this] {
    tasks_.spawn([this]() -> QCoro::Task<> {
      // Whoever is signed in posts their own; the others' wait for their
      // account's sign-in.
      if (unsentCount() > 0) {
        co_await resendUnsent();
      } else {
        scheduleRetry();
      }
    });
  });
}

// Works through a snapshot of the pending rows, one post at a time. As each post suspends, the
// account, posting_, the back-off and the pending mark are checked anew before a row is sent.
QCoro::Task<int> BackendHistoryRepo::resendUnsent(Progress progress) {
  if (resending_) co_return 0;
  resending_ = true;
  // Each run gets its own one-shot, and the local `ended` keeps hold of it: a listener called at
  // the end may start another run, which replaces resendEnded_.
  resendEnded_ = OneShot<bool>();
  const OneShot<bool> ended = resendEnded_;
  const std::optional<std::int64_t> account = signedInAccount();
  std::vector<DareduzivSessionEntity> unsent;
  try {
    Query<DareduzivSessionEntity> query = box_.query(box_.equals("uploadPending", kUnsent));
    unsent = query.find();
  } catch (...) {
    // Nobody signed in or the store closed: nothing to send now.
  }
  std::stable_sort(unsent.begin(), unsent.end(), [](const DareduzivSessionEntity& a, const DareduzivSessionEntity& b) {
    return a.timestamp.microsecondsSinceEpoch() < b.timestamp.microsecondsSinceEpoch();
  });
  int posted = 0;
  // The total counts the snapshot, rows passed over included. With 5 rows of which one is backing
  // off, progress ends at 4 of 5.
  const int total = static_cast<int>(unsent.size());
  if (progress) progress(0, total);
  for (const DareduzivSessionEntity& row : unsent) {
    // What is left belongs to the account that signed out: never posted
    // with the next one's sign-in.
    if (signedInAccount() != account) break;
    if (posting_.contains(row.sessionId) || backingOff(row.sessionId)) continue;
    // Deleted at the user's choice, or taken by another post, meanwhile.
    if (!keptUnsent(row.sessionId)) continue;
    const DareduzivSession session = sessionOfEntity(row);
    // The server already has this copy, so only its mark is cleared. It is not posted, counted or
    // told to `progress`.
    if (takenAfterSignOut_.erase(row.sessionId) > 0) {
      persistLocally(session, false);
      continue;
    }
    const auto mark = posting_.insert(row.sessionId);
    const Posted saved = co_await post(session);
    posting_.erase(mark);
    if (saved.outcome.ok()) {
      ++posted;
      refused_.erase(row.sessionId);
      if (signedInAccount() == account) {
        persistLocally(session, false);
      } else {
        takenAfterSignOut_.insert(row.sessionId);
      }
      if (progress) progress(posted, total);
      continue;
    }
    // Such a refusal concerns this one copy, so the rest go on; another failure would likely meet
    // the next row too and ends the loop.
    if (refusedForGood(saved.status)) {
      noteRefusal(row.sessionId);
      logging_.warning("Server refused unsent dictation " + toUtf8(row.sessionId) + " (HTTP " +
                           std::to_string(*saved.status) + "); kept, posted again in " +
                           std::to_string(std::chrono::duration_cast<std::chrono::minutes>(
                                              refused_[row.sessionId].delay)
                                              .count()) +
                           " min",
                       kTag, LogDetails{});
      continue;
    }
    logging_.info("Resend of unsent dictations stopped after " + std::to_string(posted) + " of " +
                      std::to_string(unsent.size()),
                  kTag);
    break;
  }
  if (posted > 0) logging_.info("Resent " + std::to_string(posted) + " unsent dictations", kTag);
  // Cleared before the last steps: a waiter in postUnsent checks it once `ended` is set, and a
  // resend started by the listener would otherwise return 0.
  resending_ = false;
  scheduleRetry();
  if (posted > 0 && resent_) resent_(posted);
  // Last: a post that waited for this end begins at once.
  ended.set(true);
  co_return posted;
}

}  // namespace app
