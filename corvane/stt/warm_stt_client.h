#pragma once
// The streaming client's contract as the recognition wrappers see it: the
// per-press facade and the failover client hold clients of these kinds, and
// are such clients themselves, so the engine's call sites do not change
// when it wraps its session client.
//
// Threads: everything runs on the engine's loop except the voice-activity
// reports (the voice-activity worker) and request_pre_inject (worker
// threads), which every implementation must take from any thread.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "base/json_fwd.h"
#include "base/secret.h"
#include "base/task_group.h"
#include "corvane/audio/ring_buffer.h"
#include "corvane/records/models.h"
#include "corvane/stt/stt_client.h"
#include "corvane/stt/stt_ws_pre_inject.h"

namespace corvane {

using SttTokenCallback = std::function<void(const SttToken&)>;
using SttStatusCallback = std::function<void(const SttStatus&)>;
using SttFailureCallback = std::function<void(const SttFailure&)>;

class StreamingSttClient : public SttClient, public PreInjectSocket {
 public:
  // The engine's callbacks; a wrapper re-points them after the engine
  // wired them (the failover client intercepts the terminal failure).
  virtual SttTokenCallback on_token() const = 0;
  virtual SttStatusCallback on_status() const = 0;
  virtual SttFailureCallback on_terminal_failure() const = 0;
  virtual void set_on_token(SttTokenCallback callback) = 0;
  virtual void set_on_status(SttStatusCallback callback) = 0;
  virtual void set_on_terminal_failure(SttFailureCallback callback) = 0;

  virtual std::string session_id() const = 0;
  // Clears the per-session state (session id, build channel, failover
  // origin).
  virtual void reset() = 0;
  // Marks the next connection's first configuration frame as a failover
  // from `provider`. A client that is never a fallback ignores it.
  virtual void set_failover_from(std::string_view) {}

  // From the voice-activity worker thread, as the pause reports are.
  virtual void arm_vad_pause_report() = 0;

  // Audio sent and not yet confirmed by a transcript, oldest first.
  virtual std::vector<audio::SttChunk> unconfirmed_audio() const = 0;
  // Audio the next run's first connection sends ahead of the live audio,
  // oldest first (another provider's unconfirmed audio at a failover).
  virtual void seed_unconfirmed_audio(std::vector<audio::SttChunk> chunks) = 0;
};

// A client whose socket can stay open between presses and serve the next
// press (the warm pool's clients).
class WarmSegmentClient : public StreamingSttClient {
 public:
  virtual bool supports_warm_segments() const = 0;
  // Later connections advertise warm segments, so the proxy may keep the
  // socket open after the press.
  virtual void request_warm_segments() = 0;
  // The configuration frame the client's next connection would send.
  virtual base::Json connect_config_frame() const = 0;
  virtual base::Secret auth_token() const = 0;

  // The proxy confirmed warm segments and a socket is live.
  virtual bool warm_segments_active() const = 0;
  // Between presses: open, no audio, no stop pending.
  virtual bool segment_idle() const = 0;
  // The last press ended on the proxy's segment_done.
  virtual bool segment_ended_cleanly() const = 0;

  // Takes the press client's callbacks, session-config listener and token.
  virtual void adopt_press_hooks(const WarmSegmentClient& press) = 0;
  // The telemetry writer measuring the current (or last) press; every press
  // on the socket opens its own. None before the first connection.
  virtual std::shared_ptr<const SttLatencyTelemetry> latency_writer() const = 0;
  // Starts the next press on the open socket: "segment_start" with the id,
  // then the reader's audio. Throws when the socket is not idle or the send
  // fails (a socket dropped in the idle gap).
  virtual boost::asio::awaitable<void> begin_warm_segment(std::string session_id, audio::SttChunkReader reader,
                                                          base::CancelToken token) = 0;
  // Returns when the current press has ended or the socket closed.
  virtual boost::asio::awaitable<void> wait_segment_end(base::CancelToken token) = 0;
  // Stops the client and closes its socket quietly in the background;
  // returns at once.
  virtual void close_warm_connection() = 0;
};

}  // namespace corvane
