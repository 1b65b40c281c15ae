#pragma once
// The pre-inject hop over the live recognition socket when the proxy takes
// it there, over HTTPS otherwise. The socket path saves the TLS connection
// an HTTPS hop after a pause has to open; the request body and the reading
// of the answer are the same on both.
#include <atomic>
#include <functional>
#include <memory>
#include <string_view>

#include "base/json_fwd.h"
#include "corvane/postedit/pre_inject_client.h"
#include "corvane/stt/stt_client.h"

namespace corvane {

// The accepts token of a socket that reads pre-inject requests, and the
// request and answer frame types on it.
inline constexpr std::string_view STT_ACCEPT_PRE_INJECT = "pre_inject";
inline constexpr std::string_view PRE_INJECT_REQUEST_TYPE = "pre_inject_request";
inline constexpr std::string_view PRE_INJECT_RESULT_TYPE = "pre_inject_result";
inline constexpr std::string_view PRE_INJECT_TRANSPORT_SOCKET = "socket";

// What the hop needs of a recognition client: one request over its socket.
// Returns the answer's result object; throws SocketUnavailable when the
// socket cannot carry it, SocketRequestTimeout or SocketRequestError when
// the proxy took it.
class PreInjectSocket {
 public:
  virtual ~PreInjectSocket() = default;
  virtual base::Json request_pre_inject(const base::Json& payload, double timeout_s) = 0;
};

// A session client as the hop's socket: the wrappers are sockets
// themselves, a plain socket client is adapted, and a client without a
// socket (the null client) gives null, so its hops go over HTTPS.
std::shared_ptr<PreInjectSocket> pre_inject_socket_of(const std::shared_ptr<SttClient>& client);

// The session's current recognition client as the hops see it: set on the
// loop whenever the engine replaces its session client, read from worker
// threads.
class PreInjectSocketSlot {
 public:
  void set(std::shared_ptr<PreInjectSocket> socket) { socket_.store(std::move(socket)); }
  std::shared_ptr<PreInjectSocket> get() const { return socket_.load(); }

 private:
  std::atomic<std::shared_ptr<PreInjectSocket>> socket_;
};

class SocketFirstPreInjectClient final : public PreInjectClient {
 public:
  // `socket` gives the session's current recognition client, or null; it
  // is asked anew for every hop, because the client changes with every
  // session.
  SocketFirstPreInjectClient(std::shared_ptr<PreInjectClient> http,
                             std::function<std::shared_ptr<PreInjectSocket>()> socket);

  // Blocks: worker threads only. A hop the socket cannot carry goes over
  // HTTPS with the whole budget; one the proxy took but did not answer in
  // time, or answered with an error, fails here and is not repeated.
  PreInjectSyncResult pre_inject_sync(const PreInjectRequest& request) override;

 private:
  std::shared_ptr<PreInjectClient> http_;
  std::function<std::shared_ptr<PreInjectSocket>()> socket_;
};

}  // namespace corvane
