#pragma once
// The two bounded memories of the commit intake: the commit ids already
// taken in (a later copy of one is a duplicate) and, per engine session,
// the highest emit sequence accepted (a commit behind it is out of order).
#include <cstddef>
#include <cstdint>
#include <deque>
#include <list>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace app {

class SeenCommitIds {
 public:
  static constexpr std::size_t kCapacity = 2048;
  // False when the id was already seen; otherwise it is remembered (the
  // oldest id forgotten past the capacity). An empty id counts like any
  // other: a second commit without an id is a duplicate.
  bool insert(const std::string& commitId);
  bool contains(const std::string& commitId) const { return ids_.contains(commitId); }
  std::size_t size() const { return order_.size(); }

 private:
  std::unordered_set<std::string> ids_;
  std::deque<std::string> order_;
};

class BoundedCounterMap {
 public:
  static constexpr std::size_t kCapacity = 8;
  // True when the commit is in order, recording it as the session's newest
  // value. A sequence of 0 or less, or no session id, is always in order
  // and records nothing; an equal value is in order.
  bool advanceIfInOrder(const std::string& sessionId, std::int64_t emitSeq);
  // The stored value, 0 when none.
  std::int64_t valueOf(const std::string& sessionId) const;

 private:
  // Oldest first.
  std::list<std::pair<std::string, std::int64_t>> entries_;
  std::unordered_map<std::string, std::list<std::pair<std::string, std::int64_t>>::iterator> index_;
};

}  // namespace app
