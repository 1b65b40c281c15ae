#pragma once
// The commit path's HTTPS spellcheck served by the proxy client: the
// client's reply turned into the commit path's answer (entries that are not
// objects of texts dropped), and its tracking report started on the loop
// and never awaited.
#include <memory>

#include <boost/asio/any_io_executor.hpp>

#include "corvane/commit/commit_ports.h"
#include "corvane/postedit/llm_proxy_client.h"

namespace corvane {

class LlmHttpsSpellcheck final : public HttpsSpellcheck {
 public:
  LlmHttpsSpellcheck(std::shared_ptr<LlmProxyClient> client, boost::asio::any_io_executor loop);

  HttpsSpellcheckAnswer spellcheck_sync(std::u32string_view text, double timeout_s,
                                        const std::vector<std::string>& protected_terms) override;
  void track_spellcheck(std::string uuid, double latency_ms,
                        std::vector<std::map<std::string, std::string>> corrections,
                        std::int64_t commit_word_count) override;

 private:
  std::shared_ptr<LlmProxyClient> client_;
  boost::asio::any_io_executor loop_;
};

// The corrections that are objects whose every member is a text.
std::vector<std::map<std::string, std::string>> text_corrections(const base::Json& corrections);

}  // namespace corvane
