// Requests carried by the recognition socket for worker threads: what the
// proxy accepts, the blocking request with its budget, and its send on the
// loop.
#include "corvane/stt/base_stt_client.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <thread>

#include "base/json.h"
#include "corvane/stt/base_client/client_parts.h"

namespace corvane {

namespace asio = boost::asio;
using stt_socket::error_kind;

// Each announcement overwrites all three flags, so a proxy that accepts less after a reconnect
// withdraws what the last one offered. With accepts set to ["pre_inject"], only that flag is true;
// a missing or non-array value clears them all.
void BaseSttClient::adopt_server_accepts(const base::Json& frame) {
  const auto accepts = frame.find("accepts");
  const auto listed = [&](std::string_view word) {
    return accepts != frame.end() && accepts->is_array() &&
           std::find(accepts->begin(), accepts->end(), base::Json(word)) != accepts->end();
  };
  server_accepts_speech_started_ = listed("speech_started");
  server_accepts_pre_inject_ = listed("pre_inject");
  server_accepts_spellcheck_ = listed("spellcheck");
}

base::Json BaseSttClient::request_pre_inject(const base::Json& payload, double timeout_s) {
  return request_over_socket("pre_inject_request", base::Json{{"payload", payload}}, server_accepts_pre_inject_,
                             pre_inject_requests_, timeout_s);
}

base::Json BaseSttClient::request_spellcheck(std::string_view text, const std::vector<std::string>& protected_terms,
                                             double timeout_s) {
  base::Json body = base::Json::object();
  body["text"] = std::string(text);
  // Created as an array up front, so an empty term list is sent as [] and not as null.
  body["protected_terms"] = base::Json::array();
  for (const std::string& term : protected_terms) body["protected_terms"].push_back(term);
  return request_over_socket("spellcheck_request", body, server_accepts_spellcheck_, spellcheck_requests_, timeout_s);
}

// Blocks the calling worker thread until dispatch() resolves the slot or the budget runs out; the
// send itself happens on the loop.
base::Json BaseSttClient::request_over_socket(std::string_view frame_type, const base::Json& body,
                                              const std::atomic<bool>& accepted, PendingSocketRequests& pending,
                                              double timeout_s) {
  // A huge or infinite budget is cut to a day, which the steady clock can
  // still add; a converted 1e300 would overflow and end the wait at once.
  constexpr double kLongestRequestWaitS = 24.0 * 3600.0;
  // NaN is handled apart because clamp would let it through. A budget of -5 becomes 0, and 1e300
  // becomes 86400 s.
  const double budget_s = std::isnan(timeout_s) ? 0.0 : std::clamp(timeout_s, 0.0, kLongestRequestWaitS);
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(budget_s));
  bool has_loop = false;
  {
    const std::lock_guard lock(loop_mutex_);
    has_loop = loop_.has_value();
  }
  // Whatever is known before sending fails at once, with nothing
  // registered, so the caller's HTTP path starts without delay.
  if (!accepted || !socket_live_ || !has_loop) throw SocketUnavailable("not_available");
  // Waiting on the loop's own thread would block the very loop that has to send the frame and read
  // its answer.
  if (loop_thread_.load() == std::this_thread::get_id()) throw SocketUnavailable("on_client_loop");
  // The slot exists before the frame is scheduled, so even a very quick answer finds it. The guard
  // below removes it on every way out, by result, timeout or exception.
  auto [request_id, slot] = pending.open();
  struct Discard {
    PendingSocketRequests& pending;
    const std::string& id;
    ~Discard() { pending.discard(id); }
  } discard{pending, request_id};
  base::Json frame = base::Json::object();
  frame["type"] = std::string(frame_type);
  frame["id"] = request_id;
  // Copied after type and id, so a body must not use those two keys or it would overwrite them.
  for (const auto& [key, value] : body.items()) frame[key] = value;
  if (!schedule_on_loop([this, &pending, request_id, text = frame.dump()] {
        return send_socket_request(pending, request_id, text);
      })) {
    throw SocketUnavailable("loop_closed");
  }
  const std::optional<base::Json> result = slot->wait_for(deadline - std::chrono::steady_clock::now());
  if (!result) throw SocketRequestTimeout(std::string(frame_type) + " timed out");
  return *result;
}

// Takes its strings by value: the coroutine outlives the lambda that started it.
asio::awaitable<void> BaseSttClient::send_socket_request(PendingSocketRequests& pending, std::string request_id,
                                                         std::string frame) {
  // This copy keeps the connection and its writer alive across the wait, even if active_ changes
  // meanwhile.
  const std::shared_ptr<Connection> connection = active_;
  if (!connection) {
    pending.fail(request_id, "SocketUnavailable");
    co_return;
  }
  const std::weak_ptr<const bool> alive = alive_;
  const bool sent = co_await connection->writer.send(true, std::move(frame), base::CancelToken());
  // The client may be gone after the wait, and pending with it, so alive is tested first. A sent
  // frame needs nothing more here. A queue closed without a socket error is reported as
  // "connection_error".
  if (alive.lock() && !sent) pending.fail(request_id, error_kind(connection->writer.error()));
}

}  // namespace corvane
