/*
 * Routes socket paths to providers, builds the shed frame and counts what each route and socket
 * has served. The note methods change the maps under the mutex and notify once it is released,
 * which wakes wait_accepts to look again.
 */
#include "devproxy/provider_routes.h"

#include "devproxy/replay_session.h"

namespace corvane::tools {

// Matches by suffix, so any prefix is accepted. The order of the tests does not matter, as
// "/ws/stt/assembly" does not end in "/ws/stt".
std::optional<std::string_view> provider_route(std::string_view path) {
  if (path.ends_with("/ws/stt/assembly")) return kReplayProvider;
  if (path.ends_with("/ws/stt")) return kAppendingProvider;
  return std::nullopt;
}

base::Json provider_shed_frame(std::string_view provider, double sticky_s) {
  base::Json frame = base::Json::object();
  frame["type"] = "error";
  frame["code"] = kProviderShedCode;
  frame["reason"] = "provider_shed";
  frame["message"] = std::string(provider) + " is shed; use the fallback provider";
  frame["retryable"] = false;
  frame["sticky_s"] = sticky_s;
  return frame;
}

void RouteCounts::note_accept(std::string_view route) {
  {
    std::lock_guard lock(mutex_);
    // The map's transparent comparison looks up a string_view directly; a string is built only for
    // a route's first accept.
    const auto it = accepts_.find(route);
    if (it == accepts_.end()) {
      accepts_.emplace(std::string(route), 1);
    } else {
      ++it->second;
    }
  }
  changed_.notify_all();
}

void RouteCounts::note_segments(std::size_t socket, std::size_t segments) {
  {
    std::lock_guard lock(mutex_);
    // Replaces the stored figure, so callers pass the socket's total, not an increase.
    segments_[socket] = segments;
  }
  changed_.notify_all();
}

std::size_t RouteCounts::segments(std::size_t socket) const {
  std::lock_guard lock(mutex_);
  const auto it = segments_.find(socket);
  return it == segments_.end() ? 0 : it->second;
}

std::size_t RouteCounts::accepts(std::string_view route) const {
  std::lock_guard lock(mutex_);
  const auto it = accepts_.find(route);
  return it == accepts_.end() ? 0 : it->second;
}

bool RouteCounts::wait_accepts(std::string_view route, std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // note_segments wakes this too, so the predicate checks the count again each time; false means
  // the timeout passed first.
  return changed_.wait_for(lock, timeout, [&] {
    const auto it = accepts_.find(route);
    return it != accepts_.end() && it->second >= count;
  });
}

}  // namespace corvane::tools
