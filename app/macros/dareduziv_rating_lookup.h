#pragma once
// The stored rating of one dictation session, as the history's session
// cards read it: the first read of an id asks the feedback repository's
// "getDareduzivFeedback" once; a session never rated gives no rating (not
// an error); a submitted rating invalidates its id only, so that the next
// read asks again.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "app/core/failures/failures.h"
#include "app/core/time/detached_tasks.h"
#include "app/store/records/rating_records.h"
#include "uiruntime/plugins/listeners.h"

namespace app {

struct DareduzivRatingValue {
  enum class Kind { loading, data, error };
  Kind kind = Kind::loading;
  // With data: the rating, or none when the session was never rated.
  std::optional<DareduzivRating> rating;
  FailurePtr failure;
};

class DareduzivRatingLookup {
 public:
  // The repository's call for one session id (the seam until the feedback
  // repository is there).
  using Fetch = std::function<QCoro::Task<Outcome<std::optional<DareduzivRating>>>(std::string sessionId)>;

  DareduzivRatingLookup(Fetch fetch, DetachedTasks& detached) : fetch_(std::move(fetch)), detached_(detached) {}
  ~DareduzivRatingLookup() { *alive_ = false; }
  DareduzivRatingLookup(const DareduzivRatingLookup&) = delete;
  DareduzivRatingLookup& operator=(const DareduzivRatingLookup&) = delete;

  // The id's value; the first read (or the first after its invalidation)
  // starts the call.
  const DareduzivRatingValue& read(const std::string& sessionId);
  void invalidate(const std::string& sessionId);
  // Every settled value, with its session id.
  uiruntime::ListenerId listen(std::function<void(const std::string&, const DareduzivRatingValue&)> listener) {
    return listeners_.add(std::move(listener));
  }
  void unlisten(uiruntime::ListenerId id) { listeners_.remove(id); }
  // False once the lookup is gone: for a listener that may outlive it (a
  // screen's model the QML engine keeps past the services).
  std::shared_ptr<const bool> liveness() const { return alive_; }

 private:
  struct Entry {
    // Each call is numbered, so that the answer of one started before an
    // invalidation is dropped.
    std::uint64_t call = 0;
    DareduzivRatingValue value;
  };
  QCoro::Task<> load(std::string sessionId, std::uint64_t call);

  Fetch fetch_;
  DetachedTasks& detached_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::uint64_t calls_ = 0;
  std::map<std::string, Entry> entries_;
  uiruntime::Listeners<std::string, DareduzivRatingValue> listeners_;
};

}  // namespace app
