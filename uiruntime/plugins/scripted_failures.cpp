#include "uiruntime/plugins/scripted_failures.h"

#include <algorithm>

#include "uiruntime/plugins/plugin_error.h"

namespace uiruntime {

void ScriptedFailures::fail(std::string_view operation, const QString& message, int times) {
  if (times == 0) {
    clear(operation);
    return;
  }
  failures_[std::string(operation)] = Failure{message, times};
}

void ScriptedFailures::clear(std::string_view operation) {
  const auto it = failures_.find(operation);
  if (it != failures_.end()) failures_.erase(it);
}

void ScriptedFailures::clear_all() { failures_.clear(); }

void ScriptedFailures::enter(std::string_view operation) {
  calls_.emplace_back(operation);
  const auto it = failures_.find(operation);
  if (it == failures_.end()) return;
  const QString message = it->second.message;
  if (it->second.remaining != kEveryCall && --it->second.remaining == 0) failures_.erase(it);
  throw PluginError(message);
}

int ScriptedFailures::count(std::string_view operation) const {
  return static_cast<int>(std::count(calls_.begin(), calls_.end(), operation));
}

}  // namespace uiruntime
