/*
 * Walks the located fields in order and emits one mapping record per field, plus an edit where
 * text has to be written, so `mappings` lines up with `fields` even when a re-run leaves `edits`
 * shorter.
 */
#include "app/dictation/flow/flow_field_mapping.h"

#include <map>


namespace app {

FlowFieldPlan planFlowFieldEdits(const std::vector<FlowTemplateField>& fields, const List<FlowFieldMapping>& reply,
                                 const FocusedTextInfo& info, const PlaceholderSession& session, bool rerun) {
  std::map<Text, const FlowFieldMapping*> byLabel;
  // A reply label that no located field carries is not looked up below, so its value is dropped.
  for (const auto& mapping : reply) byLabel[mapping->fieldId] = &mapping;
  FlowFieldPlan plan;
  for (const auto& field : fields) {
    const auto found = byLabel.find(field.assignedLabel);
    const FlowFieldMapping* mapping = found == byLabel.end() ? nullptr : found->second;
    const bool hasValue = mapping && (*mapping)->content;
    const Text current = info->textBetween(field.start, field.end);
    const bool placeholder = field.placeholderIndex.has_value();
    const FlowFieldMapping unmapped({.fieldId = field.assignedLabel});
    if (rerun) {
      // No value, or the value already standing there, leaves the field untouched. It is reported
      // without content, so `filled` counts real changes.
      if (!hasValue || (*mapping)->content == field.currentText) {
        plan.mappings.push_back(unmapped);
        continue;
      }
      plan.edits.push_back({{field.start, field.end, *(*mapping)->content, current}, placeholder});
      plan.mappings.push_back(*mapping);
      ++plan.filled;
      continue;
    }
    Text value;
    if (hasValue) {
      value = *(*mapping)->content;
      plan.mappings.push_back(*mapping);
      ++plan.filled;
    } else {
      value = fieldDisplayText(field, session);
      plan.mappings.push_back(unmapped);
      ++plan.defaulted;
    }
    plan.edits.push_back({{field.start, field.end, std::move(value), current}, placeholder});
  }
  return plan;
}

}  // namespace app
