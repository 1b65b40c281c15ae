/*
 * Runs one post-edit call from arguments to result. The arguments are turned into JSON and
 * validated into a request, which supplies the prompt and the completion options; the completion
 * then races a deadline, and its reply is parsed, validated and passed through the guard. Empty
 * text and invalid requests return early and stay out of the tally, while every result produced
 * after validation goes through finalize, which records it. Failures of the call or of its reply
 * become an error_kind on the result, but cancellation is rethrown.
 */
#include "corvane/postedit/proxy_post_editor.h"

#include <chrono>
#include <optional>
#include <utility>
#include <variant>

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/this_coro.hpp>
#include <fmt/format.h>

#include "base/log.h"
#include "base/task_group.h"
#include "base/text_forms.h"
#include "base/utf.h"
#include "corvane/http/http_errors.h"
#include "corvane/postedit/guard/validate.h"
#include "corvane/postedit/model_output.h"
#include "corvane/postedit/post_edit_prompt.h"
#include "corvane/postedit/reply_parsing.h"
#include "corvane/records/record_json.h"

namespace corvane {
namespace {

const base::log::Logger& logger() {
  static const base::log::Logger instance("corvane.post_edit_proxy_worker");
  return instance;
}

// Adapts the shared client to the one-method interface the editor depends on. The shared_ptr keeps
// the client alive for as long as the adapter exists.
class VestrelCompletion final : public PostEditCompletion {
 public:
  explicit VestrelCompletion(std::shared_ptr<VestrelLlmClient> client) : client_(std::move(client)) {}
  boost::asio::awaitable<LlmProxyResult> complete(LlmMessages messages, CompleteOptions options) override {
    co_return co_await client_->complete(std::move(messages), std::move(options));
  }

 private:
  std::shared_ptr<VestrelLlmClient> client_;
};

// Gives log lines a visible marker when the id is empty; the result itself keeps the empty string.
std::string shown(std::string_view dispatch_id) { return dispatch_id.empty() ? "<none>" : std::string(dispatch_id); }

base::Json hints_json(const schemas::StructureHints& hints) {
  base::Json object = base::Json::object();
  for (const auto& [name, value] : hints) {
    // Each hint holds one of several types, and the visit stores it as the matching JSON type. The
    // init-capture hands the lambda an ordinary reference to the name instead of capturing the
    // structured binding.
    std::visit([&, &name = name](const auto& v) { object[name] = v; }, value);
  }
  return object;
}

// The mapping the request's validation reads: every argument under its
// name, absent optionals as empty.
base::Json arguments_payload(const PostEditArguments& args) {
  base::Json payload = base::Json::object();
  // Text is held as UTF-32 in the arguments, but JSON strings carry UTF-8, so the three text
  // fields are converted here. The anchor offset is passed on unchanged and is not recomputed for
  // the new encoding.
  payload["target_text"] = base::u32_to_utf8(args.target_text);
  payload["anchor_offset"] = args.anchor_offset;
  payload["protected_spans"] = args.protected_spans;
  payload["context_before"] = base::u32_to_utf8(args.context_before);
  payload["context_after"] = base::u32_to_utf8(args.context_after);
  payload["max_span_chars"] = args.max_span_chars;
  payload["dispatch_id"] = args.dispatch_id.value_or("");
  payload["profile"] = args.profile;
  payload["custom_instructions"] = args.custom_instructions;
  payload["user_hints"] = args.user_hints;
  payload["system_prompt"] = args.system_prompt;
  payload["preserve_numbers"] = args.preserve_numbers;
  payload["preserve_protected_spans"] = args.preserve_protected_spans;
  payload["target_revision"] = args.target_revision;
  payload["target_hash"] = args.target_hash;
  payload["structure_hints"] = hints_json(args.structure_hints.value_or(schemas::StructureHints{}));
  payload["span_metadata"] = args.span_metadata.value_or(std::vector<schemas::SpanMetadata>{});
  payload["command_spans"] = args.command_spans.value_or(std::vector<schemas::CommandSpan>{});
  return payload;
}

// A usage count: an integer that fits 64 bits, else 0.
std::int64_t usage_count(const std::optional<base::Json>& usage, std::string_view key) {
  // Usage is optional in a reply, so a missing object, a missing key or an unusable value counts
  // as 0 and never fails an otherwise good edit.
  if (!usage || !usage->is_object()) return 0;
  const auto it = usage->find(key);
  if (it == usage->end()) return 0;
  return record_json::as_int(*it).value_or(0);
}

}  // namespace

std::shared_ptr<PostEditCompletion> vestrel_post_edit_completion(std::shared_ptr<VestrelLlmClient> client) {
  return std::make_shared<VestrelCompletion>(std::move(client));
}

const base::Json& post_edit_reply_schema() {
  // The adjacent raw literals join into one JSON text, so a comma or brace at the end of a piece
  // belongs to the whole. Neither top-level property is required, so an empty object satisfies the
  // schema, but each entry in "edits" must carry both "find_text" and "replacement_text".
  static const base::Json schema = base::parse_json(
      R"({"$defs": {"_PostEditEntry": {"properties": {"find_text": {"title": "Find Text", "type": "string"}, )"
      R"("replacement_text": {"title": "Replacement Text", "type": "string"}, )"
      R"("reason": {"default": "", "title": "Reason", "type": "string"}}, )"
      R"("required": ["find_text", "replacement_text"], "title": "_PostEditEntry", "type": "object"}}, )"
      R"("properties": {"changed": {"default": false, "title": "Changed", "type": "boolean"}, )"
      R"("edits": {"default": [], "items": {"$ref": "#/$defs/_PostEditEntry"}, "title": "Edits", "type": "array"}}, )"
      R"("title": "_PostEditResponse", "type": "object"})");
  return schema;
}

std::string classify_proxy_error(const std::exception& error) {
  // An error of another type, such as a transport failure, gets status 0 and so falls to
  // "proxy_error". Status 503 or 429 gives "provider_error", and 404 gives "proxy_error".
  const auto* refused = dynamic_cast<const LlmProxyError*>(&error);
  const int status = refused ? refused->status() : 0;
  return status >= 500 || status == 429 ? "provider_error" : "proxy_error";
}

namespace {

// Supplies a readable type name for the log only; the error_kind in the result comes from
// classify_proxy_error.
std::string error_type_name(const std::exception& error) {
  if (dynamic_cast<const LlmProxyError*>(&error)) return "LlmProxyError";
  if (dynamic_cast<const HttpTransportError*>(&error)) return "HttpTransportError";
  if (dynamic_cast<const HttpTimeoutError*>(&error)) return "HttpTimeoutError";
  return "Error";
}

// Status 0 stands for "no status" here, so it is logged as "n/a" and not as a number.
std::string status_text(const std::exception& error) {
  const auto* refused = dynamic_cast<const LlmProxyError*>(&error);
  return refused && refused->status() != 0 ? std::to_string(refused->status()) : "n/a";
}

// The completion with its failure as a value: a branch of the deadline race
// that ends by throwing would not reliably stop the other branch.
boost::asio::awaitable<std::variant<LlmProxyResult, std::exception_ptr>> call_completion(PostEditCompletion& completion,
                                                                                       LlmMessages messages,
                                                                                       CompleteOptions options) {
  try {
    // The completion is held by reference across the suspension, so its owner must stay alive
    // until this coroutine ends.
    co_return co_await completion.complete(std::move(messages), std::move(options));
  } catch (...) {
    // The exception_ptr keeps the error's dynamic type, so when post_edit rethrows it the handlers
    // there can still tell a timeout, a refusal and a cancellation apart.
    co_return std::current_exception();
  }
}

std::int64_t wall_clock_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

// The division is done in double so that fractions of a second survive: 1500 ms becomes 1.5 s,
// where integer division would give 1. An empty now_ms is replaced by the wall clock, so post_edit
// can call it without a check.
ProxyDocumentPostEditor::ProxyDocumentPostEditor(std::shared_ptr<PostEditCompletion> completion,
                                                 ProxyPostEditorOptions options)
    : completion_(std::move(completion)),
      timeout_s_(static_cast<double>(options.timeout_ms) / 1000.0),
      deadline_(std::move(options.deadline)),
      now_ms_(options.now_ms ? std::move(options.now_ms) : std::function<std::int64_t()>(wall_clock_ms)) {
  // Filling in the default here means that post_edit can race the deadline without testing for an
  // empty function. The cast turns fractional seconds into the steady clock's ticks.
  if (!deadline_) {
    deadline_ = [](double seconds) -> boost::asio::awaitable<void> {
      co_await base::sleep_for(std::chrono::duration_cast<base::SteadyDuration>(std::chrono::duration<double>(seconds)));
    };
  }
}

// Takes and returns the result by value, so callers can end with it directly. It must run once per
// call that got past request validation, since a second pass would count the same call twice.
PostEditResult ProxyDocumentPostEditor::finalize(PostEditResult result) {
  // Recording and the summary check run with no suspension in between, so
  // concurrent calls never interleave here.
  tally_.record(result.ok, result.error_kind);
  if (tally_.is_summary_due()) logger().info("{}", tally_.summary_line());
  return result;
}

// The coroutine uses the editor's members after it resumes, so the editor must outlive the
// returned awaitable. The arguments are taken by value and therefore live in the coroutine's own
// frame.
boost::asio::awaitable<PostEditResult> ProxyDocumentPostEditor::post_edit(PostEditArguments arguments) {
  PostEditResult result;
  result.provider = std::string(kProxyProviderTag);
  // Until the request is validated, the echo fields are the arguments'.
  result.dispatch_id = arguments.dispatch_id.value_or("");
  result.target_revision = arguments.target_revision;
  result.target_hash = arguments.target_hash;
  // With no text there is nothing to edit, so the call ends before the clock is read, and
  // dispatched tells the caller that no request was sent.
  if (arguments.target_text.empty()) {
    result.dispatched = false;
    co_return result;
  }
  // Read before validation, so the logged latency also covers validating the request and building
  // the prompt, not just the proxy call.
  const std::int64_t started_ms = now_ms_();

  schemas::DocumentPostEditRequest request;
  try {
    // From here on the code works from the validated request and not from the raw arguments.
    request = schemas::validate_document_post_edit_request(arguments_payload(arguments));
  } catch (const schemas::ValidationError& error) {
    logger().warning("Post-edit invalid request (dispatch_id={}): {}", shown(arguments.dispatch_id.value_or("")),
                     error.what());
    result.ok = false;
    result.error_kind = "invalid_request";
    result.dispatched = false;
    co_return result;
  }
  // The echo fields are replaced with their validated values, so failures and successes alike
  // report what the request actually holds.
  result.dispatch_id = request.dispatch_id;
  result.target_revision = request.target_revision;
  result.target_hash = request.target_hash;
  const std::string id = shown(request.dispatch_id);
  // Captures the result by reference, so a failure keeps the fields filled in so far, the echo
  // fields among them. It also tallies the call, so its return value must be returned at once and
  // not finalized again.
  const auto fail = [&](std::string_view kind) {
    result.ok = false;
    result.error_kind = std::string(kind);
    return finalize(result);
  };

  const std::string prompt = build_document_post_edit_user_prompt(request);
  logger().debug("Post-edit request prepared (dispatch_id={}, target_len={}, anchor={}, protected={}, profile={})",
                 id, request.target_text.size(), request.anchor_offset, request.protected_spans.size(),
                 request.profile);
  logger().debug("Post-edit prompt: {}", base::text_shape(prompt));

  CompleteOptions options;
  options.json_schema = post_edit_reply_schema();
  // The same budget goes to the client as its own limit and to the deadline below. Whichever ends
  // first, the outcome is reported as "timeout".
  options.timeout_s = timeout_s_;
  options.endpoint = std::string(VestrelLlmClient::ENDPOINT_POST_EDIT);
  // Hints and the system prompt are set only when non-empty; otherwise the options keep their
  // defaults.
  if (!request.user_hints.empty()) options.user_hints = request.user_hints;
  if (!request.structure_hints.empty()) options.structure_hints = hints_json(request.structure_hints);
  if (!request.system_prompt.empty()) options.system_prompt = request.system_prompt;
  // The conversation is a single user message; a custom system prompt travels in the options
  // instead.
  LlmMessages messages{{{"role", "user"}, {"content", prompt}}};

  LlmProxyResult reply;
  try {
    using namespace boost::asio::experimental::awaitable_operators;
    // The first branch to finish cancels the other, so a reply stops the timer and an expired
    // timer stops the request. Messages and options are moved in and must not be used afterwards.
    auto outcome = co_await (call_completion(*completion_, std::move(messages), std::move(options)) ||
                             deadline_(timeout_s_));
    // A cancelled caller may see either branch end first; it gets the
    // cancellation, never a result.
    const auto state = co_await boost::asio::this_coro::cancellation_state;
    if (state.cancelled() != boost::asio::cancellation_type::none) base::throw_cancelled();
    // The race flattens the branches' alternatives: the reply, the call's
    // failure, the deadline.
    if (outcome.index() == 2) throw HttpTimeoutError("post-edit time budget passed");
    if (outcome.index() == 1) std::rethrow_exception(std::get<1>(outcome));
    reply = std::move(std::get<0>(outcome));
  } catch (const HttpTimeoutError&) {
    logger().warning("Post-edit timed out after {:.2f}s (dispatch_id={})", timeout_s_, id);
    co_return fail("timeout");
  } catch (const std::exception& error) {
    // Without this test a cancelled call would be classified as "proxy_error", tallied and
    // returned as an ordinary result.
    if (base::is_cancellation(error)) throw;
    const std::string kind = classify_proxy_error(error);
    // The message may carry a stretch of the proxy's body.
    logger().warning("Post-edit failed (dispatch_id={}): {}: {} (kind={}, status={})", id, error_type_name(error),
                     base::log_clip(error.what()), kind, status_text(error));
    co_return fail(kind);
  }

  logger().debug("Post-edit raw output: {}", base::text_shape(reply.content));
  // The parser tolerates a code fence, prose around the object and missing closing brackets, so
  // {"changed": false without its last brace is still read. A reply that is valid JSON but not an
  // object, such as [1], yields nothing.
  const std::optional<base::Json> object = parse_reply_json(reply.content);
  if (!object) {
    logger().warning("Post-edit returned non-JSON payload (dispatch_id={}, raw={})", id,
                     base::text_shape(reply.content));
    co_return fail("bad_response");
  }
  schemas::DocumentPostEditModelOutput output;
  try {
    // Parsing only proves that the reply is an object; this step checks its fields before any of
    // them is used.
    output = schemas::validate_model_output(*object);
  } catch (const schemas::ValidationError& error) {
    logger().warning("Post-edit invalid JSON (dispatch_id={}, error={})", id, error.what());
    co_return fail("bad_response");
  }

  // Usage and latencies are copied only once the reply has proved readable, so the failure paths
  // above leave these fields at their defaults. Both no-edit outcomes below still report them.
  result.prompt_tokens = usage_count(reply.usage, "prompt_tokens");
  result.output_tokens = usage_count(reply.usage, "completion_tokens");
  result.cached_tokens = usage_count(reply.usage, "cached_tokens");
  result.server_latency_ms = reply.server_latency_ms;
  result.provider_latency_ms = reply.provider_latency_ms;
  // Either sign is enough: edits sent along with changed set to false are ignored, and changed set
  // to true with no edits is a no-op.
  if (!output.changed || output.edits.empty()) {
    logger().info("Post-edit no-op (dispatch_id={}, latency={}ms)", id, now_ms_() - started_ms);
    co_return finalize(result);
  }

  // Counted before the output is moved into the guard, because the moved-from list can no longer
  // be relied on for the log line.
  const std::size_t proposed = output.edits.size();
  // The model's edits are only proposals. The guard gets the request's own text, spans and limits
  // to judge them against, and just the spans it returns reach the caller.
  std::vector<PostEditResultSpan> accepted = guard::validate_post_edit_output({
      .target_text = request.target_text,
      .output = std::move(output),
      .protected_spans = request.protected_spans,
      .max_span_chars = request.max_span_chars,
      .dispatch_id = request.dispatch_id,
      .anchor_offset = request.anchor_offset,
      .preserve_numbers = request.preserve_numbers,
      .preserve_protected_spans = request.preserve_protected_spans,
      .profile = request.profile,
      .context_before = request.context_before,
      .context_after = request.context_after,
      .structure_hints = request.structure_hints,
      .span_metadata = request.span_metadata,
      .command_spans = request.command_spans,
  });
  // Losing every edit to the guard is not recorded as a failure: the result looks like a no-op,
  // and only the log line tells the two apart.
  if (accepted.empty()) {
    logger().info("Post-edit all edits dropped (dispatch_id={}, latency={}ms)", id, now_ms_() - started_ms);
    co_return finalize(result);
  }
  logger().info("Post-edit accepted {}/{} edits (dispatch_id={}, latency={}ms, profile={})", accepted.size(), proposed,
                id, now_ms_() - started_ms, request.profile);
  // Set only when at least one edit survived, so a result marked changed always carries edits. If
  // the guard keeps 3 of 5 proposals, the log reads 3/5 and the result holds those 3.
  result.changed = true;
  result.edits = std::move(accepted);
  co_return finalize(result);
}

}  // namespace corvane
