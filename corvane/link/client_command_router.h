#pragma once
// The application-layer adapter between the UI link and the engine's
// services. The WebSocket server hands every command frame (type and whole
// parsed map) to `handle`; the router looks the type up in a fixed route
// table, runs the handler, and gives back the response map that the server
// sends on the same connection.
//
// Every response is a plain map whose keys come in this order: `type` (the
// command type followed by ".response"), `request_id` (echoed as it came,
// "" when absent), `success` (every command but "devices.list"), the
// handler's own fields, and `error` (a text) when `success` is false. An
// unknown type gets no response; a failure that a handler does not catch
// leaves `handle` (the server logs it and sends nothing).
//
// Command fields are read leniently: a default applies only to an absent
// field (a present null stays null); a *truth value* is false for null,
// false, 0, "", [] and {}; a *text form* keeps a text and prints any other
// value the way log lines do (True, False, None, decimal numbers).
//
// Everything runs on the engine's event loop. The router owns none of its
// collaborators and keeps no state between commands beyond the detached
// tasks it runs itself when it has no spawner.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "base/json_fwd.h"
#include "base/secret.h"
#include "corvane/commit/caret_context_sync.h"
#include "corvane/link/ws_connection.h"
#include "corvane/records/session_start.h"

namespace base {
class TaskGroup;
}

namespace corvane {

class AudioThread;
class CommitBoundaryDetector;
class EventBus;
class MicCapture;
class PhoneticCorrector;
class PostEditPort;
class RegexFormatter;
struct Session;
namespace schemas {
struct DocumentPostEditRequest;
}

// Operations of the orchestrator that the handlers call. Those marked
// optional may be left empty; the others must be set.
struct RouterCallbacks {
  // Starts a session. Raises PipelineStartupError when the start fails with a
  // message worded for the user, any other failure as it arises.
  std::function<boost::asio::awaitable<void>(StartPipelineArgs)> start_pipeline;
  // Stops the running session (started detached by "session.stop").
  std::function<boost::asio::awaitable<void>(std::string request_id)> stop_pipeline;
  // Replaces the engine's context with the text before the caret.
  std::function<boost::asio::awaitable<void>(std::u32string tail_text)> sync_context_tail;
  std::function<void(const CaretContextUpdate&)> update_caret_context;  // optional
  std::function<void(bool enabled)> set_literal_transcript;            // optional
  // Full engine shut-down (started detached on a later loop turn).
  std::function<boost::asio::awaitable<void>()> graceful_shutdown;
  // The backend bearer token; empty clears it. Optional.
  std::function<void(const base::Secret& token)> update_auth_token;
  std::function<void(const std::vector<std::string>& phrases)> on_macro_phrases;  // optional
  std::function<void()> on_device_selected;                                      // optional
  // Resumes a warm-held microphone ahead of "session.start"; gives
  // {success, warm_resume, already_running[, error]}. Optional.
  std::function<boost::asio::awaitable<base::Json>()> prime_capture;
  // Waits, bounded, for the microphone host to finish initialising; the
  // device commands and the session start await it before they touch the
  // microphone. Given the command's type. Optional.
  std::function<boost::asio::awaitable<void>(std::string command)> wait_for_audio_host;
  // Starts a detached task (the orchestrator's task group, which keeps it
  // for shut-down and logs its failure). When empty the router runs it in a
  // task group of its own, which logs its failure too.
  std::function<void(boost::asio::awaitable<void> task)> spawn_detached;
};

// Everything the router is built with. The orchestrator owns all of it and
// outlives the router.
struct RouterCollaborators {
  MicCapture& mic;
  const Session& session;  // the record the orchestrator updates
  CommitBoundaryDetector& boundary_detector;
  RegexFormatter& formatter;
  EventBus& event_bus;
  SessionClientSettings& session_settings;
  PostEditPort* macro_post_editor = nullptr;  // absent when post-edit is off
  PhoneticCorrector* phonetic_corrector = nullptr;
  AudioThread* audio_thread = nullptr;
  RouterCallbacks callbacks;
};

class ClientCommandRouter {
 public:
  // Validates nothing.
  explicit ClientCommandRouter(RouterCollaborators collaborators);

  // The response map of the command's handler, or nothing for a type without
  // a route (logged at debug level). Fits the server's command hook through
  // co_spawn. `data` is the whole command map.
  boost::asio::awaitable<std::optional<base::Json>> handle(ConnectionRef connection,
                                                           std::string msg_type,
                                                           base::Json data);

  using Handler = boost::asio::awaitable<std::optional<base::Json>> (ClientCommandRouter::*)(
      const ConnectionRef&, const base::Json&);
  struct Route {
    std::string_view type;
    Handler handler;
    // Touches the microphone: waits for its host's initialise first.
    bool needs_audio_host = false;
  };

 private:
  // Device and capture commands.
  boost::asio::awaitable<std::optional<base::Json>> devices_list(const ConnectionRef&, const base::Json&);
  boost::asio::awaitable<std::optional<base::Json>> audio_sync_local_devices(const ConnectionRef&, const base::Json&);
  boost::asio::awaitable<std::optional<base::Json>> audio_select_device(const ConnectionRef&, const base::Json&);
  boost::asio::awaitable<std::optional<base::Json>> audio_prime_capture(const ConnectionRef&, const base::Json&);
  boost::asio::awaitable<base::Json> switch_device_on_audio_thread(
      std::optional<std::string> device_name, std::optional<std::string> device_id,
      std::optional<std::string> windows_endpoint_id, bool require_exact_open);
  // Session life cycle.
  boost::asio::awaitable<std::optional<base::Json>> engine_shutdown(const ConnectionRef&, const base::Json&);
  boost::asio::awaitable<std::optional<base::Json>> session_start(const ConnectionRef&, const base::Json&);
  boost::asio::awaitable<std::optional<base::Json>> session_stop(const ConnectionRef&, const base::Json&);
  // Live context and token.
  boost::asio::awaitable<std::optional<base::Json>> session_set_literal_transcript(const ConnectionRef&, const base::Json&);
  boost::asio::awaitable<std::optional<base::Json>> context_caret(const ConnectionRef&, const base::Json&);
  boost::asio::awaitable<std::optional<base::Json>> context_sync_tail(const ConnectionRef&, const base::Json&);
  boost::asio::awaitable<std::optional<base::Json>> auth_token_update(const ConnectionRef&, const base::Json&);
  // Command hints and personal dictionary.
  boost::asio::awaitable<std::optional<base::Json>> commands_configure(const ConnectionRef&, const base::Json&);
  boost::asio::awaitable<std::optional<base::Json>> personal_dictionary_update(const ConnectionRef&, const base::Json&);
  // Post-edit.
  boost::asio::awaitable<std::optional<base::Json>> document_post_edit(const ConnectionRef&, const base::Json&);
  boost::asio::awaitable<std::optional<base::Json>> macro_post_edit(const ConnectionRef&, const base::Json&);
  boost::asio::awaitable<std::optional<base::Json>> run_post_edit(
      schemas::DocumentPostEditRequest request, base::Json request_id, std::string response_type,
      std::string unavailable_error, std::string failure_prefix);

  // Starts `task` detached through the orchestrator's spawner, or in the
  // router's own group on `executor` (as `name`) when there is none.
  void start_detached(const boost::asio::any_io_executor& executor, std::string name,
                      boost::asio::awaitable<void> task);

  static const Route kRoutes[15];

  RouterCollaborators c_;
  // Post-edits awaiting the port; on the loop only.
  std::shared_ptr<base::TaskGroup> detached_tasks_;  // made on first use, without spawn_detached
};

}  // namespace corvane
