#include "app/postedit/background/counters.h"

#include <algorithm>

namespace app {

void PostEditCounters::increment(std::string_view code) {
  auto it = counts_.find(code);
  if (it == counts_.end()) it = counts_.emplace(std::string(code), 0).first;
  ++it->second;
}

std::int64_t PostEditCounters::get(std::string_view code) const {
  const auto it = counts_.find(code);
  return it == counts_.end() ? 0 : it->second;
}

std::string PostEditCounters::summary() const {
  if (counts_.empty()) return "none";
  std::string out;
  for (const auto& [code, count] : counts_) {
    if (!out.empty()) out += ", ";
    out += code;
    out += '=';
    out += std::to_string(count);
  }
  return out;
}

bool DegradedMode::noteFailure(Instant now) {
  failures_.push_back(now);
  std::erase_if(failures_, [now](Instant at) { return now - at > kWindow; });
  if (failures_.size() < kFailures || active_) return false;
  active_ = true;
  return true;
}

bool DegradedMode::noteSuccess() {
  failures_.clear();
  if (!active_) return false;
  active_ = false;
  return true;
}

void DegradedMode::reset() {
  failures_.clear();
  active_ = false;
}

}  // namespace app
