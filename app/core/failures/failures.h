#pragma once
// The kinds of Failure the module's repositories and services return, each
// with its fixed category code. A failure stores only its message; its code
// follows from its kind.
#include <memory>
#include <string_view>
#include <utility>
#include <variant>

#include "app/store/records/failure.h"

namespace app {

#define APP_FAILURE_KIND(Kind, Base, Code)                                 \
  class Kind : public Base {                                               \
   public:                                                                 \
    explicit Kind(Text message) : Base(std::move(message)) {}              \
    std::string_view kindName() const override { return #Kind; }           \
    std::string_view code() const override { return Code; }                \
  };

APP_FAILURE_KIND(NetworkFailure, Failure, "network")
APP_FAILURE_KIND(NotFoundFailure, Failure, "not_found")
APP_FAILURE_KIND(UnauthorizedFailure, Failure, "unauthorized")
APP_FAILURE_KIND(ServerFailure, Failure, "server")
APP_FAILURE_KIND(PlatformUpdatesUnavailableFailure, Failure, "platform_updates_unavailable")
APP_FAILURE_KIND(ValidationFailure, Failure, "validation")
APP_FAILURE_KIND(UnknownFailure, Failure, "unknown")
APP_FAILURE_KIND(PermissionFailure, Failure, "permission")
APP_FAILURE_KIND(AudioFailure, Failure, "audio")
APP_FAILURE_KIND(OtpRequiredFailure, Failure, "otp_required")
APP_FAILURE_KIND(RateLimitFailure, Failure, "rate_limit")
APP_FAILURE_KIND(ConflictFailure, Failure, "conflict")
APP_FAILURE_KIND(SessionBusyFailure, Failure, "session_busy")
APP_FAILURE_KIND(TextAutomationFailure, Failure, "text_automation")
APP_FAILURE_KIND(TextWriteUnverifiedFailure, TextAutomationFailure, "text_write_unverified")
APP_FAILURE_KIND(NoNearbyPlaceholderFailure, Failure, "no_nearby_placeholder")
APP_FAILURE_KIND(FullDisarmPlaceholderFailure, Failure, "full_disarm_placeholder")
APP_FAILURE_KIND(StorageFailure, Failure, "storage")
APP_FAILURE_KIND(UpdatePolicyFailure, Failure, "update_policy")
APP_FAILURE_KIND(UpdateBlockFailure, Failure, "update_block")
APP_FAILURE_KIND(AnonymousTokenFailure, Failure, "anonymous_token")
APP_FAILURE_KIND(SsoTokenNotFoundFailure, Failure, "sso_token_not_found")
APP_FAILURE_KIND(SsoInvalidUrlFailure, Failure, "sso_invalid_url")
APP_FAILURE_KIND(SsoPlatformFailure, Failure, "sso_platform")
APP_FAILURE_KIND(EngineProcessFailure, Failure, "engine_process")
APP_FAILURE_KIND(AppWindowFailure, Failure, "app_window")
APP_FAILURE_KIND(SystemTrayFailure, Failure, "system_tray")
APP_FAILURE_KIND(EnrichmentFailure, Failure, "enrichment")

#undef APP_FAILURE_KIND

using FailurePtr = std::shared_ptr<const Failure>;

template <class Kind>
FailurePtr makeFailure(std::string_view utf8_message) {
  return std::make_shared<const Kind>(toText(utf8_message));
}

// The unit value of a result that carries nothing on success.
struct Unit {
  bool operator==(const Unit&) const = default;
};

// A two-sided result: a failure or a value.
template <class T>
class Outcome {
 public:
  Outcome(T value) : side_(std::move(value)) {}
  Outcome(FailurePtr failure) : side_(std::move(failure)) {}

  bool ok() const { return side_.index() == 1; }
  const T& value() const { return std::get<1>(side_); }
  const Failure& failure() const { return *std::get<0>(side_); }
  const FailurePtr& failurePtr() const { return std::get<0>(side_); }

 private:
  std::variant<FailurePtr, T> side_;
};

}  // namespace app
