#pragma once
// Matches the proxy's answers on the recognition socket to the callers that
// wait for them, by request id. A caller opens a slot, the request goes out
// on the client's loop, and the first of the answer, a send failure, the
// connection's end or the caller's own time-out settles or removes it.
//
// Threads: every operation is safe from any thread. The lock is held only
// while the map changes, never while a slot is settled or waited on; an
// entry is settled only by the call that removed it, so each slot settles
// at most once.
#include <chrono>
#include <condition_variable>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "base/json.h"

namespace corvane {

// The live socket cannot carry this request: the caller sends it over HTTP.
class SocketUnavailable : public std::runtime_error {
 public:
  explicit SocketUnavailable(std::string reason) : std::runtime_error(reason), reason_(std::move(reason)) {}
  const std::string& reason() const { return reason_; }

 private:
  std::string reason_;
};

// The proxy took the request and answered with an error (or "malformed");
// it is not repeated over HTTP.
class SocketRequestError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The proxy took the request and did not answer within the caller's budget.
class SocketRequestTimeout : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The proxy's error text for a request it is too busy to take.
inline constexpr std::string_view SOCKET_REQUEST_BUSY = "busy";

// A one-shot result: settled once with a value or an error.
class SocketRequestSlot {
 public:
  // False when it was settled already.
  bool settle_value(base::Json value);
  bool settle_error(std::exception_ptr error);
  bool settled() const;
  // The value, or the error rethrown; nullopt when `timeout` ran out first.
  std::optional<base::Json> wait_for(std::chrono::nanoseconds timeout);

 private:
  mutable std::mutex mutex_;
  std::condition_variable settled_cv_;
  bool settled_ = false;
  base::Json value_;
  std::exception_ptr error_;
};

class PendingSocketRequests {
 public:
  // A fresh id (32 lower-case hexadecimal digits of a random version-4
  // UUID) and its unsettled slot, entered in the map.
  std::pair<std::string, std::shared_ptr<SocketRequestSlot>> open();
  // Removes the entry, settling nothing: a later answer finds no waiter.
  void discard(const std::string& request_id);
  // Settles the waiter of the answer's id; an answer nobody waits for is
  // dropped. "busy" is SocketUnavailable; another error text, or a result
  // that is not an object, is SocketRequestError.
  void resolve(const base::Json& frame);
  // The request's frame never left.
  void fail(const std::string& request_id, const std::string& reason);
  // Releases every waiter at once with SocketUnavailable `reason`.
  void fail_all(const std::string& reason);
  std::size_t size() const;

 private:
  std::shared_ptr<SocketRequestSlot> take(const std::string& request_id);

  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<SocketRequestSlot>, std::less<>> futures_;
};

}  // namespace corvane
