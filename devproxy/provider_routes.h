#pragma once
// The proxy's recognition routes as the tests see them: how many sockets
// each route accepted, and the shed a route can be asked to answer with.
// A shed refuses the configuration frame with the permanent error
// "stt_provider_shed" and a `sticky_s`: how long the client should open
// its fallback provider directly instead of probing this one again.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"

namespace corvane::tools {

inline constexpr std::string_view kProviderShedCode = "stt_provider_shed";

// The provider a socket path is routed to: "assembly" on "…/ws/stt/assembly",
// "mistral" on the shared "…/ws/stt"; none for any other path.
std::optional<std::string_view> provider_route(std::string_view path);

// The shed's error frame for `provider`.
base::Json provider_shed_frame(std::string_view provider, double sticky_s);

// Sockets accepted per route and presses served per socket (numbered from
// 1 in accept order), from the proxy's thread; read from any.
class RouteCounts {
 public:
  void note_accept(std::string_view route);
  void note_segments(std::size_t socket, std::size_t segments);
  // 0 for a socket not accepted or not configured.
  std::size_t segments(std::size_t socket) const;
  std::size_t accepts(std::string_view route) const;
  // Waits (bounded) until `route` has accepted at least `count` sockets.
  bool wait_accepts(std::string_view route, std::size_t count, std::chrono::milliseconds timeout) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::map<std::string, std::size_t, std::less<>> accepts_;
  std::map<std::size_t, std::size_t> segments_;
};

}  // namespace corvane::tools
