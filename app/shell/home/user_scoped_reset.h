#pragma once
// The providers that hold per-account state, which the reset at a change
// of the acting account (sign-out, session expiry, an impersonation
// starting, ending or rejected) invalidates in this order, after clearing
// the macro cache of every account (MainAppShell.invalidateUserScopedProviders).
#include <array>
#include <string_view>

namespace app {

// The home preload is last.
extern const std::array<std::string_view, 42> kUserScopedProviders;

}  // namespace app
