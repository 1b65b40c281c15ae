#pragma once
// How the mapping service's values become field edits: every located field
// takes its mapped value, or (first fill) its display default; a re-run
// rewrites only the fields whose value changed.
#include <vector>

#include "app/dictation/flow/flow_template_fields.h"
#include "app/dictation/range_edit.h"
#include "app/store/records/flow_records.h"
#include "app/store/records/focused_text_records.h"

namespace app {

struct FlowFieldEdit {
  RangeEdit edit;
  // The edit writes a placeholder of the macro (not a stray token).
  bool placeholder = false;
};

struct FlowFieldPlan {
  std::vector<FlowFieldMapping> mappings;
  std::vector<FlowFieldEdit> edits;
  int filled = 0;
  int defaulted = 0;
};

// `reply` in reply order: a later mapping of a label replaces an earlier
// one. Each edit expects the read's current text of its field.
FlowFieldPlan planFlowFieldEdits(const std::vector<FlowTemplateField>& fields, const List<FlowFieldMapping>& reply,
                                 const FocusedTextInfo& info, const PlaceholderSession& session, bool rerun);

}  // namespace app
