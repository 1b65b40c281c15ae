#include "app/dictation/commit_order.h"

namespace app {

bool SeenCommitIds::insert(const std::string& commitId) {
  if (!ids_.insert(commitId).second) return false;
  order_.push_back(commitId);
  if (order_.size() > kCapacity) {
    ids_.erase(order_.front());
    order_.pop_front();
  }
  return true;
}

bool BoundedCounterMap::advanceIfInOrder(const std::string& sessionId, std::int64_t emitSeq) {
  if (emitSeq <= 0 || sessionId.empty()) return true;
  if (const auto found = index_.find(sessionId); found != index_.end()) {
    if (emitSeq < found->second->second) return false;
    entries_.erase(found->second);
    index_.erase(found);
  }
  entries_.emplace_back(sessionId, emitSeq);
  index_[sessionId] = std::prev(entries_.end());
  while (entries_.size() > kCapacity) {
    index_.erase(entries_.front().first);
    entries_.pop_front();
  }
  return true;
}

std::int64_t BoundedCounterMap::valueOf(const std::string& sessionId) const {
  const auto found = index_.find(sessionId);
  return found == index_.end() ? 0 : found->second->second;
}

}  // namespace app
