#pragma once
// What Flow sends to the field-mapping service and reads from its answer.
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/store/records/flow_records.h"
#include "app/store/records/text.h"

namespace app {

// One field as the mapping service is asked about it.
struct FlowFieldRequest {
  Text label{};
  std::optional<Text> defaultValue{};
  std::optional<Text> currentValue{};
  std::vector<Text> options{};
  int order = 0;
  std::optional<Text> context{};
};

// The request body: "template_text" (at most 8000 characters, left out when
// empty), "fields" and "dictated_text" (at most 4000 characters).
std::string flowMappingRequestBody(TextView dictation, const std::vector<FlowFieldRequest>& fields,
                                   TextView templateText);

// The mappings of a reply body, one per requested field first; or the
// failure text.
std::variant<List<FlowFieldMapping>, std::string> readFlowMappingReply(std::optional<std::string_view> body,
                                                                       const std::vector<FlowFieldRequest>& fields);

}  // namespace app
