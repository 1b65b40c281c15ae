#pragma once
// The candidates waiting to be classified, the verdicts already known per
// candidate key, when each key was last buffered and the keys the user
// undid. Times are the component's clock in milliseconds.
#include <chrono>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "app/store/records/learning_records.h"

namespace app {

// Newest last; putting a key again makes it the newest; the oldest keys go
// beyond the bound.
template <class V>
class NewestKeys {
 public:
  explicit NewestKeys(std::size_t bound) : bound_(bound) {}
  const V* find(const Text& key) const {
    for (const auto& [k, v] : items_) {
      if (k == key) return &v;
    }
    return nullptr;
  }
  // Refreshes the value in place (`moveToNewest` false) or re-inserts it
  // as the newest.
  void put(const Text& key, V value, bool moveToNewest) {
    for (auto it = items_.begin(); it != items_.end(); ++it) {
      if (it->first != key) continue;
      if (!moveToNewest) {
        it->second = std::move(value);
        return;
      }
      items_.erase(it);
      break;
    }
    items_.emplace_back(key, std::move(value));
    while (items_.size() > bound_) items_.erase(items_.begin());
  }
  void erase(const Text& key) {
    std::erase_if(items_, [&](const auto& item) { return item.first == key; });
  }
  void clear() { items_.clear(); }
  std::size_t size() const { return items_.size(); }
  const std::vector<std::pair<Text, V>>& items() const { return items_; }

 private:
  std::size_t bound_;
  std::vector<std::pair<Text, V>> items_;
};

struct BufferAddResult {
  bool added = false;
  bool overflowed = false;
};

class CandidateBuffer {
 public:
  static constexpr std::size_t kMaxPending = 5;
  static constexpr std::size_t kMaxRememberedKeys = 100;
  static constexpr std::chrono::milliseconds kRepeatWindow{1'800'000};

  CandidateBuffer() : verdicts_(kMaxRememberedKeys), lastBufferedAt_(kMaxRememberedKeys) {}

  BufferAddResult add(const LearnedEditCandidate& candidate, std::chrono::milliseconds now);
  void block(const Text& key);
  std::vector<LearnedEditCandidate> takeAll();
  void markInFlight(const std::vector<Text>& keys);
  void clearInFlight(const std::vector<Text>& keys);
  void rememberVerdict(const Text& key, ClassifyEditVerdict verdict);
  void clearPending() { pending_.clear(); }
  // Everything emptied, blocked keys included (a suspension, the disposal).
  void reset();

  const std::vector<LearnedEditCandidate>& pending() const { return pending_; }
  const ClassifyEditVerdict* cachedVerdict(const Text& key) const { return verdicts_.find(key); }
  bool blocked(const Text& key) const { return blocked_.contains(key); }
  std::optional<std::chrono::milliseconds> lastAddedAt() const { return lastAddedAt_; }

 private:
  std::vector<LearnedEditCandidate> pending_;
  std::set<Text> inFlight_;
  NewestKeys<ClassifyEditVerdict> verdicts_;
  NewestKeys<std::chrono::milliseconds> lastBufferedAt_;
  std::set<Text> blocked_;
  std::optional<std::chrono::milliseconds> lastAddedAt_;
};

}  // namespace app
