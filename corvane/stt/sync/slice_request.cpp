#include "corvane/stt/sync/slice_request.h"

#include <chrono>
#include <cmath>
#include <exception>
#include <variant>
#include <utility>

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <fmt/format.h>

#include "base/text_forms.h"
#include "base/utf.h"
#include "corvane/config/config.h"
#include "corvane/http/reply_text.h"
#include "corvane/stt/stt_protocol.h"
#include "corvane/stt/sync/closer_settings.h"
#include "corvane/stt/sync/slice_context.h"
#include "corvane/stt/sync/sync_log.h"
#include "corvane/text/control_characters.h"

namespace corvane {

namespace {

std::string number_or_na(const base::Json& value, bool three_decimals) {
  if (!value.is_number()) return "na";
  if (three_decimals) return fmt::format("{:.3f}", value.get<double>());
  if (value.is_number_float()) return base::real_text(value.get<double>());
  return value.dump();
}

std::string_view string_or_empty(const base::Json& value) {
  return value.is_string() ? std::string_view(value.get_ref<const std::string&>()) : std::string_view();
}

struct Exchange {
  HttpResponse response = {};
  std::exception_ptr failure = {};
};

// Never throws, so that the race below ends when either side does.
boost::asio::awaitable<Exchange> exchange(AsyncHttpClient& http, HttpRequest request) {
  Exchange out;
  try {
    out.response = co_await http.send(std::move(request));
  } catch (...) {
    out.failure = std::current_exception();
  }
  co_return out;
}

// Ends, without an error, only once `token` is cancelled.
boost::asio::awaitable<void> until_cancelled(base::CancelToken token) {
  try {
    co_await base::sleep_for(std::chrono::hours(24 * 365), token);
  } catch (const std::exception&) {
    if (!token.cancelled()) throw;
  }
}

}  // namespace

base::Json slice_config(const SliceConfigInputs& in) {
  base::Json config = base::Json::object();
  config["sample_rate"] = kSyncSampleRate;
  config["channels"] = 1;
  config["keyterms"] = in.keyterms;
  config["voice_commands"] = in.voice_commands;
  config["session_id"] = in.session_id;
  config["build_channel"] = in.build_channel;
  config["client_source"] = STT_CLIENT_SOURCE;
  config["close_reason"] = wire_value(in.reason);
  if (in.document_context && in.document_context->is_object() && !in.document_context->empty()) {
    config["sync_conversation_mode"] = "caret_document";
    config["document_conversation_context"] = *in.document_context;
  } else {
    config["conversation_context"] = in.conversation_context;
  }
  if (in.pre_inject && in.pre_inject->is_object() && !in.pre_inject->empty()) config["pre_inject"] = *in.pre_inject;
  if (!in.system_prompt.empty()) config["prompt"] = in.system_prompt;
  if (!in.isolated_prompt.empty()) config["isolated_prompt"] = in.isolated_prompt;
  if (in.speech_end_to_post_ms) config["speech_end_to_post_ms"] = *in.speech_end_to_post_ms;
  return config;
}

std::optional<std::int64_t> speech_end_gap_ms(double speech_end_ts, double now_s) {
  if (speech_end_ts == 0.0) return std::nullopt;
  double gap = std::trunc((now_s - speech_end_ts) * 1000.0);
  if (!(gap >= 0.0) || gap > 9.0e15) return std::nullopt;
  return static_cast<std::int64_t>(gap);
}

HttpRequest slice_http_request(std::string url, std::string_view token, std::string_view pcm,
                               const base::Json& config, double timeout_s) {
  const std::string config_text = config.dump();
  MultipartBody body = multipart_body({
      {.name = "audio", .filename = "slice.pcm", .content_type = "audio/pcm", .data = pcm},
      {.name = "config", .filename = "", .content_type = "application/json", .data = config_text},
  });
  HttpRequest request{.method = "POST", .url = std::move(url), .headers = {}, .body = std::move(body.body),
                      .timeout_s = timeout_s, .timeout_per_phase = true, .body_limit = kDefaultReplyBodyLimit};
  if (!token.empty()) request.headers.emplace_back("Authorization", "Bearer " + std::string(token));
  request.headers.emplace_back("Content-Type", std::move(body.content_type));
  return request;
}

std::optional<SliceReply> read_slice_reply(const HttpResponse& response, std::int64_t seq, CloseReason reason,
                                           double proxy_ms, const base::Json& config) {
  if (response.status != 200) {
    sync_log().warning("{} slice seq={} reason={} http={} proxy_ms={:.0f}", kSyncLogPrefix, seq, wire_value(reason),
                       response.status, proxy_ms);
    return std::nullopt;
  }
  base::Json body;
  try {
    body = read_reply_json(response.body);
  } catch (const ReplyDecodeError&) {
    sync_log().warning("{} slice seq={} non-json response", kSyncLogPrefix, seq);
    return std::nullopt;
  }
  static const base::Json kMissing;
  auto field = [&body](std::string_view key) -> const base::Json& {
    if (!body.is_object()) return kMissing;
    auto it = body.find(key);
    return it == body.end() ? kMissing : *it;
  };
  SliceReply reply;
  // The words as the streaming readers take them in: the engine owns the
  // control characters of its text, and no outside mark may reorder it.
  const std::string_view heard = string_or_empty(field("text"));
  const std::string taken = base::u32_to_utf8(without_control_characters(base::utf8_to_u32(heard)));
  reply.text = std::string(strip_whitespace(taken));
  reply.spoken_period = json_truth_value(field("spoken_period"));
  if (const base::Json& pre = field("pre_inject"); pre.is_object()) {
    reply.pre_inject = pre;
    // The proxy counted its positions in the text it sent; once characters
    // were taken out they point at other characters.
    if (taken != heard) reply.pre_inject->erase("ambiguous_command_positions");
  }
  auto [caret_before, caret_after] = caret_context_lengths(config);
  auto mode = config.find("sync_conversation_mode");
  bool caret = mode != config.end() && mode->is_string() && *mode == "caret_document";
  sync_log().info(
      "{} slice seq={} reason={} ok chars={} confidence={} dez_session={} request_time_ms={} proxy_ms={:.0f} "
      "conversation_mode={} caret_before_len={} caret_after_len={}",
      kSyncLogPrefix, seq, wire_value(reason), base::utf8_to_u32(reply.text).size(),
      number_or_na(field("confidence"), true), string_or_empty(field("session_id")),
      number_or_na(field("request_time_ms"), false), proxy_ms, caret ? "caret_document" : "slice_append",
      caret_before, caret_after);
  return reply;
}

boost::asio::awaitable<std::optional<SliceReply>> post_slice(AsyncHttpClient& http, HttpRequest request,
                                                             std::int64_t seq, CloseReason reason,
                                                             base::Json config, std::function<double()> now,
                                                             base::CancelToken cancel) {
  double t0 = now();
  std::string_view failure;
  HttpResponse response;
  try {
    using namespace boost::asio::experimental::awaitable_operators;
    // The losing side is cancelled: an abandoned exchange closes its
    // connection, so its late reply reaches nobody.
    std::variant<Exchange, std::monostate> outcome =
        co_await (exchange(http, std::move(request)) || until_cancelled(cancel));
    if (outcome.index() == 1) base::throw_cancelled();
    Exchange done = std::get<0>(std::move(outcome));
    if (done.failure) std::rethrow_exception(done.failure);
    response = std::move(done.response);
  } catch (const HttpTimeoutError&) {
    failure = "timeout";
  } catch (const HttpTransportError&) {
    failure = "transport";
  }
  if (!failure.empty()) {
    sync_log().warning("{} slice seq={} reason={} transport_error={}", kSyncLogPrefix, seq, wire_value(reason), failure);
    co_return std::nullopt;
  }
  co_return read_slice_reply(response, seq, reason, (now() - t0) * 1000.0, config);
}

}  // namespace corvane
