#include "app/store/records/flow_records.h"

#include <vector>

#include "app/store/records/json_fields.h"
#include "app/store/records/record_impl.h"

namespace app {

APP_RECORD_INSTANCE(FlowMapperException);
APP_RECORD_INSTANCE(FlowFieldMapping);
APP_RECORD_INSTANCE(FlowUndoPiece);
APP_RECORD_INSTANCE(FlowUndoInfo);
APP_RECORD_INSTANCE(FlowResult);

void FlowMapperExceptionFields::appendOwnString(std::string& out) const {
  out += "FlowMapperException: ";
  appendValue(out, message);
}

void FlowFieldMappingFields::appendOwnString(std::string& out) const {
  out += "FlowFieldMapping(\"";
  appendValue(out, fieldId);
  out += "\", filled: ";
  appendValue(out, content.has_value());
  out += ", ";
  if (content) {
    out += std::to_string(content->size());
    out += " chars";
  } else {
    out += "default";
  }
  out += ')';
}

void FlowResultFields::appendOwnString(std::string& out) const {
  out += "FlowResult(success: ";
  appendValue(out, success);
  out += ", ";
  appendValue(out, filledFields);
  out += '/';
  appendValue(out, totalFields);
  out += " filled, ";
  appendValue(out, defaultedFields);
  out += " defaulted";
  if (error) {
    out += ", error: ";
    appendValue(out, *error);
  }
  out += ')';
}

Decoded<List<FlowFieldMapping>> flowMappingsFromReply(const base::Json& reply,
                                                      std::span<const Text> requestedFieldIds) {
  const auto found = reply.is_object() ? reply.find("mappings") : reply.end();
  if (!reply.is_object() || found == reply.end() || !found->is_object()) {
    return DecodeFailure{"field mapping", "mappings", "is not an object"};
  }
  const base::Json& mappings = *found;
  const auto contentOf = [](const base::Json& value) -> std::optional<Text> {
    if (!value.is_string() || value.get_ref<const std::string&>().empty()) return std::nullopt;
    return toText(value.get_ref<const std::string&>());
  };
  std::vector<FlowFieldMapping> out;
  for (const Text& fieldId : requestedFieldIds) {
    const auto value = mappings.find(toUtf8(fieldId));
    out.push_back(FlowFieldMapping(
        {.fieldId = fieldId, .content = value == mappings.end() ? std::nullopt : contentOf(*value)}));
  }
  for (const auto& [key, value] : mappings.items()) {
    const Text fieldId = toText(key);
    bool requested = false;
    for (const Text& asked : requestedFieldIds) requested = requested || asked == fieldId;
    if (requested) continue;
    if (std::optional<Text> content = contentOf(value)) {
      out.push_back(FlowFieldMapping({.fieldId = fieldId, .content = std::move(content)}));
    }
  }
  return List<FlowFieldMapping>(std::move(out));
}

}  // namespace app
