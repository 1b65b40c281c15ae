/*
 * Keeps one fault per path behind a mutex and turns a fault's detail into the JSON body a reply
 * carries.
 */
#include "devproxy/scripted_faults.h"

#include "base/json.h"

namespace corvane::tools {

std::string scripted_body(const ScriptedFault& fault) {
  if (const auto* text = std::get_if<std::string>(&fault.detail)) return base::Json{{"detail", *text}}.dump();
  // An empty list still gives a body, {"detail":[]}; an unset detail gives no text at all.
  if (const auto* list = std::get_if<std::vector<std::string>>(&fault.detail)) {
    base::Json items = base::Json::array();
    for (const std::string& message : *list) {
      items.push_back({{"loc", base::Json::array({"body"})}, {"msg", message}, {"type", "value_error"}});
    }
    return base::Json{{"detail", items}}.dump();
  }
  return {};
}

void ScriptedFaults::set(std::string path, ScriptedFault fault) {
  std::lock_guard lock(mutex_);
  faults_[std::move(path)] = std::move(fault);
}

void ScriptedFaults::clear(std::string_view path) {
  std::lock_guard lock(mutex_);
  if (auto found = faults_.find(path); found != faults_.end()) faults_.erase(found);
}

std::optional<ScriptedFault> ScriptedFaults::find(std::string_view path) const {
  std::lock_guard lock(mutex_);
  const auto found = faults_.find(path);
  if (found == faults_.end()) return std::nullopt;
  // Returned as a copy, so it stays usable after the lock is gone and after another thread
  // replaces or clears the path.
  return found->second;
}

}  // namespace corvane::tools
