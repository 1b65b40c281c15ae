#pragma once
// The asynchronous operations of `Corvane`, as coroutines on the engine's
// event loop. Pulls in Asio's awaitable: include it only where the loop is
// driven (the process entry, tests).
#include <string>
#include <utility>

#include <boost/asio/awaitable.hpp>

#include "base/json_fwd.h"
#include "corvane/link/client_command_router.h"
#include "corvane/session/engine.h"

namespace corvane {

// Boots the idle engine: binds it to the loop, starts the UI-link server
// (taking over the port it bound when asked for port 0), loads the
// voice-activity model on a worker thread and announces `session.created`.
// A failure propagates with the steps already done left in place.
boost::asio::awaitable<void> start(Corvane& engine);

// Returns at once before `start`; otherwise once the engine has shut down.
// Ends with system_error(operation_aborted) after cancel_shutdown_waits.
boost::asio::awaitable<void> wait_for_shutdown(Corvane& engine);

// The one full shut-down; a repeat call logs at debug level and returns.
// Every wait on work the engine does not control is bounded.
boost::asio::awaitable<void> stop(Corvane& engine);

// What `engine.shutdown` runs: a short pause so that the command's response
// goes out first, then the shut-down sequence (stop, "Graceful shutdown
// complete — exiting process", the shut-down event) as a task of its own.
boost::asio::awaitable<void> graceful_shutdown(Corvane& engine);

// start, then wait for SIGINT or SIGTERM, then stop.
boost::asio::awaitable<void> run_forever(Corvane& engine);

// The session operations the command router calls.
boost::asio::awaitable<void> start_pipeline(Corvane& engine, StartPipelineArgs args);
boost::asio::awaitable<void> stop_pipeline(Corvane& engine, std::string request_id = {});
boost::asio::awaitable<base::Json> prime_capture(Corvane& engine);

}  // namespace corvane
