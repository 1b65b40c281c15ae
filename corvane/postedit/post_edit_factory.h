#pragma once
// The one place the engine chooses its post-editor: always the proxy
// worker, since the proxy selects model and vendor from the profile its
// client attaches.
#include <cstdint>
#include <memory>

#include "corvane/postedit/proxy_post_editor.h"

namespace corvane {

struct PostEditWorkerOptions {
  std::int64_t timeout_ms = 5000;
  // The engine's shared client; required.
  std::shared_ptr<VestrelLlmClient> vestrel_client = {};
};

// Throws std::invalid_argument "vestrel_client is required for post-edit"
// without a client, before building or logging anything.
std::unique_ptr<ProxyDocumentPostEditor> create_post_edit_worker(PostEditWorkerOptions options);

}  // namespace corvane
