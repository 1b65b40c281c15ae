/*
 * Binds a loopback TCP listener on an event loop, lets callers wait for shut-down, and closes the
 * listener when the engine stops. The coroutines and the member functions share one Impl: its
 * flags carry the outcome, while the timer only wakes the waiters so that they read the flags
 * again. A wait can block only once start has created that timer. Impl has no lock, so start,
 * waits and stop belong on the same loop.
 */
#include "corvane/corvane.h"

#include <limits>
#include <optional>
#include <stdexcept>
#include <utility>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "base/log.h"
#include "corvane/corvane_lifecycle.h"

namespace corvane {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

const base::log::Logger& logger() {
  static const base::log::Logger log("corvane.corvane");
  return log;
}

// The loopback address the UI link listens on: "localhost" is the IPv4
// loopback; any other host must be a loopback address.
asio::ip::address listen_address(const std::string& host) {
  if (host == "localhost") return asio::ip::address_v4::loopback();
  boost::system::error_code ec;
  const auto address = asio::ip::make_address(host, ec);
  if (ec || !address.is_loopback()) {
    throw std::invalid_argument("The UI link listens on loopback only, not on " + host);
  }
  return address;
}

// The range is checked before the cast, which would otherwise wrap: 65536 would become 0, a
// request for any free port. 65535 passes and -1 throws.
std::uint16_t listen_port(std::int64_t port) {
  if (port < 0 || port > std::numeric_limits<std::uint16_t>::max()) {
    throw std::invalid_argument("UI-link port out of range: " + std::to_string(port));
  }
  return static_cast<std::uint16_t>(port);
}

}  // namespace

// The shut-down signal is a timer that never expires by itself: cancelling
// it wakes the waiters, which then read shutdown_set and waits_cancelled.
struct Corvane::Impl {
  CorvaneSettings settings;
  Session session;
  std::int64_t port = 0;
  std::optional<tcp::acceptor> listener;
  std::optional<asio::steady_timer> shutdown_signal;
  bool shutdown_set = false;
  bool waits_cancelled = false;
  bool started = false;
  bool stopped = false;

  // The flag is set before the cancel because woken waiters decide by it. Without a timer the flag
  // alone is kept.
  void set_shutdown() {
    shutdown_set = true;
    if (shutdown_signal) shutdown_signal->cancel();
  }
};

Corvane::Corvane(CorvaneSettings settings) : impl_(std::make_unique<Impl>()) {
  impl_->settings = std::move(settings);
  // Read from the stored settings, since the parameter has just been moved from.
  impl_->port = impl_->settings.ws_port;
  impl_->session.vad_soft_pause_ms = impl_->settings.vad_soft_pause_ms;
  impl_->session.vad_hard_pause_ms = impl_->settings.vad_hard_pause_ms;
  impl_->session.llm_timeout_ms = impl_->settings.llm_timeout_ms;
  impl_->session.llm_min_dispatch_interval_ms = impl_->settings.llm_min_dispatch_interval_ms;
  impl_->session.llm_max_pending_age_ms = impl_->settings.llm_max_pending_age_ms;
}

// Defaulted here, where Impl is complete, because unique_ptr needs the full type to delete it. A
// moved-from engine has no Impl, so its accessors must not be called.
Corvane::~Corvane() = default;
Corvane::Corvane(Corvane&&) noexcept = default;
Corvane& Corvane::operator=(Corvane&&) noexcept = default;

const CorvaneSettings& Corvane::settings() const { return impl_->settings; }
std::int64_t Corvane::ws_port() const { return impl_->port; }
const Session& Corvane::session() const { return impl_->session; }
bool Corvane::started() const { return impl_->started; }
bool Corvane::stopped() const { return impl_->stopped; }

void Corvane::cancel_shutdown_waits() {
  // If the shut-down signal is set as well, it wins: waiters test shutdown_set first and return
  // normally.
  impl_->waits_cancelled = true;
  if (impl_->shutdown_signal) impl_->shutdown_signal->cancel();
}

void Corvane::detach_from_loop() {
  if (impl_->listener) {
    boost::system::error_code ignored;
    impl_->listener->close(ignored);
  }
  impl_->listener.reset();
  impl_->shutdown_signal.reset();
}

asio::awaitable<void> start(Corvane& engine) {
  Corvane::Impl& impl = engine.impl();
  const auto executor = co_await asio::this_coro::executor;
  impl.shutdown_signal.emplace(executor, asio::steady_timer::time_point::max());
  impl.started = true;
  logger().info("Starting Corvane engine (session_id={})", impl.session.session_id);

  const tcp::endpoint endpoint(listen_address(impl.settings.ws_host), listen_port(impl.settings.ws_port));
  tcp::acceptor listener(executor);
  listener.open(endpoint.protocol());
  listener.set_option(tcp::acceptor::reuse_address(true));
  listener.bind(endpoint);
  listener.listen();
  impl.port = listener.local_endpoint().port();
  // Stored only after every step succeeded; if one throws, the local acceptor closes its socket
  // and Impl holds no listener.
  impl.listener.emplace(std::move(listener));

  logger().info("Corvane ready on ws://{}:{} -- pipeline idle, waiting for session.start", impl.settings.ws_host,
                impl.port);
}

asio::awaitable<void> wait_for_shutdown(Corvane& engine) {
  Corvane::Impl& impl = engine.impl();
  if (!impl.shutdown_signal) co_return;
  while (!impl.shutdown_set) {
    if (impl.waits_cancelled) throw boost::system::system_error(asio::error::operation_aborted);
    boost::system::error_code ec;
    // A cancel arrives as an error code instead of an exception, so the loop can tell a shut-down
    // from a cancelled wait by the flags.
    co_await impl.shutdown_signal->async_wait(asio::redirect_error(asio::use_awaitable, ec));
  }
}

asio::awaitable<void> stop(Corvane& engine) {
  Corvane::Impl& impl = engine.impl();
  if (impl.stopped) {
    logger().debug("Engine already stopped, ignoring repeat stop()");
    co_return;
  }
  impl.stopped = true;
  if (impl.listener) {
    boost::system::error_code ignored;
    impl.listener->close(ignored);
    impl.listener.reset();
  }
  logger().info("Engine stopped");
  // Comes last, so a woken waiter finds the listener already closed.
  impl.set_shutdown();
}

asio::awaitable<void> graceful_shutdown(Corvane& engine) {
  const auto executor = co_await asio::this_coro::executor;
  asio::steady_timer pause(executor, std::chrono::milliseconds(100));
  co_await pause.async_wait(asio::use_awaitable);
  co_await stop(engine);
  logger().info("Graceful shutdown complete \u2014 exiting process");
  engine.impl().set_shutdown();
}

}  // namespace corvane
