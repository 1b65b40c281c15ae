/*
 * Posts one mapping request through the HTTP client, waits for the body and turns it into a
 * FlowMappingReply or a thrown FlowMapperError.
 */
#include "app/dictation/flow/flow_mapper_client.h"

#include <utility>
#include <variant>

#include "app/dictation/model_request.h"

namespace app {

QCoro::Task<FlowMappingReply> FlowMapperClient::mapFields(Text dictation, std::vector<FlowFieldRequest> fields,
                                                          Text templateText) {
  const std::optional<std::string> body =
      co_await postModelRequest(client_, kFlowModePath, flowMappingRequestBody(dictation, fields, templateText));
  // Read against the fields that were sent, since their labels decide which mappings the reply
  // yields.
  auto read = readFlowMappingReply(body, fields);
  if (auto* failure = std::get_if<std::string>(&read)) throw FlowMapperError(*failure);
  co_return FlowMappingReply{std::get<List<FlowFieldMapping>>(std::move(read)), U"vestrel/flow_mode"};
}

}  // namespace app
