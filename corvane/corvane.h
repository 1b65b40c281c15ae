#pragma once
// The session orchestrator `Corvane`: built unstarted from its settings by
// the main sequence, started on the engine's event loop, and stopped once.
//
// This is its life-cycle frame: the UI-link listener on the loopback
// interface (the port is read back after binding, so port 0 gives a free
// one), the shut-down signal the main sequence waits on, and the engine's
// `Session` record. The asynchronous operations (start, wait_for_shutdown,
// stop, graceful_shutdown) are in corvane/corvane_lifecycle.h, which only the
// code that runs the loop includes.
#include <cstdint>
#include <memory>
#include <string>

#include "base/secret.h"
#include "corvane/models.h"
#include "corvane/stt_mode.h"

namespace corvane {

struct CorvaneSettings {
  std::string ws_host = "localhost";
  std::int64_t ws_port = 8765;  // 0: any free port
  double vad_soft_pause_ms = 400.0;
  double vad_hard_pause_ms = 665.0;
  std::int64_t llm_timeout_ms = 5000;
  std::int64_t llm_min_dispatch_interval_ms = 900;
  std::int64_t llm_max_pending_age_ms = 1800;
  std::int64_t llm_max_pending_age_while_speaking_ms = 2200;
  std::int64_t context_ring_max_words = 30;
  bool record_sessions = false;
  std::string vestrel_ws_url;
  std::string vestrel_api_url;
  base::Secret vestrel_auth_token;
  SttMode stt_mode = SttMode::ASSEMBLY;
};

class Corvane {
 public:
  // Builds the engine without starting anything.
  explicit Corvane(CorvaneSettings settings = {});
  ~Corvane();
  Corvane(Corvane&&) noexcept;
  Corvane& operator=(Corvane&&) noexcept;
  Corvane(const Corvane&) = delete;
  Corvane& operator=(const Corvane&) = delete;

  const CorvaneSettings& settings() const;
  // The configured port until `start` has bound the listener, then the port
  // it bound.
  std::int64_t ws_port() const;
  const Session& session() const;
  bool started() const;
  bool stopped() const;

  // Ends every pending and future wait_for_shutdown with a cancellation
  // (operation_aborted) without setting the shut-down signal: the loop is
  // being torn down, for example after a console interrupt. Call on the loop.
  void cancel_shutdown_waits();

  // Lets go of everything the engine holds on the event loop (the listener,
  // the shut-down signal) before that loop is destroyed.
  void detach_from_loop();

  // For the life-cycle operations of corvane/corvane_lifecycle.h.
  struct Impl;
  Impl& impl() { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace corvane
