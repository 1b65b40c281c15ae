#pragma once
// Keeps the recognition socket of a push-to-talk press open for a short
// idle window after the press, so that the next press streams on it at once
// instead of paying the connect and the upstream session start again.
//
// WarmSttConnection is one socket's life across presses: the task running
// the client that opened it, the press holding it now and its idle timer.
// WarmSttPool, owned by the engine for its lifetime, offers at most one
// socket for reuse, hands it to the next press or opens a fresh one, and
// closes the sockets nobody wants any more.
//
// Threads: the loop's, without locks; only a connection's owner is also
// read from the voice-activity worker (through the facade), so it is
// atomic.
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "base/task_group.h"
#include "corvane/stt/warm_stt_client.h"
#include "corvane/stt/warm_stt_policy.h"

namespace corvane {

// Who holds a socket: a press's facade, compared by identity only.
using PressOwner = const void*;

class Cancellable {
 public:
  virtual ~Cancellable() = default;
  virtual void cancel() = 0;
};

// Runs `callback` once on the loop after `delay_s` unless cancelled first.
using TimerFactory = std::function<std::unique_ptr<Cancellable>(double delay_s, std::function<void()> callback)>;
TimerFactory steady_timer_factory(boost::asio::any_io_executor executor);

class WarmSttConnection {
 public:
  WarmSttConnection(std::shared_ptr<WarmSegmentClient> client, std::string fingerprint, std::function<double()> clock,
                    boost::asio::any_io_executor executor);
  ~WarmSttConnection();
  WarmSttConnection(const WarmSttConnection&) = delete;
  WarmSttConnection& operator=(const WarmSttConnection&) = delete;

  const std::shared_ptr<WarmSegmentClient>& client() const { return client_; }
  const std::string& fingerprint() const { return fingerprint_; }
  int presses() const { return presses_; }
  PressOwner owner() const { return owner_.load(); }
  void set_owner(PressOwner owner) { owner_.store(owner); }
  bool retire_after_press() const { return retire_after_press_; }
  void set_retire_after_press() { retire_after_press_ = true; }

  // The run task exists and has not ended.
  bool alive() const;
  WarmSocketState state() const;

  // Opens the socket for its first press, which streams while it connects.
  // Returns at once.
  void start(audio::AudioRingBuffer& ring, PressOwner owner);
  // Hands the open socket to the next press. Throws what the hand-over
  // throws; the fields changed before it stay changed.
  boost::asio::awaitable<void> begin_press(std::shared_ptr<WarmSegmentClient> press_client,
                                           audio::AudioRingBuffer& ring, PressOwner owner, base::CancelToken token);
  // Returns when the press ends; throws the run task's error when it
  // failed. Never cancels the run task.
  boost::asio::awaitable<void> wait_press_end(base::CancelToken token);
  void mark_idle(double idle_window_s, const TimerFactory& timer_factory, std::function<void()> on_expire);
  // Stops the idle timer and asks the client to close; does not wait.
  void close();
  // close, then waits up to `timeout_s` for the run task; a task still
  // running then (or one that failed) is cancelled and given the same time
  // again, and one that outlives that is left behind with a warning, so a
  // shut-down always ends. A cancellation of the caller propagates and
  // leaves the task running. Never throws the task's error.
  boost::asio::awaitable<void> aclose(double timeout_s = 2.0, base::CancelToken token = {});

 private:
  void cancel_idle_timer();

  std::shared_ptr<WarmSegmentClient> client_;
  std::string fingerprint_;
  std::function<double()> clock_;
  boost::asio::any_io_executor executor_;
  int presses_ = 0;
  std::atomic<PressOwner> owner_ = nullptr;
  bool retire_after_press_ = false;
  base::TaskHandle run_task_;
  std::optional<double> idle_since_;
  std::unique_ptr<Cancellable> idle_timer_;
};

struct WarmSttPoolOptions {
  // Seconds; the steady clock when empty.
  std::function<double()> clock = {};
  // Steady timers on the pool's executor when empty.
  TimerFactory timer_factory = {};
};

class WarmSttPool {
 public:
  WarmSttPool(boost::asio::any_io_executor executor, WarmReusePolicy policy = {}, WarmSttPoolOptions options = {});
  WarmSttPool(const WarmSttPool&) = delete;
  WarmSttPool& operator=(const WarmSttPool&) = delete;

  const WarmReusePolicy& policy() const { return policy_; }
  const boost::asio::any_io_executor& executor() const { return executor_; }

  // The socket this press should use and why: the current one when the
  // decision is "reused", else a fresh, unstarted one that becomes
  // current. A current socket another press still holds is retired (closed
  // when that press ends); any other is closed now.
  std::pair<std::shared_ptr<WarmSttConnection>, std::string_view> acquire(
      const std::shared_ptr<WarmSegmentClient>& press_client);
  // A socket that failed at hand-over: closed, and a fresh one with the
  // same fingerprint opened for the press client.
  std::shared_ptr<WarmSttConnection> replace_failed(const std::shared_ptr<WarmSttConnection>& failed,
                                                    const std::shared_ptr<WarmSegmentClient>& press_client);
  // A press ended: its socket stays idle for the next press when it may,
  // else it is closed.
  void release(const std::shared_ptr<WarmSttConnection>& connection, bool reusable);
  // Empties the pool first, then closes every socket it held, retiring ones
  // first, one after the other.
  boost::asio::awaitable<void> close_all(base::CancelToken token = {});

  const std::shared_ptr<WarmSttConnection>& current() const { return current_; }
  const std::vector<std::shared_ptr<WarmSttConnection>>& retiring() const { return retiring_; }

 private:
  std::shared_ptr<WarmSttConnection> open(const std::shared_ptr<WarmSegmentClient>& press_client,
                                          std::string fingerprint);
  void expire(const std::shared_ptr<WarmSttConnection>& connection);
  void forget_retiring(const std::shared_ptr<WarmSttConnection>& connection);

  boost::asio::any_io_executor executor_;
  WarmReusePolicy policy_;
  std::function<double()> clock_;
  TimerFactory timer_factory_;
  std::shared_ptr<WarmSttConnection> current_;
  std::vector<std::shared_ptr<WarmSttConnection>> retiring_;
  // An idle timer of a connection that outlives the pool finds it gone.
  std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};

}  // namespace corvane
