/*
 * Carries a socket from press to press. The pool's acquire returns the current connection or a
 * fresh one, to be taken up with begin_press or start; wait_press_end returns when the press is
 * over, and release either closes the connection or arms its idle timer. A later acquire may pick
 * it up again within the window, otherwise the timer leads to expire, which closes it. The run
 * task belongs to the connection throughout, so the end of a press and the end of the socket are
 * separate events.
 */
#include "corvane/stt/warm_stt_pool.h"

#include <algorithm>
#include <chrono>
#include <exception>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>

#include "base/duration.h"
#include "base/failure.h"
#include "base/log.h"

namespace corvane {

namespace asio = boost::asio;

namespace {

const base::log::Logger& logger() {
  static const base::log::Logger log("corvane.warm_stt");
  return log;
}

double steady_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The timer and the flag are shared with the completion handler, so a handler that is already
// queued still finds both after this object is gone. Destroying the object cancels it, so the
// holder must keep it for the callback to run.
class SteadyTimer final : public Cancellable {
 public:
  SteadyTimer(const asio::any_io_executor& executor, double delay_s, std::function<void()> callback)
      : timer_(std::make_shared<asio::steady_timer>(executor)), cancelled_(std::make_shared<bool>(false)) {
    timer_->expires_after(std::chrono::duration_cast<asio::steady_timer::duration>(
        std::chrono::duration<double>(std::max(0.0, delay_s))));
    // The completion may already be queued when cancel runs: the flag
    // keeps it from calling back.
    timer_->async_wait([timer = timer_, cancelled = cancelled_, callback = std::move(callback)](
                           const boost::system::error_code& ec) {
      if (!ec && !*cancelled) callback();
    });
  }
  ~SteadyTimer() override { cancel(); }
  void cancel() override {
    *cancelled_ = true;
    timer_->cancel();
  }

 private:
  std::shared_ptr<asio::steady_timer> timer_;
  std::shared_ptr<bool> cancelled_;
};

}  // namespace

TimerFactory steady_timer_factory(asio::any_io_executor executor) {
  return [executor](double delay_s, std::function<void()> callback) -> std::unique_ptr<Cancellable> {
    return std::make_unique<SteadyTimer>(executor, delay_s, std::move(callback));
  };
}

WarmSttConnection::WarmSttConnection(std::shared_ptr<WarmSegmentClient> client, std::string fingerprint,
                                     std::function<double()> clock, asio::any_io_executor executor)
    : client_(std::move(client)),
      fingerprint_(std::move(fingerprint)),
      clock_(std::move(clock)),
      executor_(std::move(executor)) {}

WarmSttConnection::~WarmSttConnection() { cancel_idle_timer(); }

// A connection that was opened but not started has no task and reads as not alive, so another
// acquire at that point decides "closed".
bool WarmSttConnection::alive() const { return run_task_.valid() && !run_task_.done(); }

WarmSocketState WarmSttConnection::state() const {
  WarmSocketState state;
  state.alive = alive();
  state.warm = client_->warm_segments_active();
  state.idle = client_->segment_idle();
  state.ended_cleanly = client_->segment_ended_cleanly();
  state.idle_since = idle_since_;
  state.fingerprint = fingerprint_;
  return state;
}

void WarmSttConnection::start(audio::AudioRingBuffer& ring, PressOwner owner) {
  set_owner(owner);
  presses_ = 1;
  // The task belongs to the connection, not to the press: a press ending
  // does not end the socket.
  run_task_ = base::spawn_task(executor_, "stt-connection", [client = client_, ring = &ring](base::CancelToken token) {
    return client->run(*ring, std::move(token));
  });
}

asio::awaitable<void> WarmSttConnection::begin_press(std::shared_ptr<WarmSegmentClient> press_client,
                                                     audio::AudioRingBuffer& ring, PressOwner owner,
                                                     base::CancelToken token) {
  // The timer is stopped and the owner set before the first suspension, so the idle window cannot
  // close the socket while the hand-over is in progress.
  cancel_idle_timer();
  idle_since_.reset();
  set_owner(owner);
  ++presses_;
  // The hooks move over before the segment begins, so what the new segment reports goes to this
  // press and not to the previous one.
  client_->adopt_press_hooks(*press_client);
  co_await client_->begin_warm_segment(press_client->session_id(), ring.open_stt_reader(), std::move(token));
}

asio::awaitable<void> WarmSttConnection::wait_press_end(base::CancelToken token) {
  using namespace asio::experimental::awaitable_operators;
  const base::TaskHandle segment_end = base::spawn_task(
      executor_, "stt-segment-end", [client = client_](base::CancelToken wait_token) {
        return client->wait_segment_end(std::move(wait_token));
      });
  // However the wait ends, the segment-end wait must not outlive it.
  struct CancelOnExit {
    const base::TaskHandle& task;
    ~CancelOnExit() {
      if (!task.done()) task.cancel();
    }
  } cancel_on_exit{segment_end};
  if (run_task_.valid() && !run_task_.done()) {
    // Whichever ends first ends the wait: the segment on a healthy socket, or the run task when
    // the socket goes down and no segment end may come. Only the wait on the run task is dropped,
    // not the task itself.
    co_await (segment_end.wait(std::nullopt, token) || run_task_.wait(std::nullopt, token));
  } else {
    token.throw_if_cancelled();
  }
  // A run task that was cancelled or finished without error counts as a normal end of the press;
  // only a real failure is thrown on.
  if (run_task_.valid() && run_task_.done() && !run_task_.cancelled() && run_task_.error()) {
    std::rethrow_exception(run_task_.error());
  }
}

void WarmSttConnection::mark_idle(double idle_window_s, const TimerFactory& timer_factory,
                                  std::function<void()> on_expire) {
  idle_since_ = clock_();
  cancel_idle_timer();
  idle_timer_ = timer_factory(idle_window_s, std::move(on_expire));
}

void WarmSttConnection::close() {
  cancel_idle_timer();
  idle_since_.reset();
  client_->close_warm_connection();
}

asio::awaitable<void> WarmSttConnection::aclose(double timeout_s, base::CancelToken token) {
  close();
  if (!run_task_.valid() || run_task_.done()) co_return;
  const auto bound = base::seconds(std::max(0.0, timeout_s));
  // A time-out of this wait does not cancel the task; the caller's
  // cancellation propagates from here and leaves it running.
  const bool ended = co_await run_task_.wait(bound, token);
  // A task that ended normally or by cancellation needs nothing more. A time-out or a failure goes
  // on to the cancellation, so with 2 s the two waits take about 4 s at most.
  if (ended && !(run_task_.error() && !run_task_.cancelled())) co_return;
  run_task_.cancel();
  if (!co_await run_task_.wait(bound, token)) {
    logger().warning("warm STT socket task still running {:.1f}s after its cancellation \u2014 leaving it (presses={})",
                     std::max(0.0, timeout_s), presses_);
  }
}

// Also reached from the timer's own callback, through expire and close. The completion handler
// holds that callback, not the timer object, so dropping the timer here does not destroy the
// callback that is running.
void WarmSttConnection::cancel_idle_timer() {
  if (!idle_timer_) return;
  idle_timer_->cancel();
  idle_timer_.reset();
}

// The default timer factory takes the member executor_, as the parameter has been moved from by
// then. This relies on executor_ being declared before timer_factory_.
WarmSttPool::WarmSttPool(asio::any_io_executor executor, WarmReusePolicy policy, WarmSttPoolOptions options)
    : executor_(std::move(executor)),
      policy_(policy),
      clock_(options.clock ? std::move(options.clock) : std::function<double()>(steady_seconds)),
      timer_factory_(options.timer_factory ? std::move(options.timer_factory) : steady_timer_factory(executor_)) {}

std::pair<std::shared_ptr<WarmSttConnection>, std::string_view> WarmSttPool::acquire(
    const std::shared_ptr<WarmSegmentClient>& press_client) {
  std::string fingerprint = press_fingerprint(press_client->connect_config_frame(), press_client->auth_token());
  const std::optional<WarmSocketState> state =
      current_ ? std::optional<WarmSocketState>(current_->state()) : std::nullopt;
  const std::string_view decision = policy_.decide(state, fingerprint, clock_());
  if (decision == REUSE_REUSED) return {current_, decision};
  if (current_) {
    // Tests the state and not the decision: a first press still connecting is answered
    // "server_declined", yet it is streaming and must be retired rather than closed.
    if (state->alive && !state->idle) {
      // Another press still streams on it: closing it now would cut that
      // press off.
      current_->set_retire_after_press();
      retiring_.push_back(current_);
    } else {
      current_->close();
    }
  }
  return {open(press_client, std::move(fingerprint)), decision};
}

std::shared_ptr<WarmSttConnection> WarmSttPool::replace_failed(const std::shared_ptr<WarmSttConnection>& failed,
                                                               const std::shared_ptr<WarmSegmentClient>& press_client) {
  failed->close();
  forget_retiring(failed);
  if (current_ == failed) current_.reset();
  // The fingerprint was matched against this press already.
  return open(press_client, failed->fingerprint());
}

// The caller's word is not enough: the connection must also be current, not retired, alive,
// confirmed warm and cleanly ended. A retired connection fails here, which is how it gets closed
// when its press ends.
void WarmSttPool::release(const std::shared_ptr<WarmSttConnection>& connection, bool reusable) {
  bool keep = reusable && current_ == connection && !connection->retire_after_press() && connection->alive();
  if (keep) {
    const WarmSocketState state = connection->state();
    keep = state.warm && state.ended_cleanly;
  }
  if (!keep) {
    connection->close();
    forget_retiring(connection);
    // When a retired press ends, current_ already names a newer socket, which must stay.
    if (current_ == connection) current_.reset();
    return;
  }
  connection->set_owner(nullptr);
  connection->mark_idle(policy_.idle_window_s, timer_factory_,
                        [this, pool = std::weak_ptr<const bool>(alive_),
                         weak = std::weak_ptr<WarmSttConnection>(connection)] {
                          const std::shared_ptr<WarmSttConnection> expired = weak.lock();
                          if (pool.lock() && expired) expire(expired);
                        });
}

void WarmSttPool::expire(const std::shared_ptr<WarmSttConnection>& connection) {
  // A press took the socket over after the timer fired.
  if (connection->owner() != nullptr) return;
  logger().info("warm STT socket idle for {:.0f}s \u2014 closing (presses={})", policy_.idle_window_s,
                connection->presses());
  connection->close();
  if (current_ == connection) current_.reset();
}

asio::awaitable<void> WarmSttPool::close_all(base::CancelToken token) {
  // Emptied before the first suspension, so an acquire during the waits cannot be given a socket
  // that is closing, and a release finds its connection no longer current and does not keep it.
  std::vector<std::shared_ptr<WarmSttConnection>> closing = std::move(retiring_);
  retiring_.clear();
  if (current_) closing.push_back(std::move(current_));
  current_.reset();
  for (const std::shared_ptr<WarmSttConnection>& connection : closing) co_await connection->aclose(2.0, token);
}

std::shared_ptr<WarmSttConnection> WarmSttPool::open(const std::shared_ptr<WarmSegmentClient>& press_client,
                                                     std::string fingerprint) {
  // Shares the pool's clock, because decide subtracts the connection's idle mark from the pool's
  // present time and both must count from the same origin. The connection is not started here.
  current_ = std::make_shared<WarmSttConnection>(press_client, std::move(fingerprint), clock_, executor_);
  return current_;
}

void WarmSttPool::forget_retiring(const std::shared_ptr<WarmSttConnection>& connection) {
  retiring_.erase(std::remove(retiring_.begin(), retiring_.end(), connection), retiring_.end());
}

}  // namespace corvane
