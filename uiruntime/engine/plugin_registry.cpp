#include "uiruntime/engine/plugin_registry.h"

#include <utility>

namespace uiruntime {

void PluginRegistry::addErased(std::string name, std::string type, std::shared_ptr<void> plugin) {
  for (auto& entry : entries_) {
    if (entry.name == name) {
      entry.type = std::move(type);
      entry.plugin = std::move(plugin);
      return;
    }
  }
  entries_.push_back(Entry{std::move(name), std::move(type), std::move(plugin)});
}

std::shared_ptr<void> PluginRegistry::findErased(std::string_view name, std::string_view type) const {
  for (const auto& entry : entries_) {
    if (entry.name == name) return entry.type == type ? entry.plugin : nullptr;
  }
  return nullptr;
}

std::vector<std::string> PluginRegistry::names() const {
  std::vector<std::string> names;
  names.reserve(entries_.size());
  for (const auto& entry : entries_) names.push_back(entry.name);
  return names;
}

}  // namespace uiruntime
