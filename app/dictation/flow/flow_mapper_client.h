#pragma once
// The Flow mapping service: the dictation and the macro's fields go to the
// proxy's "/v1/tarvik/dareduziv/llm/flow_mode", one value per field comes
// back. FlowFieldMapper is what the fill asks; FlowMapperClient is the
// proxy's form (test mode passes canned answers instead).
#include <stdexcept>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "app/dictation/flow/flow_mapper_wire.h"
#include "app/store/records/flow_records.h"

namespace app {

class HttpClient;

inline constexpr const char* kFlowModePath = "/v1/tarvik/dareduziv/llm/flow_mode";

// The mapping service answered, but not with mappings.
class FlowMapperError : public std::runtime_error {
 public:
  explicit FlowMapperError(const std::string& message) : std::runtime_error(message) {}
};

struct FlowMappingReply {
  List<FlowFieldMapping> mappings;
  Text model;
};

class FlowFieldMapper {
 public:
  virtual ~FlowFieldMapper() = default;
  // Throws FlowMapperError, or the HTTP client's error.
  virtual QCoro::Task<FlowMappingReply> mapFields(Text dictation, std::vector<FlowFieldRequest> fields,
                                                  Text templateText) = 0;
};

class FlowMapperClient final : public FlowFieldMapper {
 public:
  explicit FlowMapperClient(HttpClient& client) : client_(client) {}

  QCoro::Task<FlowMappingReply> mapFields(Text dictation, std::vector<FlowFieldRequest> fields,
                                          Text templateText) override;

 private:
  HttpClient& client_;
};

}  // namespace app
