#pragma once
// The breadth-first search for the focused element below a root, shared by
// the search over the accessibility bus and the one over this process's own
// accessible objects, so that both find the same element.
#include <algorithm>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

namespace runner::text_automation {

// At most this many elements are visited, and at most this many children
// of one element are asked for.
inline constexpr int kMaxFocusWalk = 2000;

template <class Node>
struct FocusWalkResult {
  Node node;
  // The child indices that lead to it from the root.
  std::vector<int> path;
};

// The first element below `root` (the root itself not counted) for which
// `focused` holds, breadth first: its node and path, or none. `visited`
// counts the elements looked at.
template <class Node, class ChildCount, class ChildAt, class Focused>
std::optional<FocusWalkResult<Node>> WalkToFocused(const Node& root, ChildCount&& child_count, ChildAt&& child_at,
                                                  Focused&& focused, int& visited) {
  std::deque<FocusWalkResult<Node>> pending;
  pending.push_back(FocusWalkResult<Node>{root, {}});
  visited = 0;
  while (!pending.empty() && visited < kMaxFocusWalk) {
    FocusWalkResult<Node> next = std::move(pending.front());
    pending.pop_front();
    ++visited;
    if (!next.path.empty() && focused(next.node)) return next;
    const int count = std::min(child_count(next.node), kMaxFocusWalk);
    for (int i = 0; i < count; ++i) {
      if (Node child = child_at(next.node, i)) {
        std::vector<int> path = next.path;
        path.push_back(i);
        pending.push_back(FocusWalkResult<Node>{std::move(child), std::move(path)});
      }
    }
  }
  return std::nullopt;
}

}  // namespace runner::text_automation
