#pragma once
// The Flow mapping service of a test-mode run: it answers every request
// with the mappings the test-automation server set, counts the requests
// and keeps the last one for the server to read back.
#include <cstdint>
#include <vector>

#include "app/dictation/flow/flow_mapper_client.h"

namespace app {

class CannedFlowMapper final : public FlowFieldMapper {
 public:
  struct Request {
    std::vector<FlowFieldRequest> fields;
    Text dictation;
    Text templateText;
  };

  QCoro::Task<FlowMappingReply> mapFields(Text dictation, std::vector<FlowFieldRequest> fields,
                                          Text templateText) override;

  std::vector<FlowFieldMapping> cannedMappings;
  Text cannedModel = U"canned-flow-mapper";
  std::int64_t mapperCallCount() const { return calls_; }
  // Back to the start: no mappings, the canned model, no requests.
  void reset() {
    cannedMappings.clear();
    cannedModel = U"canned-flow-mapper";
    calls_ = 0;
    last_.reset();
  }
  const std::optional<Request>& lastRequest() const { return last_; }

 private:
  std::int64_t calls_ = 0;
  std::optional<Request> last_;
};

}  // namespace app
