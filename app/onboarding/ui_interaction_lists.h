#pragma once
// The user-info reply's `ui_interactions`: a map from a UI element key to
// the interaction types recorded for it. What comes from the backend is
// read defensively: a value that is not a list, or an entry that is not a
// text, is passed over.
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"

namespace app {

// The texts listed under `key`; empty when the key is absent or its value
// is not a list.
std::vector<std::string> interactionTypes(const base::Json& uiInteractions, std::string_view key);

// The map is there and holds something.
bool hasInteractions(const base::Json& uiInteractions);

}  // namespace app
