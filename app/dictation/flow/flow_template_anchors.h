#pragma once
// A re-run of Flow finds the values the last fill wrote by the macro's
// literal text around its tokens: the text before the first token, between
// tokens and after the last are anchors, and each field lies between two.
#include <optional>
#include <string>
#include <vector>

#include "app/dictation/flow/flow_template_fields.h"

namespace app {

struct AnchoredFields {
  std::vector<FlowTemplateField> fields;
  // Why fewer fields than the macro has were located.
  std::optional<std::string> warning;
};

// `text` is the field's read (or the selection) starting at document
// offset `base`; line breaks of both texts are compared as LF, and the
// offsets refer to `text` as it is.
AnchoredFields matchTemplateAnchors(TextView text, std::int64_t base, const PlaceholderSession& session);

}  // namespace app
