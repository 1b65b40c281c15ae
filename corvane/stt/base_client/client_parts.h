#pragma once
// What the base recognition client's .cpp files share: its logger, the log
// form of frame values, and the records of one connection attempt. Internal
// to those files (corvane/stt/base_stt_client.cpp and
// corvane/stt/base_client/).
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/json_fwd.h"
#include "base/log.h"
#include "base/task_group.h"
#include "corvane/stt/base_client/proxy_socket.h"
#include "corvane/stt/base_stt_client.h"

namespace corvane {

namespace stt_socket {

inline constexpr std::string_view kLogPrefix = "V STT";

inline const base::log::Logger& logger() {
  static const base::log::Logger log("corvane.stt");
  return log;
}

// A frame value as the log lines show it: texts bare, others as JSON, "-"
// when absent; clipped like all outside text in a log line.
std::string log_value(const base::Json& frame, std::string_view key);

// A sender that failed (not one that was cancelled) ends its connection.
template <class Connection>
std::function<void(const base::TaskHandle&)> sender_ends_connection_on_failure(std::shared_ptr<Connection> connection) {
  return [connection](const base::TaskHandle& done) {
    if (done.error() && !base::is_cancellation(done.error())) {
      connection->sender_error = done.error();
      connection->leave.cancel();
    }
  };
}

}  // namespace stt_socket

// How one connection attempt ended.
struct BaseSttClient::Outcome {
  bool opened = false;
  // Set when an error ended it: "<kind>: <text>".
  std::optional<std::string> error;
  std::string error_kind;
  std::string drop_reason = "stream_closed";
};

struct BaseSttClient::Connection {
  Connection(std::unique_ptr<stt_socket::ProxySocket> socket_, std::size_t queue_frames)
      : socket(std::move(socket_)), writer(*socket, queue_frames) {}

  std::unique_ptr<stt_socket::ProxySocket> socket;
  stt_socket::FrameWriter writer;
  // Cancelled to leave the reading: a stop, the run's cancellation, a
  // failed sender.
  base::CancelToken leave;
  std::deque<stt_socket::Message> inbox;
  base::AsyncEvent inbox_ready;
  bool read_ended = false;
  boost::beast::error_code read_error;
  std::int64_t frames_read = 0;
  // This socket's session_created came: a later one announces no new
  // session.
  bool session_created_seen = false;
  std::exception_ptr sender_error;
  base::TaskHandle sender;
  base::TaskHandle watcher;
};

}  // namespace corvane
