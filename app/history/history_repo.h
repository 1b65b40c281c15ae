#pragma once
// The dictation history: pages read from the backend with the statistics
// kept locally laid onto the sessions the backend sent without them, and
// the save of a finished dictation. Every save writes the local copy first,
// marked as not taken by the server until the backend has it, so that a
// dictation whose save fails (no network at its end) is posted again,
// oldest first, after the next page that loads and, while any such copy is
// kept, every 30 s for whoever is signed in.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include <qcoro/qcorotask.h>

#include "app/core/failures/api_runner.h"
#include "app/core/time/detached_tasks.h"
#include "app/core/time/restartable_timer.h"
#include "app/engine_link/one_shot.h"
#include "app/history/history_api.h"
#include "app/store/db/entities.h"
#include "app/store/db/user_scoped_box.h"
#include "app/store/records/clock.h"

namespace app {

class HistoryRepo {
 public:
  virtual ~HistoryRepo() = default;
  virtual QCoro::Task<Outcome<DareduzivPage>> listDareduzivs(std::int64_t limit, std::int64_t offset) = 0;
  virtual QCoro::Task<Outcome<Unit>> saveDareduziv(DareduzivSession session) = 0;
};

// The dictations the server has not taken yet, kept on this machine under
// the account that dictated them until it does. Nothing of them is read
// for another account.
class UnsentDictations {
 public:
  // After each copy the server took: how many it took so far, of how many.
  using Progress = std::function<void(int posted, int of)>;

  virtual ~UnsentDictations() = default;
  // The signed-in account's; 0 while nobody is signed in.
  virtual std::int64_t unsentCount() = 0;
  // Every account's: a count only.
  virtual std::int64_t unsentOnThisMachine() = 0;
  // Posts the signed-in account's, oldest first, and ends once they were
  // posted or `bound` has passed (the posting goes on alone then). A
  // resend under way is let end first.
  virtual QCoro::Task<> postUnsent(std::chrono::milliseconds bound, Progress progress) = 0;
  // Deletes the signed-in account's without posting them; how many.
  virtual std::int64_t discardUnsent() = 0;
};

class BackendHistoryRepo final : public HistoryRepo, public UnsentDictations {
 public:
  // How often the kept copies are posted again while any is kept, so that
  // a server that comes back takes them within this long.
  static constexpr std::chrono::seconds kUnsentRetryInterval{30};
  // A copy the server refused for good is posted again only after its
  // back-off: this long after the first refusal, twice as long after each
  // later one, never longer than the longest.
  static constexpr std::chrono::minutes kFirstRefusalBackOff{5};
  static constexpr std::chrono::hours kLongestRefusalBackOff{24};

  BackendHistoryRepo(HistoryRemote& remote, ApiRunner& runner, LoggingService& logging,
                     UserScopedBox<DareduzivSessionEntity>& box, const WallClock& clock, Scheduler& scheduler)
      : remote_(remote), runner_(runner), logging_(logging), box_(box), clock_(clock), scheduler_(scheduler),
        retry_(scheduler) {}

  QCoro::Task<Outcome<DareduzivPage>> listDareduzivs(std::int64_t limit, std::int64_t offset) override;
  QCoro::Task<Outcome<Unit>> saveDareduziv(DareduzivSession session) override;
  // Whether the dictation of this id is kept on this machine, waiting to be
  // posted again (a save whose post failed).
  bool keptUnsent(const Text& sessionId);

  std::int64_t unsentCount() override;
  std::int64_t unsentOnThisMachine() override;
  QCoro::Task<> postUnsent(std::chrono::milliseconds bound, Progress progress) override;
  std::int64_t discardUnsent() override;

  // Posts the copies the server has not taken, oldest first; the number
  // posted. A copy whose own post is under way is left to it, and one no
  // longer kept (deleted, or taken meanwhile) is passed over; one the
  // server refused for good (a 4xx other than 401, 408 or 429) is passed
  // over and kept, to be posted again after its back-off; any other
  // failure (no network, the server down, the sign-in gone) stops the
  // resend until the next one. It stops too when the signed-in account
  // changes. A call while one runs posts nothing. While copies are kept
  // (of any account), the next resend is due in kUnsentRetryInterval.
  QCoro::Task<int> resendUnsent(Progress progress = {});
  // Told after a resend that posted any, with their number.
  void setResentListener(std::function<void(int)> listener) { resent_ = std::move(listener); }

  // The local statistics laid onto the sessions without any, looked up by
  // the sessions' own ids; the list unchanged when the store fails.
  std::vector<DareduzivSession> mergeLocalStats(std::vector<DareduzivSession> sessions);

 private:
  // The local copy of `session`, written over the row of its id; false
  // after the logged failure.
  bool persistLocally(const DareduzivSession& session, bool pending);
  struct Posted {
    Outcome<Unit> outcome;
    // The reply's status when the server answered.
    std::optional<int> status;
  };
  QCoro::Task<Posted> post(const DareduzivSession& session);
  // The signed-in account; none while nobody is signed in.
  std::optional<std::int64_t> signedInAccount();
  bool backingOff(const Text& sessionId) const;
  void noteRefusal(const Text& sessionId);
  // The next resend, due in kUnsentRetryInterval while a copy is kept and
  // none is due yet.
  void scheduleRetry();

  HistoryRemote& remote_;
  ApiRunner& runner_;
  LoggingService& logging_;
  UserScopedBox<DareduzivSessionEntity>& box_;
  const WallClock& clock_;
  Scheduler& scheduler_;
  RestartableTimer retry_;
  std::function<void(int)> resent_;
  bool resending_ = false;
  // Set when the resend under way ends.
  OneShot<bool> resendEnded_;
  // The sessions whose post is under way (a session saved twice at once
  // is in twice).
  std::multiset<Text> posting_;
  struct BackOff {
    std::chrono::microseconds delay{0};
    std::int64_t notBeforeMicros = 0;
  };
  // The copies the server refused for good, by session id.
  std::map<Text, BackOff> refused_;
  // The copies the server took after their account signed out: still
  // marked unsent under it until its next resend.
  std::set<Text> takenAfterSignOut_;
  DetachedTasks tasks_;
};

}  // namespace app
