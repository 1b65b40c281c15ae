#include "corvane/session/llm_https_spellcheck.h"

#include <utility>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include "base/failure.h"
#include "base/log.h"
#include "base/task_group.h"
#include "base/utf.h"

namespace corvane {

namespace {

const base::log::Logger& logger() {
  static const base::log::Logger instance("corvane.llm_https_spellcheck");
  return instance;
}

boost::asio::awaitable<void> run_track(std::shared_ptr<LlmProxyClient> client, SpellcheckTrack report) {
  try {
    co_await client->track_spellcheck(std::move(report));
  } catch (const std::exception& error) {
    if (base::is_cancellation(error)) co_return;
    logger().debug("spellcheck tracking failed\n{}", base::describe_failure(std::current_exception()));
  }
}

}  // namespace

std::vector<std::map<std::string, std::string>> text_corrections(const base::Json& corrections) {
  std::vector<std::map<std::string, std::string>> out;
  if (!corrections.is_array()) return out;
  for (const base::Json& entry : corrections) {
    if (!entry.is_object()) continue;
    std::map<std::string, std::string> correction;
    bool texts = true;
    for (const auto& [key, value] : entry.items()) {
      if (!value.is_string()) {
        texts = false;
        break;
      }
      correction[key] = value.get<std::string>();
    }
    if (texts) out.push_back(std::move(correction));
  }
  return out;
}

LlmHttpsSpellcheck::LlmHttpsSpellcheck(std::shared_ptr<LlmProxyClient> client, boost::asio::any_io_executor loop)
    : client_(std::move(client)), loop_(std::move(loop)) {}

HttpsSpellcheckAnswer LlmHttpsSpellcheck::spellcheck_sync(std::u32string_view text, double timeout_s,
                                                          const std::vector<std::string>& protected_terms) {
  const SpellcheckReply reply = client_->spellcheck_sync(base::u32_to_utf8(text), timeout_s, protected_terms);
  HttpsSpellcheckAnswer answer;
  answer.corrected_text = base::utf8_to_u32(reply.corrected_text);
  answer.corrections = text_corrections(reply.corrections);
  return answer;
}

void LlmHttpsSpellcheck::track_spellcheck(std::string uuid, double latency_ms,
                                          std::vector<std::map<std::string, std::string>> corrections,
                                          std::int64_t commit_word_count) {
  SpellcheckTrack report;
  report.uuid = std::move(uuid);
  report.latency_ms = latency_ms;
  report.corrections = std::move(corrections);
  report.commit_word_count = commit_word_count;
  boost::asio::co_spawn(loop_, run_track(client_, std::move(report)), boost::asio::detached);
}

}  // namespace corvane
