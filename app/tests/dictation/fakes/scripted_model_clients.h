#pragma once
// The two language-model services for tests. The Flow mapping maps each
// field to the value set for its label (fields without one stay unmapped),
// keeps what it was asked (dictation, template, fields), holds at a gate
// when one is set, and throws its own error or something that is no error
// of the mapper when told. The classifier
// answers with the operation set and keeps the instructions it was asked.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/dictation/contextual_edit/classifier_client.h"
#include "app/dictation/flow/flow_mapper_client.h"
#include "base/json.h"
#include "app/tests/core/fakes/manual_gate.h"

namespace app::test {

class ScriptedFlowMapper final : public FlowFieldMapper {
 public:
  std::map<Text, Text> values;
  std::vector<Text> dictations;
  std::vector<Text> templates;
  std::vector<std::vector<FlowFieldRequest>> requests;
  ManualGate* gate = nullptr;
  bool throwUnexpected = false;
  // The service's answer was no mappings.
  std::optional<std::string> failWith;

  QCoro::Task<FlowMappingReply> mapFields(Text dictation, std::vector<FlowFieldRequest> fields,
                                          Text templateText) override {
    dictations.push_back(dictation);
    templates.push_back(templateText);
    requests.push_back(fields);
    if (gate) co_await gate->wait();
    if (throwUnexpected) throw 42;
    if (failWith) throw FlowMapperError(*failWith);
    std::vector<FlowFieldMapping> mappings;
    for (const auto& field : fields) {
      const auto found = values.find(field.label);
      if (found != values.end()) mappings.push_back(FlowFieldMapping({.fieldId = field.label, .content = found->second}));
    }
    co_return FlowMappingReply{List<FlowFieldMapping>(std::move(mappings)), U"vestrel/flow_mode"};
  }
};

class ScriptedClassifier final : public ContextualEditClassifier {
 public:
  Text op = U"format_bullets";
  Text args = U"{}";
  std::vector<Text> commands;
  QCoro::Task<ContextualEditOperation> classify(Text command, Text) override {
    commands.push_back(command);
    co_return ContextualEditOperation({.op = op, .args = JsonMap(base::Json::parse(toUtf8(args)))});
  }
};

}  // namespace app::test
