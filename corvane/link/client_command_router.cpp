/*
 * Takes one client message at a time, finds its type in a fixed table and runs the matching
 * coroutine, whose JSON return value is the reply. The handlers share the collaborators in `c_`:
 * they check the payload, call the microphone, the boundary detector, the formatter or an engine
 * callback, and turn the outcome into a `<type>.response` object. Long work such as a stop or a
 * shutdown goes to a detached task, so the reply does not wait for it. Most refusals come back as
 * a failure reply; cancellation, and a bad dictionary entry, leave as exceptions.
 */
#include "corvane/link/client_command_router.h"

#include <algorithm>
#include <exception>
#include <set>
#include <stdexcept>
#include <string_view>
#include <utility>

#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>

#include "base/failure.h"
#include "base/json.h"
#include "base/log.h"
#include "base/task_group.h"
#include "base/text_forms.h"
#include "base/unicode.h"
#include "base/utf.h"
#include "corvane/audio/audio_thread.h"
#include "corvane/audio/mic_capture_interface.h"
#include "corvane/commands/prefix_matcher.h"
#include "corvane/format/phonetic_corrector.h"
#include "corvane/format/regex_formatter.h"
#include "corvane/intake/commit_boundary.h"
#include "corvane/link/event_bus.h"
#include "corvane/postedit/document_post_edit.h"
#include "corvane/postedit/macro_post_edit.h"
#include "corvane/postedit/post_edit_port_async.h"
#include "corvane/records/command_values.h"
#include "corvane/records/models.h"
#include "corvane/records/record_json.h"

namespace corvane {

namespace asio = boost::asio;
namespace cv = command_values;
using base::Json;
using Response = asio::awaitable<std::optional<Json>>;

namespace {

// Built on first use inside the function, so code that logs during static initialisation does not
// depend on the order in which translation units start up.
const base::log::Logger& logger() {
  static const base::log::Logger log("corvane.client_command_router");
  return log;
}

// A ceiling on what the client may ask for, applied only to a positive request; it is not a
// default.
constexpr std::int64_t kMaxCommandHoldMs = 5000;
// This and the next constant are floors: a shorter limit from the client is raised to them, not
// refused.
constexpr double kMinIdleTimeoutS = 10.0;
constexpr double kMinMaxDurationS = 60.0;
constexpr std::string_view kSystemDefault = "system default";
constexpr std::string_view kMicStartFailure = "mic_start_failure";

// The pointer looks into `data`, so it is good only as long as that object lives and is not
// changed. Absence is a null pointer, which keeps it apart from a member that is present and holds
// JSON null.
const Json* member(const Json& data, std::string_view key) { return record_json::member(data, key); }

// The field's value, or `fallback` when the field is absent (a present null
// stays null).
Json field(const Json& data, std::string_view key, Json fallback) {
  // The caller gets its own copy in either case, so the result may outlive `data`.
  const Json* value = member(data, key);
  return value ? *value : std::move(fallback);
}

// Kept as JSON and not turned into a text, so that the reply echoes the type the client sent: 7
// goes back as 7 and not as \"7\". An absent id becomes an empty text.
Json request_id_of(const Json& data) { return field(data, "request_id", ""); }

// An identifier that came "as it came", for the places that need a text: a
// false value gives "", a text stays, anything else gives its text form.
std::string id_text(const Json& value) {
  if (!cv::truthy(value)) return {};
  return cv::text_form(value);
}

// A text for log lines, or `empty` when the value is false.
std::string text_or(const Json& value, std::string_view empty) {
  return cv::truthy(value) ? base::log_clip(cv::text_form(value)) : std::string(empty);
}

// The common start of a reply. The type is derived from the command, so \"session.stop\" gives
// \"session.stop.response\"; a handler must therefore pass exactly the command name the client
// used.
Json response(std::string_view command, const Json& request_id) {
  Json out = Json::object();
  out["type"] = std::string(command) + ".response";
  out["request_id"] = request_id;
  return out;
}

// The error text goes to the client as it stands, so what is passed here must be fit to be shown
// there. Details meant for the log are logged by the caller.
Json failure(std::string_view command, const Json& request_id, std::string_view error) {
  Json out = response(command, request_id);
  out["success"] = false;
  out["error"] = std::string(error);
  return out;
}

Json success(std::string_view command, const Json& request_id) {
  Json out = response(command, request_id);
  out["success"] = true;
  return out;
}

// Goes through UTF-32 so that stripping and lower-casing work on code points and not on single
// bytes; a letter outside ASCII would otherwise be missed or split.
std::string trimmed_lower(const std::string& utf8) {
  const std::u32string text = base::utf8_to_u32(utf8);
  return base::u32_to_utf8(base::unicode::to_lower(base::unicode::strip(text)));
}

// Lets a macro edit run on the document path: the cursor becomes the anchor and the placeholders
// become protected spans with an empty third value. Fields the macro form does not have keep the
// defaults of the document request.
schemas::DocumentPostEditRequest document_request_from_macro(
    const schemas::MacroPostEditRequest& macro) {
  schemas::DocumentPostEditRequest request;
  request.target_text = macro.macro_text;
  request.anchor_offset = macro.cursor_offset;
  for (const auto& span : macro.placeholder_spans) {
    request.protected_spans.push_back({span.start, span.end, ""});
  }
  request.max_span_chars = macro.max_span_chars;
  request.dispatch_id = macro.dispatch_id;
  request.profile = "macro";
  request.preserve_numbers = true;
  request.preserve_protected_spans = true;
  // Has to come last, since it works on the finished request; a field set after it would go out
  // without having been normalised.
  schemas::normalize(request);
  return request;
}

// A field by field copy from the validated request to the editor's arguments. A field added to the
// request has to be added here too, or it is dropped without any error.
PostEditArguments post_edit_arguments(const schemas::DocumentPostEditRequest& request) {
  PostEditArguments args;
  args.target_text = request.target_text;
  args.anchor_offset = request.anchor_offset;
  args.protected_spans = request.protected_spans;
  args.context_before = request.context_before;
  args.context_after = request.context_after;
  args.max_span_chars = request.max_span_chars;
  // An empty id counts as none given: the argument then keeps its own default instead of being set
  // to an empty text.
  if (!request.dispatch_id.empty()) args.dispatch_id = request.dispatch_id;
  args.profile = request.profile;
  args.custom_instructions = request.custom_instructions;
  args.user_hints = request.user_hints;
  args.system_prompt = request.system_prompt;
  args.preserve_numbers = request.preserve_numbers;
  args.preserve_protected_spans = request.preserve_protected_spans;
  args.target_revision = request.target_revision;
  args.target_hash = request.target_hash;
  args.structure_hints = request.structure_hints;
  args.span_metadata = request.span_metadata;
  args.command_spans = request.command_spans;
  return args;
}

}  // namespace

// The third value marks the commands that must wait for the audio host before they run; an entry
// without it takes the member's default. The bound is part of the definition, so a sixteenth route
// does not compile until the bound is raised here and in the class.
const ClientCommandRouter::Route ClientCommandRouter::kRoutes[15] = {
    {"devices.list", &ClientCommandRouter::devices_list, true},
    {"audio.sync_local_devices", &ClientCommandRouter::audio_sync_local_devices, true},
    {"audio.select_device", &ClientCommandRouter::audio_select_device, true},
    {"audio.prime_capture", &ClientCommandRouter::audio_prime_capture, true},
    {"engine.shutdown", &ClientCommandRouter::engine_shutdown},
    {"session.start", &ClientCommandRouter::session_start, true},
    {"session.stop", &ClientCommandRouter::session_stop},
    {"session.set_literal_transcript", &ClientCommandRouter::session_set_literal_transcript},
    {"commands.configure", &ClientCommandRouter::commands_configure},
    {"personal_dictionary.update", &ClientCommandRouter::personal_dictionary_update},
    {"context.caret", &ClientCommandRouter::context_caret},
    {"context.sync_tail", &ClientCommandRouter::context_sync_tail},
    {"document.post_edit", &ClientCommandRouter::document_post_edit},
    {"macro.post_edit", &ClientCommandRouter::macro_post_edit},
    {"auth.token_update", &ClientCommandRouter::auth_token_update},
};

ClientCommandRouter::ClientCommandRouter(RouterCollaborators collaborators)
    : c_(std::move(collaborators)) {}

// `connection` and `data` are taken by value so that they live in this coroutine's frame. The
// handlers receive references to them and may suspend, which works because this coroutine awaits
// the handler and keeps its frame until the handler is done. Starting a handler detached would
// leave those references dangling.
Response ClientCommandRouter::handle(ConnectionRef connection, std::string msg_type, Json data) {
  for (const Route& route : kRoutes) {
    if (route.type != msg_type) continue;
    // The wait comes after the match, so an unknown message never waits. Without the callback the
    // handler runs at once.
    if (route.needs_audio_host && c_.callbacks.wait_for_audio_host) {
      co_await c_.callbacks.wait_for_audio_host(msg_type);
    }
    co_return co_await (this->*route.handler)(connection, data);
  }
  // No value, as opposed to a failure reply, tells the caller that no route took the message.
  logger().debug("Unknown client command: {}", base::log_clip(msg_type));
  co_return std::nullopt;
}

// Runs a task whose end nobody here awaits. The engine's own spawner has priority when it is set,
// and then neither the executor nor the name is used.
void ClientCommandRouter::start_detached(const asio::any_io_executor& executor, std::string name,
                                         asio::awaitable<void> task) {
  if (c_.callbacks.spawn_detached) {
    c_.callbacks.spawn_detached(std::move(task));
    return;
  }
  // The group is made on the first detached task and kept for later ones, so it stays bound to the
  // executor of that first call; executors passed later are not looked at.
  if (!detached_tasks_) {
    detached_tasks_ = std::make_shared<base::TaskGroup>(executor, "detached_command", logger().name());
  }
  detached_tasks_->spawn_awaitable(std::move(name), std::move(task));
}

// ---------------------------------------------------------------------------
// Device and capture commands

Response ClientCommandRouter::devices_list(const ConnectionRef&, const Json& data) {
  const Json request_id = request_id_of(data);
  Json devices = Json::array();
  for (const auto& entry : c_.mic.list_devices()) devices.push_back(entry);
  // A missing identifier is sent as JSON null and not as an empty text, so the client can tell
  // \"none known\" from a value.
  auto or_null = [](const std::optional<std::string>& value) {
    return value ? Json(*value) : Json(nullptr);
  };
  Json out = response("devices.list", request_id);
  out["devices"] = std::move(devices);
  out["current_device"] = or_null(c_.mic.device_name());
  out["current_device_id"] = or_null(c_.mic.device_id());
  out["current_windows_endpoint_id"] = or_null(c_.mic.windows_endpoint_id());
  co_return out;
}

Response ClientCommandRouter::audio_sync_local_devices(const ConnectionRef&, const Json& data) {
  constexpr std::string_view kType = "audio.sync_local_devices";
  const Json request_id = request_id_of(data);
  const Json devices = field(data, "devices", Json::array());
  // An absent `devices` has already become an empty list and passes here, so it syncs an empty
  // list. A present null or any other type is refused before the microphone sees it.
  if (!devices.is_array()) co_return failure(kType, request_id, "devices must be a list");
  const std::int64_t count = c_.mic.sync_local_devices(devices);
  Json out = success(kType, request_id);
  out["count"] = count;
  co_return out;
}

// The selectors are taken by value because this is a coroutine: they have to survive in its frame
// until the audio thread has finished with them.
asio::awaitable<Json> ClientCommandRouter::switch_device_on_audio_thread(
    std::optional<std::string> device_name, std::optional<std::string> device_id,
    std::optional<std::string> windows_endpoint_id, bool require_exact_open) {
  // Captures by reference, which holds only because the result is awaited below: the frame with
  // the parameters stays alive while the audio thread runs the call.
  auto call = [&] {
    return c_.mic.switch_device(device_name, device_id, windows_endpoint_id, require_exact_open);
  };
  // The switch may stop and reopen streams; on the audio thread it runs where
  // the capture interfaces live while the loop keeps serving.
  if (c_.audio_thread && c_.audio_thread->is_alive()) {
    co_return co_await c_.audio_thread->run_for_result(call);
  }
  // Without a live audio thread the switch runs right here and holds up the loop until it returns.
  co_return call();
}

Response ClientCommandRouter::audio_select_device(const ConnectionRef&, const Json& data) {
  constexpr std::string_view kType = "audio.select_device";
  const Json request_id = request_id_of(data);
  // A selector is given when it is not a false value; an empty one is passed
  // on as absent.
  auto selector = [&](std::string_view key) -> std::optional<std::string> {
    // With this reading `\"device_id\": \"\"` or null is the same as no `device_id` at all, so a
    // request holding nothing but empty selectors is refused below and does not reach the
    // microphone.
    const Json* value = member(data, key);
    if (!value || !cv::truthy(*value)) return std::nullopt;
    return cv::text_form(*value);
  };
  const std::optional<std::string> device_name = selector("device_name");
  const std::optional<std::string> device_id = selector("device_id");
  const std::optional<std::string> windows_endpoint_id = selector("windows_endpoint_id");
  const Json* exact = member(data, "require_exact_open");
  const bool require_exact_open = exact && cv::truthy(*exact);
  if (!device_name && !device_id && !windows_endpoint_id) {
    co_return failure(kType, request_id, "No device_id, windows_endpoint_id, or device_name provided");
  }

  // The awaited call does the whole switch; everything after it only reads `result` and words the
  // log line and the reply.
  const Json result = co_await switch_device_on_audio_thread(device_name, device_id,
                                                             windows_endpoint_id, require_exact_open);

  auto truthy_key = [](const Json& map, std::string_view key) {
    const Json* value = member(map, key);
    return value && cv::truthy(*value);
  };
  // Unlike `field`, this also replaces a member that is present but false: null and an empty text
  // both give the fallback, where `field` would hand back the null.
  auto value_or = [](const Json& map, std::string_view key, Json fallback) {
    const Json* value = member(map, key);
    return value && cv::truthy(*value) ? *value : std::move(fallback);
  };
  const bool ok = truthy_key(result, "success");
  Json active = value_or(result, "active_device", nullptr);
  // When the result has no nested `active_device`, one is put together from its flat fields. A
  // result of success true and device_name \"USB Mic\" gives an active device named \"USB Mic\"
  // with two empty ids; a result without a name gives \"system default\". The label, reference and
  // endpoint below can thus be read from `active` in both cases.
  if (active.is_null()) {
    active = Json::object();
    active["device_name"] = value_or(result, "device_name", std::string(kSystemDefault));
    active["device_id"] = value_or(result, "device_id", "");
    active["windows_endpoint_id"] = value_or(result, "windows_endpoint_id", "");
  }
  const Json requested = value_or(result, "requested_device", Json::object());
  const Json resolved = value_or(result, "resolved_device", Json::object());
  const bool no_op = truthy_key(result, "no_op");
  const bool fallback = truthy_key(result, "fallback");
  const std::string fallback_reason = text_or(field(result, "fallback_reason", ""), "");
  const Json label = value_or(active, "device_name", std::string(kSystemDefault));
  const Json reference = value_or(active, "device_id", "");
  const Json endpoint = value_or(active, "windows_endpoint_id", "");

  if (ok) {
    // Chosen in this order: a no-op wins even while capture is running, then a running microphone
    // counts as \"switched\", and one that is idle has only been \"pre-selected\" for the next
    // start.
    const char* action = no_op ? "already active (no-op)"
                         : c_.mic.is_running() ? "switched"
                                               : "pre-selected";
    logger().info("Mic device {} to: {} (ref={}, endpoint_id={}, request_id={})", action,
                  base::log_clip(cv::text_form(label)), base::log_clip(cv::text_form(reference)),
                  text_or(endpoint, "none"),
                  text_or(request_id, "none"));
    if (c_.callbacks.on_device_selected) {
      // The switch has already taken effect, so an exception from the listener must not turn the
      // reply into a failure; it is logged and dropped.
      try {
        c_.callbacks.on_device_selected();
      } catch (const std::exception& e) {
        logger().debug("on_device_selected callback raised\n{}", e.what());
      }
    }
    Json out = success(kType, request_id);
    out["device_name"] = label;
    out["device_id"] = reference;
    out["windows_endpoint_id"] = endpoint;
    out["requested_device"] = requested;
    out["resolved_device"] = resolved;
    out["active_device"] = active;
    out["no_op"] = no_op;
    out["fallback"] = false;
    out["fallback_reason"] = fallback_reason;
    co_return out;
  }

  auto requested_repr = [](const std::optional<std::string>& value) {
    return value ? base::repr_text(base::log_clip(*value)) : std::string(base::kNoneText);
  };
  logger().warning(
      "Mic device switch failed (device_id={} windows_endpoint_id={} device_name={} "
      "request_id={}) fallback={} reason={} current={}",
      requested_repr(device_id), requested_repr(windows_endpoint_id), requested_repr(device_name),
      text_or(request_id, "none"), base::bool_text(fallback),
      fallback_reason.empty() ? std::string("none") : base::log_clip(fallback_reason),
      base::log_clip(cv::text_form(label)));
  Json error = value_or(result, "error", nullptr);
  // The result's own error has priority. The text made up here quotes the device name when one was
  // asked for, and the device id only without a name.
  if (error.is_null()) {
    error = "Device not found: '" + device_name.value_or(device_id.value_or("")) + "'";
  }
  Json out = response(kType, request_id);
  out["success"] = false;
  out["fallback"] = fallback;
  out["device_name"] = label;
  out["device_id"] = reference;
  out["windows_endpoint_id"] = endpoint;
  out["requested_device"] = requested;
  out["resolved_device"] = resolved;
  out["active_device"] = active;
  out["no_op"] = false;
  out["fallback_reason"] = fallback_reason;
  out["error"] = error;
  co_return out;
}

Response ClientCommandRouter::audio_prime_capture(const ConnectionRef&, const Json& data) {
  constexpr std::string_view kType = "audio.prime_capture";
  const Json request_id = request_id_of(data);
  if (!c_.callbacks.prime_capture) {
    // Built by hand and not with `failure`, because this reply also carries `warm_resume` and
    // `already_running`, which the client would otherwise find missing.
    Json out = response(kType, request_id);
    out["success"] = false;
    out["warm_resume"] = false;
    out["already_running"] = false;
    out["error"] = "prime_capture_unavailable";
    co_return out;
  }
  const Json result = co_await c_.callbacks.prime_capture();
  Json out = response(kType, request_id);
  // The callback's fields are laid over the reply, success flag included: this handler adds none
  // of its own. Since they are written last, a `type` or `request_id` among them would replace the
  // one set by `response`. A result that is not an object leaves just those two fields.
  if (result.is_object()) {
    for (const auto& [key, value] : result.items()) out[key] = value;
  }
  co_return out;
}

// ---------------------------------------------------------------------------
// Session start, stop and shut-down

Response ClientCommandRouter::engine_shutdown(const ConnectionRef&, const Json& data) {
  const Json request_id = request_id_of(data);
  logger().info("Received engine.shutdown command — initiating full shutdown");
  // On a later loop turn, so that this response is queued before the
  // shut-down begins.
  auto executor = co_await asio::this_coro::executor;
  // Both the router and the executor are used after this handler has returned. The executor is
  // copied into the function, but the router is held by pointer, so it must still exist when the
  // posted function runs.
  asio::post(executor, [this, executor] {
    start_detached(executor, "graceful_shutdown", c_.callbacks.graceful_shutdown());
  });
  co_return success("engine.shutdown", request_id);
}

// Works in three steps: store the upload URLs and limits, collect the pipeline arguments, then
// await the start and word its outcome. The reply is sent only once the pipeline is up or has
// failed, so a success means that the start has returned.
Response ClientCommandRouter::session_start(const ConnectionRef&, const Json& data) {
  constexpr std::string_view kType = "session.start";
  const Json request_id = request_id_of(data);
  const Json start_attempt_id = field(data, "start_attempt_id", "");
  const Json dareduziv_uuid = field(data, "dareduziv_uuid", "");

  SessionClientSettings& urls = c_.session_settings;
  if (urls.session_running()) {
    // The running session uploads to its own URLs and keeps its own limits;
    // the orchestrator clears them only when that session stops.
    logger().info("session.start while a session is running: keeping its signed URLs and limits");
  } else {
    // Both URLs are written even when the message has none, which clears what an earlier start
    // left behind. The limits below differ: an absent one keeps its former value.
    urls.set_wav_signed_url(base::Secret(id_text(field(data, "wav_signed_url", ""))));
    urls.set_meta_signed_url(base::Secret(id_text(field(data, "meta_signed_url", ""))));
    if (!urls.wav_signed_url().empty()) logger().info("Received signed URL for recording upload");
    // Null and unreadable limits (non-finite ones included) leave the field
    // as it was.
    if (const Json* value = member(data, "idle_timeout_s"); value && !value->is_null()) {
      if (auto seconds = cv::read_real(*value)) {
        // The larger of the two wins: 3 seconds from the client becomes 10, and 45 stays 45. The
        // maximum duration works the same way with its floor of 60.
        urls.set_client_idle_timeout_s(std::max(kMinIdleTimeoutS, *seconds));
      }
    }
    if (const Json* value = member(data, "max_duration_s"); value && !value->is_null()) {
      if (auto seconds = cv::read_real(*value)) {
        urls.set_client_max_duration_s(std::max(kMinMaxDurationS, *seconds));
      }
    }
  }

  const Json* audio_source = member(data, "audio_source");
  // Only the exact text \"websocket\" selects this source; any other value, type or spelling means
  // the local microphone.
  const bool use_websocket_audio =
      audio_source && audio_source->is_string() && *audio_source == "websocket";
  if (use_websocket_audio) logger().info("Session using WebSocket audio source (phone microphone)");

  // An absent mode, one that is not a text and one that does not parse all end as STANDARD, so a
  // bad mode never stops a session from starting.
  ColonCommandMode mode = ColonCommandMode::STANDARD;
  if (const Json* value = member(data, "colon_command_mode"); value && value->is_string()) {
    mode = parse_colon_command_mode(value->get_ref<const std::string&>())
               .value_or(ColonCommandMode::STANDARD);
  }
  const Json* literal = member(data, "literal_transcript");
  const bool literal_transcript = literal && cv::truthy(*literal);
  logger().info("Session colon command mode resolved (mode={} literal_transcript={})",
                wire_value(mode), base::bool_text(literal_transcript));

  StartPipelineArgs args;
  args.use_websocket_audio = use_websocket_audio;
  args.request_id = id_text(request_id);
  args.start_attempt_id = id_text(start_attempt_id);
  args.dareduziv_uuid = id_text(dareduziv_uuid);
  args.colon_command_mode = mode;
  args.literal_transcript = literal_transcript;
  // For this and the next two fields null means the same as absent, and the argument keeps its
  // default. A present false is different: `disable_krisp` set to false is passed on as an
  // explicit choice.
  if (const Json* value = member(data, "stt_mode"); value && !value->is_null()) {
    args.stt_mode = cv::text_form(*value);
  }
  if (const Json* value = member(data, "disable_krisp"); value && !value->is_null()) {
    args.disable_krisp = cv::truthy(*value);
  }
  // An empty text is not null, so it does set the argument, to an empty secret.
  if (const Json* value = member(data, "auth_token"); value && !value->is_null()) {
    args.auth_token = base::Secret(cv::text_form(*value));
  }
  args.build_channel = cv::text_form(field(data, "build_channel", ""));
  auto flag = [&](std::string_view key) {
    const Json* value = member(data, key);
    return value && cv::truthy(*value);
  };
  args.cerner_section_demo = flag("cerner_section_demo");
  args.no_auto_punctuation = flag("no_auto_punctuation");
  args.boundary_casing = flag("boundary_casing");
  args.sync_caret_conversation_context = flag("sync_caret_conversation_context");

  // What the start raised; the status event is sent outside the handler.
  std::optional<PipelineStartupError> startup_error;
  std::optional<std::string> other_error;
  try {
    co_await c_.callbacks.start_pipeline(std::move(args));
  } catch (const PipelineStartupError& e) {
    // Copied out because the exception object ends with its handler, while the code and the user
    // message are needed further down.
    startup_error = e;
  } catch (const std::exception& e) {
    // Cancellation has to go on unwinding the coroutine. Taken for a start failure, it would send
    // an error status and a reply for a start that was merely called off.
    if (base::is_cancellation(e)) throw;
    other_error = e.what();
    // Logged while the failure is handled: its text may quote dictated words.
    logger().error("Failed to start audio pipeline: {}", *other_error);
  }

  const std::string request_id_text = id_text(request_id);
  const std::string start_attempt_text = id_text(start_attempt_id);
  if (startup_error) {
    logger().error("Failed to start audio pipeline: {}", startup_error->log_message());
    // Besides the reply to this request, a status event goes out on the bus with both ids as
    // texts, so a listener can match it to the start attempt. The error code is passed twice, as
    // the status and again after the message.
    c_.event_bus.emit_audio_status(startup_error->code(), "error", startup_error->user_message(),
                                   startup_error->code(), 0, request_id_text, start_attempt_text);
    co_return failure(kType, request_id, startup_error->user_message());
  }
  if (other_error) {
    c_.event_bus.emit_audio_status(kMicStartFailure, "error",
                                   "Failed to start microphone: " + *other_error, kMicStartFailure,
                                   0, request_id_text, start_attempt_text);
    // The exception's text goes into the status event, while the reply itself has a fixed
    // sentence.
    co_return failure(kType, request_id,
                      "Failed to start microphone. Check audio device and permissions.");
  }

  Json out = success(kType, request_id);
  // Read after the start has returned, so that it is the id the session holds once the pipeline is
  // up, not the one from before.
  out["session_id"] = c_.session.session_id;
  out["start_attempt_id"] = start_attempt_id;
  // The microphone's selection says nothing about a session fed over the socket, so it is added
  // for local capture only. Its fields are written last and would replace a field of the same
  // name.
  if (!use_websocket_audio) {
    const Json context = c_.mic.selection_context();
    if (context.is_object()) {
      for (const auto& [key, value] : context.items()) out[key] = value;
    }
  }
  co_return out;
}

Response ClientCommandRouter::session_stop(const ConnectionRef&, const Json& data) {
  const Json request_id = request_id_of(data);
  // The id of the session being stopped: the stop task has not run yet.
  Json out = success("session.stop", request_id);
  out["session_id"] = c_.session.session_id;
  auto executor = co_await asio::this_coro::executor;
  // Handed off and not awaited: the success reply means that the stop was accepted, not that it is
  // complete. The pipeline gets the request id as a text, where an absent id is empty.
  start_detached(executor, "session_stop", c_.callbacks.stop_pipeline(id_text(request_id)));
  co_return out;
}

// ---------------------------------------------------------------------------
// Live context and token commands

Response ClientCommandRouter::session_set_literal_transcript(const ConnectionRef&, const Json& data) {
  constexpr std::string_view kType = "session.set_literal_transcript";
  const Json request_id = request_id_of(data);
  const Json* enabled = member(data, "enabled");
  if (!c_.callbacks.set_literal_transcript) {
    co_return failure(kType, request_id, "literal transcript is not supported");
  }
  // Stricter than the other flags, which take any value that is not false: here 1 or \"true\" is
  // refused, and so is an absent field. A misread value would switch the running session's mode.
  if (!enabled || !enabled->is_boolean()) {
    co_return failure(kType, request_id, "expected a boolean 'enabled'");
  }
  const bool value = enabled->get<bool>();
  c_.callbacks.set_literal_transcript(value);
  Json out = success(kType, request_id);
  out["literal_transcript"] = value;
  co_return out;
}

Response ClientCommandRouter::context_caret(const ConnectionRef&, const Json& data) {
  constexpr std::string_view kType = "context.caret";
  const Json request_id = request_id_of(data);
  if (!c_.callbacks.update_caret_context) {
    co_return failure(kType, request_id, "caret context is not supported");
  }
  // An absent side is empty; a side that is there must be a string (null,
  // a list or an object is no reading of a field).
  const Json* before = member(data, "text_before");
  const Json* after = member(data, "text_after");
  // Both sides are checked before either is converted, so the callback sees a whole snapshot or
  // none. The conversion below relies on this, as it reads the value as a string without asking
  // again.
  if ((before && !before->is_string()) || (after && !after->is_string())) {
    co_return failure(kType, request_id, "text_before/text_after must be strings");
  }
  const auto text_of = [](const Json* value) {
    return value ? base::utf8_to_u32(value->get_ref<const std::string&>()) : std::u32string();
  };
  // The commit the snapshot was observed after: `after_commit_id` wins over
  // `observed_after_commit_id` when both hold a value.
  std::string observed;
  for (std::string_view key : {"after_commit_id", "observed_after_commit_id"}) {
    const Json* value = member(data, key);
    // A false value does not end the search: `after_commit_id` \"\" with
    // `observed_after_commit_id` \"c7\" gives \"c7\". If neither holds a value, the text stays
    // empty.
    if (value && cv::truthy(*value)) {
      observed = cv::text_form(*value);
      break;
    }
  }
  CaretContextUpdate update;
  update.text_before = text_of(before);
  update.text_after = text_of(after);
  update.field_key = id_text(field(data, "field_key", ""));
  update.observed_after_commit_id = std::move(observed);
  std::optional<std::string> error;
  try {
    c_.callbacks.update_caret_context(update);
  } catch (const std::exception& e) {
    // Only real failures become a reply; cancellation passes through to whoever cancelled this
    // coroutine. The text is copied because the exception is gone once the handler ends.
    if (base::is_cancellation(e)) throw;
    error = e.what();
    logger().warning("context.caret failed: {}", *error);
  }
  if (error) co_return failure(kType, request_id, *error);
  co_return success(kType, request_id);
}

Response ClientCommandRouter::context_sync_tail(const ConnectionRef&, const Json& data) {
  constexpr std::string_view kType = "context.sync_tail";
  const Json request_id = request_id_of(data);
  const Json tail = field(data, "tail_text", "");
  // An absent `tail_text` passes as an empty text and is still synced as such, while a present
  // null stays null and is refused here.
  if (!tail.is_string()) co_return failure(kType, request_id, "tail_text must be a string");
  std::optional<std::string> error;
  try {
    // Awaited, so the success reply goes out only after the engine has taken over the new tail.
    co_await c_.callbacks.sync_context_tail(base::utf8_to_u32(tail.get_ref<const std::string&>()));
  } catch (const std::exception& e) {
    if (base::is_cancellation(e)) throw;
    error = e.what();
    logger().warning("context.sync_tail failed: {}", *error);
  }
  if (error) co_return failure(kType, request_id, *error);
  co_return success(kType, request_id);
}

Response ClientCommandRouter::auth_token_update(const ConnectionRef&, const Json& data) {
  constexpr std::string_view kType = "auth.token_update";
  const Json request_id = request_id_of(data);
  const Json* token_field = member(data, "token");
  // Absent and null are different requests: without the field nothing is touched and the client
  // gets an error, whereas null is a deliberate clearing.
  if (!token_field) co_return failure(kType, request_id, "missing 'token' field");
  // A false value (null, false, 0, "") clears the token. The token is never
  // logged or echoed.
  const base::Secret token(id_text(*token_field));
  if (c_.callbacks.update_auth_token) c_.callbacks.update_auth_token(token);
  Json out = success(kType, request_id);
  // Tells the client which of the two happened, without repeating any part of the token.
  out["cleared"] = token.empty();
  co_return out;
}

// ---------------------------------------------------------------------------
// Command hints and personal dictionary

Response ClientCommandRouter::commands_configure(const ConnectionRef&, const Json& data) {
  // Every value is worked out before anything is written.
  const Json* enabled_field = member(data, "enabled");
  const bool enabled = enabled_field ? cv::truthy(*enabled_field) : true;
  std::set<std::string> first_words =
      CommitBoundaryDetector::normalize_command_first_words(field(data, "first_words", Json::array()));
  const std::int64_t requested_hold = cv::coerce_int(field(data, "hold_ms", 0));
  // A request of 9000 is cut to 5000, 800 stays 800, and 0, a negative number or an absent field
  // keeps the hold the detector has now.
  const std::int64_t hold_ms = requested_hold > 0 ? std::min(requested_hold, kMaxCommandHoldMs)
                                                  : c_.boundary_detector.command_hold_ms();
  std::set<std::string> starter_phrases = CommitBoundaryDetector::normalize_command_starter_phrases(
      field(data, "starter_phrases", Json::array()));
  const bool has_starter_phrases = member(data, "starter_phrases") != nullptr;
  // Switching the hints off empties both sets whatever lists came along with the message; the
  // macro phrases stay empty too, through the `enabled` test below.
  if (!enabled) {
    first_words.clear();
    starter_phrases.clear();
  }
  std::vector<std::string> macro_phrases;
  if (const Json* phrases = member(data, "phrases"); enabled && phrases && phrases->is_array()) {
    for (const auto& item : *phrases) {
      // Items that are not texts are skipped one by one, so a single bad phrase does not cost the
      // rest of the list.
      if (item.is_string()) macro_phrases.push_back(item.get<std::string>());
    }
  }

  CommitBoundaryDetector& detector = c_.boundary_detector;
  detector.set_command_first_words(std::move(first_words));
  // First words are replaced on every call, so leaving them out clears them. Starter phrases are
  // replaced only when the message has the field or the hints are off; otherwise the detector
  // keeps those it has.
  if (has_starter_phrases || !enabled) detector.set_command_starter_phrases(std::move(starter_phrases));
  detector.set_command_hold_ms(hold_ms);
  commands::CommandPrefixMatcher& matcher = detector.command_prefix_matcher();
  // Replaces the whole earlier list: a message without `phrases` leaves none. The callback then
  // gets the same list, so that its receiver and the matcher agree.
  matcher.replace_extra_phrases(macro_phrases);
  if (c_.callbacks.on_macro_phrases) c_.callbacks.on_macro_phrases(macro_phrases);

  // Read back from the detector after the writes, so the reply tells what is now in force. When
  // `starter_phrases` was left out, for instance, the count is that of the phrases kept from
  // before.
  const auto first_word_count = static_cast<std::int64_t>(detector.command_first_words().size());
  const auto starter_phrase_count = static_cast<std::int64_t>(detector.command_starter_phrases().size());
  const std::int64_t hold_now = detector.command_hold_ms();
  const std::int64_t prefix_count = matcher.prefix_count();
  logger().info(
      "Configured command hints (enabled={}, first_words={}, starter_phrases={}, hold_ms={}, "
      "prefix_count={})",
      base::bool_text(enabled), first_word_count, starter_phrase_count, hold_now, prefix_count);
  Json out = success("commands.configure", request_id_of(data));
  out["enabled"] = enabled;
  out["first_word_count"] = first_word_count;
  out["starter_phrase_count"] = starter_phrase_count;
  out["hold_ms"] = hold_now;
  out["prefix_count"] = prefix_count;
  co_return out;
}

Response ClientCommandRouter::personal_dictionary_update(const ConnectionRef&, const Json& data) {
  const Json* entries_field = member(data, "entries");
  // Anything but a list counts as an empty one. It still runs through to the formatter and the
  // corrector, and the reply then has a count of 0.
  const Json entries = entries_field && entries_field->is_array() ? *entries_field : Json::array();

  // The display form of an entry: `preferred_display`, else `correct`, when
  // not a false value.
  auto display_of = [](const Json& entry) -> const Json* {
    for (std::string_view key : {"preferred_display", "correct"}) {
      const Json* value = member(entry, key);
      if (value && cv::truthy(*value)) return value;
    }
    return nullptr;
  };

  // Check the whole push before the formatter or the phonetic index sees any
  // of it, so that a bad entry leaves both as they were.
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // Refused by exception and not by a failure reply, so the caller of `handle` must be ready for
    // it. The index in the message counts from 0.
    if (!entries[i].is_object()) {
      throw std::invalid_argument("personal dictionary entry " + std::to_string(i) +
                                  " is not a map");
    }
    const Json* display = display_of(entries[i]);
    // The second loop reads the display form as a string, and a number there would throw halfway
    // through the push. Without a corrector the form is not read as a string at all, so it is not
    // checked either.
    if (c_.phonetic_corrector && display && !display->is_string()) {
      throw std::invalid_argument("personal dictionary entry " + std::to_string(i) +
                                  " has a display form that is not a text");
    }
  }

  // Asked once, before the loop, so that a large dictionary does not pay for formatting each entry
  // when debug logging is off.
  const bool log_entries = logger().enabled(base::log::Level::debug);
  std::int64_t enriched = 0;
  std::vector<std::string> terms;
  std::set<std::string> excluded;
  for (const Json& entry : entries) {
    const Json* preferred = member(entry, "preferred_display");
    // Counts entries with a preferred form only; falling back to `correct` does not count. Three
    // entries of which one has `preferred_display` are reported as count 3 and enriched_count 1.
    if (preferred && cv::truthy(*preferred)) ++enriched;
    if (log_entries) {
      auto plain = [&](std::string_view key) {
        const Json* value = member(entry, key);
        return value ? base::log_clip(cv::text_form(*value)) : std::string("?");
      };
      auto quoted = [&](std::string_view key) {
        const Json* value = member(entry, key);
        return value ? base::log_clip(cv::repr_form(*value)) : std::string(base::kNoneText);
      };
      const Json* acronym = member(entry, "is_acronym");
      logger().debug(
          "Personal dict entry received: '{}' → '{}' preferred={} sentence_start={} category={} "
          "is_acronym={}",
          plain("misspelled"), plain("correct"), quoted("preferred_display"),
          quoted("sentence_start_display"), quoted("category"),
          acronym ? base::log_clip(cv::text_form(*acronym)) : std::string(base::kNoneText));
    }
    // The rest of the loop only feeds the phonetic index. Counting and logging stand above this
    // line because they are wanted without a corrector too.
    if (!c_.phonetic_corrector) continue;
    const Json* display = display_of(entry);
    if (display) terms.push_back(display->get<std::string>());
    const Json* acronym = member(entry, "is_acronym");
    const Json* category = member(entry, "category");
    // Either mark is enough. Such an entry stays in `terms` as well: a display form of \"CABG\"
    // adds the term \"CABG\" and the exclusion \"cabg\", trimmed and in lower case.
    if ((acronym && cv::truthy(*acronym)) || (category && *category == "abbreviation")) {
      excluded.insert(display ? trimmed_lower(display->get<std::string>()) : std::string());
    }
  }

  // Comes after both loops, so by now every entry has been checked and both lists are complete;
  // nothing between the two updates reads the payload again.
  c_.formatter.update_personal_dictionary(entries);
  if (c_.phonetic_corrector) c_.phonetic_corrector->replace_terms(terms, excluded);

  Json out = success("personal_dictionary.update", request_id_of(data));
  out["count"] = static_cast<std::int64_t>(entries.size());
  out["enriched_count"] = enriched;
  co_return out;
}

// ---------------------------------------------------------------------------
// Post-edit commands

Response ClientCommandRouter::document_post_edit(const ConnectionRef&, const Json& data) {
  constexpr std::string_view kType = "document.post_edit";
  const Json request_id = request_id_of(data);
  // Asked before validation, so with the editor switched off even a malformed payload is answered
  // with \"disabled\".
  if (!c_.macro_post_editor) co_return failure(kType, request_id, "Document post-edit is disabled");
  std::optional<schemas::DocumentPostEditRequest> request;
  try {
    request = schemas::validate_document_post_edit_request(data);
  } catch (const schemas::ValidationError& e) {
    // The validator's reason stays in the log; `request` is left empty and the client gets the
    // fixed text below.
    logger().warning("document.post_edit invalid payload: {}", base::log_clip(e.what()));
  }
  if (!request) co_return failure(kType, request_id, "Invalid document.post_edit payload");
  co_return co_await run_post_edit(std::move(*request), request_id, "document.post_edit.response",
                                   "Document post-edit is disabled", "document.post_edit");
}

Response ClientCommandRouter::macro_post_edit(const ConnectionRef&, const Json& data) {
  constexpr std::string_view kType = "macro.post_edit";
  const Json request_id = request_id_of(data);
  if (!c_.macro_post_editor) co_return failure(kType, request_id, "Macro post-edit is disabled");
  std::optional<schemas::MacroPostEditRequest> macro;
  try {
    macro = schemas::validate_macro_post_edit_request(data);
  } catch (const schemas::ValidationError& e) {
    logger().warning("macro.post_edit invalid payload: {}", base::log_clip(e.what()));
  }
  if (!macro) co_return failure(kType, request_id, "Invalid macro.post_edit payload");
  // From here on a macro edit is a document edit; only the response type, the texts for an editor
  // that is not there and the log prefix still tell the two apart.
  co_return co_await run_post_edit(document_request_from_macro(*macro), request_id,
                                   "macro.post_edit.response", "Macro post-edit is disabled",
                                   "macro.post_edit");
}

namespace {

// What the document reply form carries beyond the macro form. Both post-edit
// commands answer in the document form.
struct DocumentReplyFields {
  std::string provider = {};
  std::string target_revision = {};
  std::string target_hash = {};
  std::vector<std::string> edit_reasons = {};  // one for each edit of the reply
};

// A reply in the document form: a failure carries `success` and `error`
// alone, a success every field but `error`, each edit with its reason.
Json post_edit_reply(std::string_view response_type, const Json& request_id,
                     const schemas::MacroPostEditResponse& reply, const DocumentReplyFields& document) {
  Json out = Json::object();
  out["type"] = std::string(response_type);
  out["request_id"] = request_id;
  out["success"] = reply.success;
  if (!reply.success) {
    out["error"] = reply.error;
    return out;
  }
  Json edits = Json::array();
  for (std::size_t i = 0; i < reply.edits.size(); ++i) {
    Json edit = reply.edits[i];
    // Edits and reasons are two lists joined by position, so they must be filled in step. An edit
    // past the end of the reasons gets an empty one.
    edit["reason"] = i < document.edit_reasons.size() ? document.edit_reasons[i] : std::string();
    edits.push_back(std::move(edit));
  }
  out["changed"] = reply.changed;
  out["edits"] = std::move(edits);
  out["model"] = reply.model;
  out["provider"] = document.provider;
  out["dispatch_id"] = reply.dispatch_id;
  out["target_revision"] = document.target_revision;
  out["target_hash"] = document.target_hash;
  return out;
}

}  // namespace

// The common end of both post-edit commands: calls the editor, normalises the replacements and
// builds the reply. The arguments are taken by value because they must last across the await, in
// which the caller's temporaries could not be relied on.
Response ClientCommandRouter::run_post_edit(schemas::DocumentPostEditRequest request,
                                            Json request_id, std::string response_type,
                                            std::string unavailable_error,
                                            std::string failure_prefix) {
  auto failed = [&](std::string_view error) {
    return post_edit_reply(response_type, request_id,
                           schemas::MacroPostEditResponse{.success = false, .error = std::string(error)}, {});
  };
  // The handlers have asked this already, but the pointer is used just below, so the check keeps
  // the function usable for a caller that did not.
  if (!c_.macro_post_editor) co_return failed(unavailable_error);

  PostEditResult result;
  std::optional<std::string> error;
  try {
    result = co_await c_.macro_post_editor->post_edit(post_edit_arguments(request));
  } catch (const std::exception& e) {
    // A cancelled edit must end the coroutine and not be reported as a failed edit. Other
    // exceptions become a failure reply with their text.
    if (base::is_cancellation(e)) throw;
    error = e.what();
    logger().warning("{} failed: {}", failure_prefix, base::log_clip(*error));
  }
  if (error) co_return failed(*error);

  auto echoed = [](const std::string& from_result, const std::string& from_request) {
    // An editor that leaves an identifier empty does not lose it for the client: with \"d1\" in
    // the request and \"\" in the result the reply carries \"d1\". A value in the result wins.
    return from_result.empty() ? from_request : from_result;
  };
  schemas::MacroPostEditResponse reply{.success = true, .changed = result.changed, .model = result.model,
                                       .dispatch_id = echoed(result.dispatch_id, request.dispatch_id)};
  DocumentReplyFields document{.provider = result.provider,
                               .target_revision = echoed(result.target_revision, request.target_revision),
                               .target_hash = echoed(result.target_hash, request.target_hash)};
  for (const PostEditResultSpan& span : result.edits) {
    // Only the replacement text is rewritten; `start` and `end` pass through as the editor gave
    // them, even if the new text is shorter or longer. `changed` likewise stays as the editor
    // reported it.
    std::u32string replacement = RegexFormatter::normalize_clinical_numerals(span.replacement_text);
    if (replacement != span.replacement_text) {
      logger().info("Post-edit normalization: {} → {}", base::text_shape(span.replacement_text),
                    base::text_shape(replacement));
    }
    reply.edits.push_back({span.start, span.end, std::move(replacement)});
    // Pushed together with the edit above, once for each span; skipping one of the two would shift
    // every later reason onto the wrong edit.
    document.edit_reasons.push_back(span.reason);
  }
  co_return post_edit_reply(response_type, request_id, reply, document);
}

}  // namespace corvane
