/*
 * Drops the state of the previous account in a fixed order: first the macro cache, then each
 * provider in the table by name. A failure to clear the cache is logged and held back until the
 * providers are done, then passed on to the caller.
 */
#include "app/shell/home/user_scoped_reset.h"

#include <exception>

#include "app/core/logging/logging_service.h"

namespace app {

const std::array<std::string_view, 43> kUserScopedProviders = {
    "isImpersonating",
    "impersonatedEmail",
    "impersonationUiEnabled",
    "featureFlags",
    "editObservabilityResetToken",
    "impersonationEnabledFlag",
    "guidedOnboardingEnabledFlag",
    "userProfile",
    "userInitials",
    "specialtySettings",
    "colonCommandMode",
    "serviceOutageMonitor",
    "serviceOutageBridge",
    "macroRepository",
    "macroList",
    "macroViewModel",
    "activeDareduzivMacros",
    "dareduzivHistory",
    "historySearch",
    "sessionRatings",
    "personalDictionary",
    "enrichedDictionary",
    "dictionarySelection",
    "handheldMicrophoneDevice",
    "hotkeyOrchestrator",
    "hotkeyBindings",
    "dareduzivController",
    "dareduzivState",
    "textAutomationMode",
    "remoteSessionController",
    "tourController",
    "currentTourId",
    "tourProgress",
    "onboardingEnabled",
    "showGuidesCard",
    "welcomeTourOffered",
    "setupCheck",
    "homeBannerDismissals",
    "assistantChats",
    "assistantPanel",
    "accountSettings",
    "ehrTryItActivity",
    "homePreload",
};

void invalidateUserScopedProviders(const std::function<std::int64_t()>& clearMacroCache,
                                   const std::function<void(std::string_view provider)>& invalidate,
                                   LoggingService& log) {
  std::exception_ptr failure;
  try {
    clearMacroCache();
    log.info("Cleared all macro cache (all users)", "MacroLocalDS");
  } catch (...) {
    // Kept rather than thrown here, so that a cache that cannot be cleared does not leave the old
    // account's providers in place.
    failure = std::current_exception();
    LogDetails details;
    details.code = "macro_save_failed";
    details.context = {{"source", "local"}, {"operation", "clear_all"}};
    details.error = failure;
    log.error("Failed to clear all macro cache", "MacroLocalDS", std::move(details));
  }
  // Runs in table order, so moving an entry changes when it is invalidated. There is no catch
  // here: an invalidate that throws ends the loop at that provider.
  for (const std::string_view provider : kUserScopedProviders) invalidate(provider);
  // The caller still learns of the cache failure, with the original exception.
  if (failure) std::rethrow_exception(failure);
}

}  // namespace app
