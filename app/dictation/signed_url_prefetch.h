#pragma once
// The signed upload addresses of a session's recording, fetched ahead of
// time so that a start never waits for them: at most one record kept and
// one request in flight. A record belongs to the account and token that
// asked for it; a change of either drops it, and an answer that arrives
// after the change is dropped too, so one user's recording never goes to
// another user's upload session.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "app/core/failures/failures.h"
#include "app/core/time/detached_tasks.h"
#include "app/store/db/app_logger.h"
#include "app/store/records/uuid_source.h"
#include "base/json_fwd.h"

namespace app {

struct SignedUploadUrls {
  std::optional<std::string> wavUrl;
  std::string dareduzivId;
  std::optional<std::string> metaUrl;
  bool operator==(const SignedUploadUrls&) const = default;
};

// The wav and metadata addresses of a backend answer: nothing for an answer
// that is not an object, a map that is not an object, an address that is
// not text or is neither https nor http to this machine.
struct SignedUrlPair {
  std::optional<std::string> wavUrl;
  std::optional<std::string> metaUrl;
};
SignedUrlPair readSignedUrlReply(const base::Json& reply);
bool isAcceptedUploadUrl(const std::string& url);

struct SignedUrlPrefetchDeps {
  // POSTs the request body to "/v1/tarvik/generate_signed_urls".
  std::function<QCoro::Task<Outcome<base::Json>>(base::Json body)> post;
  // Who is signed in, with which token: any change drops the record. Empty
  // while nobody is (no token to ask with): nothing is asked then.
  std::function<std::string()> identity;
  UuidSource& uuids;
  DetachedTasks& detached;
  std::function<bool()> uploadsEnabled;
  TaggedLogger log;
  std::function<void(std::string_view)> debug;
};

class SignedUrlPrefetch {
 public:
  explicit SignedUrlPrefetch(SignedUrlPrefetchDeps deps) : state_(std::make_shared<State>(std::move(deps))) {}

  // Starts one request unless a record is kept, a request is in flight or
  // nobody is signed in.
  void prefetchSignedUrls();
  // The kept record (and a prefetch for the next start), or a record
  // without addresses; never waits.
  SignedUploadUrls takeSignedUrlsForStart(bool isOnboarding);

  bool hasRecord() const { return state_->record.has_value(); }
  bool requestInFlight() const { return state_->inFlight.has_value(); }

 private:
  // Shared with the request in flight, which may end after this object.
  struct State {
    explicit State(SignedUrlPrefetchDeps d) : deps(std::move(d)) {}
    SignedUrlPrefetchDeps deps;
    std::optional<SignedUploadUrls> record;
    std::string recordIdentity;
    // The ticket of the request in flight.
    std::optional<std::int64_t> inFlight;
    std::string inFlightIdentity;
    std::int64_t nextTicket = 0;
  };

  static QCoro::Task<SignedUploadUrls> request(std::shared_ptr<State> state, std::string dareduzivId);
  static QCoro::Task<> runPrefetch(std::shared_ptr<State> state, std::int64_t ticket, std::string identity,
                                   std::string dareduzivId);
  // Drops the record and forgets the request that belong to another
  // account or token.
  void dropIfIdentityChanged();

  std::shared_ptr<State> state_;
};

}  // namespace app
