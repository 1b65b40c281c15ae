#pragma once
// The listener lists of the plug-ins: callbacks added and removed by id and
// called in the order they were added. A callback may add or remove
// listeners, itself included, while it runs: each notification calls the
// listeners that were present when it started and are still present.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace uiruntime {

using ListenerId = std::uint64_t;

template <typename... Args>
class Listeners {
 public:
  using Callback = std::function<void(Args...)>;

  ListenerId add(Callback callback) {
    const ListenerId id = next_id_++;
    entries_.push_back({id, std::make_shared<Callback>(std::move(callback))});
    return id;
  }

  // False when no listener has that id (already removed, or never added).
  bool remove(ListenerId id) {
    const auto it = std::find_if(entries_.begin(), entries_.end(), [id](const Entry& e) { return e.id == id; });
    if (it == entries_.end()) return false;
    entries_.erase(it);
    return true;
  }

  void clear() { entries_.clear(); }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

  void notify(const Args&... args) const {
    const std::vector<Entry> snapshot = entries_;
    for (const Entry& entry : snapshot) {
      if (!contains(entry.id)) continue;
      (*entry.callback)(args...);
    }
  }

 private:
  struct Entry {
    ListenerId id = 0;
    std::shared_ptr<Callback> callback;
  };

  bool contains(ListenerId id) const {
    return std::any_of(entries_.begin(), entries_.end(), [id](const Entry& e) { return e.id == id; });
  }

  std::vector<Entry> entries_;
  ListenerId next_id_ = 1;
};

}  // namespace uiruntime
