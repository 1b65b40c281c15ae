#pragma once
// What the Flow test routes read of a body: the macro to fill
// ("placeholders" with an optional "template") and the canned mapper's
// answer ("cannedMappings", "cannedModel"). A mistyped value throws
// TestModeBodyError, which the server answers with 500.
#include <vector>

#include "app/store/records/flow_records.h"
#include "app/store/records/placeholder_records.h"
#include "base/json.h"

namespace app {

class CannedFlowMapper;

// True when body.placeholders is a list with at least one element.
bool hasPlaceholderList(const base::Json& body);

// The macro of the placeholders' usable entries (objects with a non-empty
// "label"; an element that is not an object throws): its text the
// template, or the labels' "{{label}}" markers on lines of their own
// without one. Each placeholder spans the next occurrence of its marker
// after the previous one's; a marker not found spans nothing at the
// template's end. Not yet in a field (anchor -1), the first placeholder
// current.
PlaceholderSession buildFlowTemplate(const base::Json& body);

// body.cannedMappings: its objects with a non-empty "fieldId"; other
// elements are skipped, and anything but a list gives none.
std::vector<FlowFieldMapping> cannedMappings(const base::Json& body);

// The mapper back at its start with the body's mappings and model (a
// non-empty "cannedModel" replaces the canned one).
void armCannedMapper(CannedFlowMapper& mapper, const base::Json& body);

}  // namespace app
