#pragma once
// Forgetting everything kept in memory about the acting account when it
// changes without a restart (sign-out, session expiry, an impersonation
// starting, ending or rejected): the macro cache of every account is
// cleared and every provider that holds per-account state is invalidated.
#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

namespace app {

class LoggingService;

// The providers holding per-account state, in the order they are
// invalidated; the home preload is last.
extern const std::array<std::string_view, 43> kUserScopedProviders;

// `clearMacroCache` removes the macro box's records of every account and
// returns how many; `invalidate` discards one provider's value. When the
// clearing fails, every provider is still invalidated (so that the next
// account never sees the previous one's state), then the failure is
// rethrown to the caller.
void invalidateUserScopedProviders(const std::function<std::int64_t()>& clearMacroCache,
                                   const std::function<void(std::string_view provider)>& invalidate,
                                   LoggingService& log);

}  // namespace app
