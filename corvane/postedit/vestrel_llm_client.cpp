#include "corvane/postedit/vestrel_llm_client.h"

#include <chrono>
#include <cmath>
#include <limits>

#include "base/text_forms.h"
#include "base/unicode.h"
#include "base/utf.h"
#include "base/url_parts.h"
#include "corvane/http/reply_text.h"
#include "corvane/postedit/vestrel_detail.h"
#include "platform/env/environment.h"

namespace corvane {

using vestrel_detail::elapsed_ms;
using vestrel_detail::logger;
using vestrel_detail::stripped;

namespace {

// A JSON number truncated toward zero; none for any other kind and for a
// value beyond 64 bits.
std::optional<std::int64_t> latency_of(const base::Json& object, std::string_view key) {
  const auto found = object.find(std::string(key));
  if (found == object.end()) return std::nullopt;
  if (found->is_number_integer() && !found->is_number_unsigned()) return found->get<std::int64_t>();
  if (found->is_number_unsigned()) {
    const auto value = found->get<std::uint64_t>();
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(value);
  }
  if (found->is_number_float()) {
    const double value = std::trunc(found->get<double>());
    // 2^63 itself does not fit.
    if (!std::isfinite(value) || value >= 9223372036854775808.0 || value < -9223372036854775808.0) {
      return std::nullopt;
    }
    return static_cast<std::int64_t>(value);
  }
  return std::nullopt;
}

std::string optional_text(const std::optional<std::int64_t>& value) {
  return value ? std::to_string(*value) : std::string("None");
}

}  // namespace

VestrelLlmClient::VestrelLlmClient(boost::asio::io_context& loop, std::string_view base_url,
                                   base::Secret auth_token, VestrelClientOptions options)
    : loop_(loop), base_url_(base_url), options_(std::move(options)) {
  while (!base_url_.empty() && base_url_.back() == '/') base_url_.pop_back();
  token_.store(std::make_shared<const base::Secret>(std::move(auth_token)));
  if (!options_.getenv) options_.getenv = [](std::string_view name) { return platform::env::get(name); };
  settings_ = read_bpe_settings(options_.getenv);
}

VestrelLlmClient::~VestrelLlmClient() = default;

void VestrelLlmClient::set_auth_token(base::Secret token) {
  token_.store(std::make_shared<const base::Secret>(std::move(token)));
}

void VestrelLlmClient::ensure_open() const {
  if (finished_.load()) throw HttpTransportError("the proxy client has shut down");
}

std::shared_ptr<AsyncHttpClient> VestrelLlmClient::get_session() {
  ensure_open();
  if (!session_ || session_->closed()) session_ = std::make_shared<AsyncHttpClient>(loop_, options_.session_http);
  return session_;
}

std::shared_ptr<BlockingHttpClient> VestrelLlmClient::get_sync_client() {
  ensure_open();
  if (std::shared_ptr<BlockingHttpClient> client = sync_client_.load()) return client;
  std::lock_guard lock(sync_client_lock_);
  std::shared_ptr<BlockingHttpClient> client = sync_client_.load();
  if (!client) {
    client = std::make_shared<BlockingHttpClient>(options_.sync_http);
    sync_client_.store(client);
  }
  return client;
}

void VestrelLlmClient::finish() { finished_.store(true); }

boost::asio::awaitable<void> VestrelLlmClient::close() {
  if (session_ && !session_->closed()) session_->close();
  session_.reset();
  co_return;
}

void VestrelLlmClient::close_sync() {
  // Requests under way hold the client until they end.
  if (const std::shared_ptr<BlockingHttpClient> client = sync_client_.exchange(nullptr)) client->close();
}

HttpRequest VestrelLlmClient::request_for(std::string_view endpoint, const base::Json& body, double timeout_s,
                                          std::size_t body_limit) const {
  HttpRequest request;
  request.url = base_url_ + std::string(endpoint);
  request.headers.emplace_back("Content-Type", "application/json");
  const std::shared_ptr<const base::Secret> token = token_.load();
  if (token && !token->empty()) request.headers.emplace_back("Authorization", "Bearer " + token->reveal());
  request.body = body.dump(-1, ' ', false, base::Json::error_handler_t::replace);
  request.timeout_s = timeout_s;
  request.body_limit = body_limit;
  return request;
}

// -- complete ------------------------------------------------------------------------

base::Json VestrelLlmClient::complete_body(const LlmMessages& messages, const CompleteOptions& options) const {
  base::Json body = base::Json::object();
  body["messages"] = base::Json::array();
  for (const auto& message : messages) {
    base::Json entry = base::Json::object();
    for (const auto& [key, value] : message) entry[key] = value;
    body["messages"].push_back(std::move(entry));
  }
  body[BPE_CLIENT_SOURCE_BODY_FIELD] = BPE_CLIENT_SOURCE;
  if (options.json_schema) body["json_schema"] = *options.json_schema;
  if (options.user_hints) {
    if (std::string hints = stripped(*options.user_hints); !hints.empty()) body["user_hints"] = std::move(hints);
  }
  if (options.structure_hints && !options.structure_hints->empty() && !settings_.disable_structure_hints) {
    body["structure_hints"] = *options.structure_hints;
  }
  std::optional<std::string> prompt;
  if (options.system_prompt) {
    if (std::string caller = stripped(*options.system_prompt); !caller.empty()) prompt = std::move(caller);
  }
  if (!prompt) prompt = settings_.system_prompt_default;
  if (prompt && !prompt->empty()) body["system_prompt"] = *prompt;
  if (settings_.overrides) body["overrides"] = *settings_.overrides;
  if (!settings_.profile.empty()) body[BPE_PROFILE_BODY_FIELD] = settings_.profile;
  return body;
}

boost::asio::awaitable<LlmProxyResult> VestrelLlmClient::complete(LlmMessages messages, CompleteOptions options) {
  const std::shared_ptr<AsyncHttpClient> session = get_session();
  HttpRequest request =
      request_for(options.endpoint, complete_body(messages, options), options.timeout_s, kCompleteReplyBodyLimit);
  logger().info("V LLM proxy request \u2192 {} ({} messages, schema={})", request.url, messages.size(),
                base::bool_text(options.json_schema.has_value()));
  const auto start = std::chrono::steady_clock::now();
  const HttpResponse response = co_await session->send(std::move(request));
  if (response.status != 200) {
    logger().warning("V LLM proxy error: status={} ({}ms): {}", response.status, elapsed_ms(start),
                     utf8_prefix(response.body, 200));
    throw LlmProxyError(response.status, "LLM proxy returned " + std::to_string(response.status) + ": " +
                                             utf8_prefix(response.body, 500));
  }
  const base::Json data = read_reply_json(response.body);
  if (!data.is_object()) throw ReplyDecodeError("LLM proxy reply is not a JSON object");
  const std::int64_t engine_ms = elapsed_ms(start);
  LlmProxyResult result;
  if (const auto content = data.find("content"); content != data.end()) {
    if (!content->is_string()) throw ReplyDecodeError("LLM proxy reply's content is not a text");
    result.content = content->get<std::string>();
  }
  if (const auto usage = data.find("usage"); usage != data.end() && usage->is_object()) result.usage = *usage;
  result.server_latency_ms = latency_of(data, "server_latency_ms");
  result.provider_latency_ms = latency_of(data, "provider_latency_ms");
  logger().info("V LLM proxy response ({} chars, engine={}ms, server={}, provider={})",
                base::utf8_to_u32(result.content).size(), engine_ms, optional_text(result.server_latency_ms),
                optional_text(result.provider_latency_ms));
  co_return result;
}

// -- pre-inject ----------------------------------------------------------------------

PreInjectSyncResult VestrelLlmClient::pre_inject_sync(const PreInjectRequest& request) {
  const std::shared_ptr<BlockingHttpClient> client = get_sync_client();
  const double timeout_s = pre_inject_time_limit_s(request);
  HttpRequest http_request = request_for(ENDPOINT_PRE_INJECT, build_pre_inject_payload(request), timeout_s);
  // Each phase of the exchange (a pooled connection, connecting, sending,
  // reading) has the whole limit on its own.
  http_request.timeout_per_phase = true;
  const auto start = std::chrono::steady_clock::now();
  const HttpResponse response = client->send(std::move(http_request));
  const std::int64_t elapsed = elapsed_ms(start);
  if (response.status == 503) {
    PreInjectSyncResult result;
    result.text = request.text;
    result.status = "unavailable";
    result.reason = "not_configured";
    result.server_latency_ms = elapsed;
    result.transport = std::string(PRE_INJECT_TRANSPORT_HTTPS);
    return result;
  }
  if (response.status != 200) {
    throw LlmProxyError(response.status, "pre_inject returned " + std::to_string(response.status) + ": " +
                                             utf8_prefix(response.body, 200));
  }
  return pre_inject_result_from_response(read_reply_json(response.body), request.text);
}

double pre_inject_time_limit_s(const PreInjectRequest& request) {
  return request.timeout_s + PRE_INJECT_NETWORK_ALLOWANCE_S;
}

// -- URLs ----------------------------------------------------------------------------

std::optional<std::string> vestrel_base_url_refusal(std::string_view base_url) {
  const std::optional<base::UrlParts> url = base::parse_url_parts(base_url);
  if (!url) return "not an absolute URL";
  try {
    check_request_url(*url);
  } catch (const HttpTransportError& refused) {
    return refused.what();
  }
  return std::nullopt;
}

}  // namespace corvane
