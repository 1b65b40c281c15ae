#pragma once
// The asynchronous life cycle of `Corvane`, as coroutines on the engine's
// event loop. Pulls in Asio's awaitable: include it only where the loop runs.
#include <utility>  // Boost 1.74's awaitable.hpp uses std::exchange without it

#include <boost/asio/awaitable.hpp>

#include "corvane/corvane.h"

namespace corvane {

// Binds the engine to the running loop, creates the shut-down signal, starts
// the UI-link listener and takes over the port it bound. A failure (the port
// is taken, the host is not a loopback one) propagates.
boost::asio::awaitable<void> start(Corvane& engine);

// Returns at once before `start`; otherwise when the shut-down signal is set
// (by graceful_shutdown or at the end of the first `stop`). Ends with
// boost::system::system_error(operation_aborted) after cancel_shutdown_waits.
boost::asio::awaitable<void> wait_for_shutdown(Corvane& engine);

// Stops the engine once; a repeat call logs at debug level and returns.
// Sets the shut-down signal at the end.
boost::asio::awaitable<void> stop(Corvane& engine);

// The end of `engine.shutdown`: a short pause so that the command's response
// goes out first, then `stop`, then the shut-down signal.
boost::asio::awaitable<void> graceful_shutdown(Corvane& engine);

}  // namespace corvane
