#include "app/dictation/flow/canned_flow_mapper.h"

namespace app {

QCoro::Task<FlowMappingReply> CannedFlowMapper::mapFields(Text dictation, std::vector<FlowFieldRequest> fields,
                                                          Text templateText) {
  ++calls_;
  last_ = Request{std::move(fields), std::move(dictation), std::move(templateText)};
  co_return FlowMappingReply{List<FlowFieldMapping>(std::vector<FlowFieldMapping>(cannedMappings)), cannedModel};
}

}  // namespace app
