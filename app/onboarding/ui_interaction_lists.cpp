#include "app/onboarding/ui_interaction_lists.h"

namespace app {

std::vector<std::string> interactionTypes(const base::Json& uiInteractions, std::string_view key) {
  std::vector<std::string> out;
  if (!uiInteractions.is_object()) return out;
  const auto found = uiInteractions.find(key);
  if (found == uiInteractions.end() || !found->is_array()) return out;
  for (const base::Json& entry : *found) {
    if (entry.is_string()) out.push_back(entry.get<std::string>());
  }
  return out;
}

bool hasInteractions(const base::Json& uiInteractions) {
  return uiInteractions.is_object() && !uiInteractions.empty();
}

}  // namespace app
