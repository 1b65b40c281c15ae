/*
 * Builds the JSON request for the field-mapping service and reads its reply. On the way out, each
 * field becomes an object and the long texts are cut. On the way back, the body passes through the
 * shared model-reply reader, then the mappings are picked out by the requested labels. Failures
 * are returned as text rather than thrown here.
 */
#include "app/dictation/flow/flow_mapper_wire.h"

#include "app/dictation/model_reply.h"
#include "base/json.h"

namespace app {
namespace {

constexpr std::size_t kMaxTemplateChars = 8000;
constexpr std::size_t kMaxDictationChars = 4000;

// Cuts before converting, so the limit counts characters of Text, not UTF-8 bytes, and the cut
// can't split a multi-byte sequence.
std::string firstCharacters(TextView text, std::size_t count) { return toUtf8(text.substr(0, count)); }

base::Json wireForm(const FlowFieldRequest& field) {
  base::Json json = base::Json::object();
  json["label"] = toUtf8(field.label);
  if (field.defaultValue && !field.defaultValue->empty()) json["default"] = toUtf8(*field.defaultValue);
  // Unlike the default and the context, an empty current value is sent: a field known to be empty
  // stays distinct from one with no value given.
  if (field.currentValue) json["currentValue"] = toUtf8(*field.currentValue);
  if (field.context && !field.context->empty()) json["context"] = toUtf8(*field.context);
  if (!field.options.empty()) {
    base::Json options = base::Json::array();
    for (const Text& option : field.options) options.push_back(toUtf8(option));
    json["options"] = std::move(options);
  }
  json["order"] = field.order;
  return json;
}

}  // namespace

std::string flowMappingRequestBody(TextView dictation, const std::vector<FlowFieldRequest>& fields,
                                   TextView templateText) {
  base::Json body = base::Json::object();
  if (!templateText.empty()) body["template_text"] = firstCharacters(templateText, kMaxTemplateChars);
  base::Json wireFields = base::Json::array();
  for (const auto& field : fields) wireFields.push_back(wireForm(field));
  body["fields"] = std::move(wireFields);
  body["dictated_text"] = firstCharacters(dictation, kMaxDictationChars);
  return body.dump();
}

std::variant<List<FlowFieldMapping>, std::string> readFlowMappingReply(std::optional<std::string_view> body,
                                                                       const std::vector<FlowFieldRequest>& fields) {
  static const ModelReplyTexts kTexts{.emptyResponse = "Empty response from flow mode proxy",
                                      .noContent = "No content in flow mode proxy response"};
  base::Json answer;
  // A returned text means failure and ends the reading; answer is used after this point on
  // success.
  if (auto failure = readModelReply(body, kTexts, answer)) return *std::move(failure);
  std::vector<Text> labels;
  labels.reserve(fields.size());
  for (const auto& field : fields) labels.push_back(field.label);
  auto mappings = flowMappingsFromReply(answer, labels);
  if (!mappings) return std::string("Response missing \"mappings\" object");
  return std::move(mappings).value();
}

}  // namespace app
