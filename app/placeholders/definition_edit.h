#pragma once
// An edited placeholder definition applied to the macro editor's text: a
// definition whose display text changed is rewritten in place and the
// definitions after it move by the change in length. Positions can be
// stale (the text changed since they were taken), so the rewrite happens
// only where the text still holds the old display text; elsewhere the
// definition changes in the list and the text is left alone.
#include <cstdint>
#include <optional>
#include <vector>

#include "app/store/records/text.h"

namespace app {

// One placeholder definition of the editor, as far as its place in the
// text goes.
struct EditorPlaceholder {
  Text id{};
  // Where its display text stands in the editor text, when known.
  std::optional<std::int64_t> start{};
  std::optional<std::int64_t> end{};
  Text displayText{};
  bool operator==(const EditorPlaceholder&) const = default;
};

struct DefinitionEdit {
  Text text{};
  std::vector<EditorPlaceholder> definitions{};
  // The text was rewritten (the editor's own change, to be flagged so that
  // its change listener ignores it).
  bool textChanged = false;
};

// `edited` replaces the definition with old's id; it keeps old's id.
DefinitionEdit applyDefinitionEdit(TextView text, std::vector<EditorPlaceholder> definitions,
                                   const EditorPlaceholder& old, EditorPlaceholder edited);

}  // namespace app
