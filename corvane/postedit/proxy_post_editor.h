#pragma once
// The engine's post-editor: one language-model request per call through the
// backend proxy, the reply read leniently, its edits passed through the
// output guard, and every outcome (success or failure) a PostEditResult.
// The proxy picks the model from the profile its client attaches, so every
// result names the provider "proxy" and no model. A running tally of the
// calls that reached the proxy is logged every 25 of them.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "base/json.h"
#include "corvane/postedit/post_edit_port_async.h"
#include "corvane/postedit/request_tally.h"
#include "corvane/postedit/vestrel_llm_client.h"

namespace corvane {

inline constexpr std::string_view kProxyProviderTag = "proxy";

// What the worker needs of the proxy client: one completion.
class PostEditCompletion {
 public:
  virtual ~PostEditCompletion() = default;
  // Throws LlmProxyError for a status other than 200, HttpTimeoutError when
  // its limit passed, another error for a broken exchange or reply.
  virtual boost::asio::awaitable<LlmProxyResult> complete(LlmMessages messages, CompleteOptions options) = 0;
};

// The completion of the engine's shared client, which it does not own.
std::shared_ptr<PostEditCompletion> vestrel_post_edit_completion(std::shared_ptr<VestrelLlmClient> client);

// The JSON Schema of the reply asked of the model, built once.
const base::Json& post_edit_reply_schema();

// "provider_error" for a relayed provider fault (status 429 or 500 and
// above), "proxy_error" for everything else, a status-less error included.
std::string classify_proxy_error(const std::exception& error);

struct ProxyPostEditorOptions {
  std::int64_t timeout_ms = 8000;
  // Ends when the time budget has passed; base::sleep_for on the loop when
  // empty. Cancelled when the call finishes first.
  std::function<boost::asio::awaitable<void>(double seconds)> deadline = {};
  // Wall-clock milliseconds for the latency in the log lines.
  std::function<std::int64_t()> now_ms = {};
};

class ProxyDocumentPostEditor final : public PostEditPort {
 public:
  ProxyDocumentPostEditor(std::shared_ptr<PostEditCompletion> completion, ProxyPostEditorOptions options = {});

  // On the loop. A cancellation of the calling task passes out unchanged
  // and is not tallied; so is a fault outside the proxy call and the two
  // validations.
  boost::asio::awaitable<PostEditResult> post_edit(PostEditArguments arguments) override;

  double timeout_s() const { return timeout_s_; }
  const PostEditRequestTally& tally() const { return tally_; }

 private:
  PostEditResult finalize(PostEditResult result);

  std::shared_ptr<PostEditCompletion> completion_;
  double timeout_s_;
  std::function<boost::asio::awaitable<void>(double)> deadline_;
  std::function<std::int64_t()> now_ms_;
  PostEditRequestTally tally_;
};

}  // namespace corvane
