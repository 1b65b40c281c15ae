#pragma once
// The dictation history: pages read from the backend with the statistics
// kept locally laid onto the sessions the backend sent without them, and
// the save of a finished dictation. Every save writes the local copy first,
// marked as not taken by the server until the backend has it, so that a
// dictation whose save fails (no network at its end) is posted again,
// oldest first, after the next page that loads.
#include <cstdint>
#include <functional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "app/core/failures/api_runner.h"
#include "app/core/time/detached_tasks.h"
#include "app/history/history_api.h"
#include "app/store/db/entities.h"
#include "app/store/db/user_scoped_box.h"

namespace app {

class HistoryRepo {
 public:
  virtual ~HistoryRepo() = default;
  virtual QCoro::Task<Outcome<DareduzivPage>> listDareduzivs(std::int64_t limit, std::int64_t offset) = 0;
  virtual QCoro::Task<Outcome<Unit>> saveDareduziv(DareduzivSession session) = 0;
};

class BackendHistoryRepo final : public HistoryRepo {
 public:
  BackendHistoryRepo(HistoryRemote& remote, ApiRunner& runner, LoggingService& logging,
                     UserScopedBox<DareduzivSessionEntity>& box)
      : remote_(remote), runner_(runner), logging_(logging), box_(box) {}

  QCoro::Task<Outcome<DareduzivPage>> listDareduzivs(std::int64_t limit, std::int64_t offset) override;
  QCoro::Task<Outcome<Unit>> saveDareduziv(DareduzivSession session) override;

  // Posts the copies the server has not taken, oldest first, until one
  // fails; the number posted. A call while one runs posts nothing.
  QCoro::Task<int> resendUnsent();
  // Told after a resend that posted any, with their number.
  void setResentListener(std::function<void(int)> listener) { resent_ = std::move(listener); }

  // The local statistics laid onto the sessions without any, looked up by
  // the sessions' own ids; the list unchanged when the store fails.
  std::vector<DareduzivSession> mergeLocalStats(std::vector<DareduzivSession> sessions);

 private:
  // The local copy of `session`, written over the row of its id; false
  // after the logged failure.
  bool persistLocally(const DareduzivSession& session, bool pending);
  QCoro::Task<Outcome<Unit>> post(const DareduzivSession& session);

  HistoryRemote& remote_;
  ApiRunner& runner_;
  LoggingService& logging_;
  UserScopedBox<DareduzivSessionEntity>& box_;
  std::function<void(int)> resent_;
  bool resending_ = false;
  DetachedTasks tasks_;
};

}  // namespace app
