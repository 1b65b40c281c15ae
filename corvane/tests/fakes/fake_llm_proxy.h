#pragma once
// A proxy client for engine tests that need one present: it answers every
// spellcheck with the text unchanged and records the tracking reports.
#include <mutex>
#include <string>
#include <vector>

#include "corvane/postedit/llm_proxy_client.h"

namespace corvane::test {

class FakeLlmProxy : public LlmProxyClient {
 public:
  void set_auth_token(base::Secret) override {}
  SpellcheckReply spellcheck_sync(std::string_view text, double,
                                  const std::optional<std::vector<std::string>>&) override {
    return SpellcheckReply{std::string(text), base::Json::array()};
  }
  boost::asio::awaitable<void> track_spellcheck(SpellcheckTrack report) override {
    std::lock_guard lock(mutex_);
    tracks_.push_back(std::move(report));
    co_return;
  }
  std::vector<SpellcheckTrack> tracks() const {
    std::lock_guard lock(mutex_);
    return tracks_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<SpellcheckTrack> tracks_;
};

}  // namespace corvane::test
