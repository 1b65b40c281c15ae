#pragma once
// The phone relay on the proxy's port, at "/v1/tarvik/dareduziv/remote/ws",
// for the test account's bearer (else 401): one desktop and one phone
// ("?role=desktop" or "?role=phone"). The desktop is told relay_ready
// {session_id}, then peer_connected and peer_disconnected as the phone
// comes and goes; the phone's text and binary frames go to the desktop and
// the desktop's to the phone, but relay_ping, which is answered relay_pong
// to its sender. A newer desktop closes the older one with 1000 "Replaced"
// (a newer phone the older phone likewise). Faults are scripted per test.
// Everything but the faults and the counts runs on the proxy's loop.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket/stream.hpp>

namespace corvane::tools {

inline constexpr std::string_view kRemoteRelayPath = "/v1/tarvik/dareduziv/remote/ws";

struct RemoteRelayFaults {
  // The upgrade refused with this status.
  std::optional<int> refuse_status = std::nullopt;
  // The desktop never hears relay_ready, or hears it this late.
  bool withhold_relay_ready = false;
  std::chrono::milliseconds relay_ready_delay{0};
  // The desktop's socket closed with 1011 "Scripted close" this long after
  // it opened.
  std::optional<std::chrono::milliseconds> close_after = std::nullopt;
  // relay_ping gets no relay_pong.
  bool unanswered_pings = false;
  // Sent to the desktop right after relay_ready: an error frame with this
  // message, a text that is not JSON, a text frame of this many bytes.
  std::optional<std::string> error_frame = std::nullopt;
  bool malformed_json = false;
  std::optional<std::size_t> oversized_frame = std::nullopt;
};

// The faults from the proxy's command line: a comma-separated list of
// "refuse=STATUS", "no-ready", "ready-delay=MS", "close-after=MS",
// "no-pong", "error=TEXT", "malformed", "oversized=BYTES"; empty for none.
// Throws std::invalid_argument for anything else.
RemoteRelayFaults parse_relay_faults(std::string_view plan);

class RemoteRelay {
 public:
  using Socket = boost::beast::websocket::stream<boost::beast::tcp_stream>;
  using Log = std::function<void(const std::string&)>;

  explicit RemoteRelay(std::string token);
  ~RemoteRelay();
  RemoteRelay(const RemoteRelay&) = delete;
  RemoteRelay& operator=(const RemoteRelay&) = delete;

  void set_faults(RemoteRelayFaults faults);
  RemoteRelayFaults faults() const;

  // The upgrade's answer for a request to the relay's path: 0 to accept,
  // else the status to refuse it with.
  int admit(std::string_view target, std::string_view authorization) const;
  // One accepted socket until it ends; its role and device name from the
  // target's query.
  boost::asio::awaitable<void> serve(Socket& ws, std::string_view target, Log log);

  // Sockets accepted per role, and those of a role that have ended.
  std::size_t accepted(std::string_view role) const;
  std::size_t ended(std::string_view role) const;
  // Waits (bounded) until `pred` holds for the counts.
  bool wait_until(const std::function<bool(const RemoteRelay&)>& pred, std::chrono::milliseconds timeout) const;

  struct Peer;

 private:
  struct State;
  std::string token_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  RemoteRelayFaults faults_;
  std::size_t desktops_ = 0;
  std::size_t phones_ = 0;
  std::size_t desktops_ended_ = 0;
  std::size_t phones_ended_ = 0;
  std::unique_ptr<State> state_;
  void note(std::string_view role, bool accepted);
};

}  // namespace corvane::tools
