/*
 * Builds the proxy post-editor from the engine's shared client and the time-out, and logs the
 * choice once the worker exists.
 */
#include "corvane/postedit/post_edit_factory.h"

#include <stdexcept>
#include <utility>

#include "base/log.h"

namespace corvane {

std::unique_ptr<ProxyDocumentPostEditor> create_post_edit_worker(PostEditWorkerOptions options) {
  if (!options.vestrel_client) throw std::invalid_argument("vestrel_client is required for post-edit");
  // The client is moved into the completion function, so options.vestrel_client must not be used
  // after this line.
  auto worker = std::make_unique<ProxyDocumentPostEditor>(vestrel_post_edit_completion(std::move(options.vestrel_client)),
                                                          ProxyPostEditorOptions{.timeout_ms = options.timeout_ms});
  base::log::Logger("corvane.post_edit_factory").info("Post-edit provider: proxy (server-selected BPE profile)");
  return worker;
}

}  // namespace corvane
