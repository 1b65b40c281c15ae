// The proxy client's spellcheck requests: on the loop, blocking from any
// thread, and the fire-and-forget tracking report.
#include <chrono>
#include <cmath>

#include "base/failure.h"
#include "base/task_group.h"
#include "corvane/http/reply_text.h"
#include "corvane/postedit/vestrel_llm_client.h"
#include "corvane/postedit/vestrel_detail.h"

namespace corvane {

using vestrel_detail::elapsed_ms;
using vestrel_detail::logger;

namespace {

constexpr double kTrackTimeoutS = 5.0;

}  // namespace

base::Json spellcheck_body(std::string_view text, const std::optional<std::vector<std::string>>& protected_terms) {
  base::Json body = base::Json::object();
  body["text"] = std::string(text);
  body[BPE_CLIENT_SOURCE_BODY_FIELD] = BPE_CLIENT_SOURCE;
  if (protected_terms && !protected_terms->empty()) body["protected_terms"] = *protected_terms;
  return body;
}

SpellcheckReply read_spellcheck_reply(const HttpResponse& response) {
  if (response.status != 200) {
    throw LlmProxyError(response.status, "spellcheck returned " + std::to_string(response.status) + ": " +
                                             utf8_prefix(response.body, 200));
  }
  const base::Json data = read_reply_json(response.body);
  if (!data.is_object()) throw ReplyDecodeError("spellcheck reply is not a JSON object");
  const auto corrected = data.find("corrected_text");
  if (corrected == data.end() || !corrected->is_string()) {
    throw ReplyDecodeError("spellcheck reply has no corrected_text text");
  }
  SpellcheckReply reply;
  reply.corrected_text = corrected->get<std::string>();
  if (const auto corrections = data.find("corrections"); corrections != data.end() && corrections->is_array()) {
    reply.corrections = *corrections;
  }
  return reply;
}

base::Json spellcheck_track_body(const SpellcheckTrack& report) {
  base::Json body = base::Json::object();
  body["uuid"] = report.uuid;
  body["latency_ms"] = std::isfinite(report.latency_ms) ? std::round(report.latency_ms * 1000.0) / 1000.0 : 0.0;
  body["correction_count"] = report.corrections.size();
  body["corrections"] = base::Json::array();
  for (const auto& correction : report.corrections) {
    base::Json entry = base::Json::object();
    for (const auto& [key, value] : correction) entry[key] = value;
    body["corrections"].push_back(std::move(entry));
  }
  body["commit_word_count"] = report.commit_word_count;
  return body;
}

boost::asio::awaitable<SpellcheckReply> VestrelLlmClient::spellcheck(
    std::string text, double timeout_s, std::optional<std::vector<std::string>> protected_terms) {
  const std::shared_ptr<AsyncHttpClient> session = get_session();
  const auto start = std::chrono::steady_clock::now();
  const HttpResponse response =
      co_await session->send(request_for(ENDPOINT_SPELLCHECK, spellcheck_body(text, protected_terms), timeout_s));
  SpellcheckReply reply = read_spellcheck_reply(response);
  logger().debug("spellcheck: {}ms, {} corrections", elapsed_ms(start), reply.corrections.size());
  co_return reply;
}

SpellcheckReply VestrelLlmClient::spellcheck_sync(std::string_view text, double timeout_s,
                                                  const std::optional<std::vector<std::string>>& protected_terms) {
  const std::shared_ptr<BlockingHttpClient> client = get_sync_client();
  HttpRequest request = request_for(ENDPOINT_SPELLCHECK, spellcheck_body(text, protected_terms), timeout_s);
  // The blocking form limits each phase of the exchange on its own.
  request.timeout_per_phase = true;
  const auto start = std::chrono::steady_clock::now();
  const HttpResponse response = client->send(std::move(request));
  SpellcheckReply reply = read_spellcheck_reply(response);
  logger().debug("spellcheck_sync: {}ms, {} corrections", elapsed_ms(start), reply.corrections.size());
  return reply;
}

boost::asio::awaitable<void> VestrelLlmClient::track_spellcheck(SpellcheckTrack report) {
  // Outside the guard: a client that cannot make its session ends the
  // report with that error.
  const std::shared_ptr<AsyncHttpClient> session = get_session();
  HttpRequest request = request_for(ENDPOINT_SPELLCHECK_TRACK, spellcheck_track_body(report), kTrackTimeoutS);
  try {
    const HttpResponse response = co_await session->send(std::move(request));
    if (response.status != 200) logger().debug("spellcheck track: unexpected status {}", response.status);
  } catch (const std::exception& error) {
    if (base::is_cancellation(error)) throw;
    logger().debug("spellcheck track failed (non-critical)\n{}", base::describe_failure(std::current_exception()));
  }
}

}  // namespace corvane
