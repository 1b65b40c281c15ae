#pragma once
// The services of the features still to come, as the registration holds
// them: each is an interface with a null form, so that the registration
// order, the lazy and factory entries and the lookups are real today and a
// feature replaces the null form with its own service in one place. The
// ones the boot or the registration call have the calls they make; the
// others have none yet. A service that exists takes its name from here:
// two classes of one name in one program is one class too many (the
// linker keeps one of their virtual tables for both).
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/failures/failures.h"
#include "app/account/settings/preference_seams.h"
#include "app/core/preferences/local_preferences.h"
#include "app/engine_link/phone_audio_stream.h"
#include "app/onboarding/first_seen_day_recorder.h"
#include "app/onboarding/onboarding_milestone_store.h"
#include "app/onboarding/tour_progress_store.h"
#include "app/onboarding/ui_interactions.h"
#include "app/store/records/macro_records.h"
#include "base/json.h"
#include "uiruntime/plugins/listeners.h"

// An interface without calls yet and its null form.
#define APP_PENDING_SERVICE(Name)                    \
  class Name {                                       \
   public:                                           \
    virtual ~Name() = default;                       \
  };                                                 \
  class Null##Name final : public Name {};

namespace app {

class LoggingService;

// Engine housekeeping (the port probe and the lifecycle journal are the
// engine link's, engine_link/).
APP_PENDING_SERVICE(ProcessKiller)
APP_PENDING_SERVICE(StaleEngineShutdown)
APP_PENDING_SERVICE(ProcessLauncher)
APP_PENDING_SERVICE(SupportFolderLocator)
// The update service is app/updates/update_service.h.
// Account.
APP_PENDING_SERVICE(AuthRemoteDS)
// The UI interaction tracker and repository are onboarding/ui_interactions.h,
// the tour status store onboarding/tour_progress_store.h, the milestones
// onboarding/onboarding_milestone_store.h, the first-seen day
// onboarding/first_seen_day_recorder.h (null forms there) and the record of
// the tips seen scratchpad/scratchpad_tip_store.h.
// Field navigation is placeholders/field_navigation.h.
// Devices and text targets: the EHR targets are targets/ehr_target_world.h,
// the in-app and local text targets injection/datasources/.
// Macros, signed uploads, assistant, analytics (the history is
// history/history_repo.h, the ratings ratings/dareduziv_feedback.h).
APP_PENDING_SERVICE(MacroRemoteDS)
APP_PENDING_SERVICE(SignedUrlRemoteDS)
APP_PENDING_SERVICE(SignedUrlRepository)
APP_PENDING_SERVICE(LogoutCleanup)

// What the user-info reply writes beyond the profile and the preferences:
// the tours' completions (the first-seen day is the onboarding's).
class TourInteractionsWriter {
 public:
  virtual ~TourInteractionsWriter() = default;
  virtual QCoro::Task<Outcome<Unit>> reconcile(base::Json uiInteractions) = 0;
};

// The logout clean-up of what the signed-in user left on this machine
// (StepwiseUserDataCleaner).
class UserDataCleaner {
 public:
  virtual ~UserDataCleaner() = default;
  virtual QCoro::Task<> clearUserScopedData() = 0;
};

// The phone relay client. Its phone side, as a dictation session uses it,
// answers as a relay with no phone attached unless the client says
// otherwise.
class RemoteControlServer {
 public:
  virtual ~RemoteControlServer() = default;
  virtual QCoro::Task<> start() = 0;
  virtual QCoro::Task<> stop() = 0;
  virtual QCoro::Task<> onIdentityChanged() = 0;
  // The phone microphone's audio while the phone sends it; none otherwise.
  virtual std::optional<PhoneAudioStream> phoneAudioStream() const { return std::nullopt; }
  // The relay link is ready and a phone audio stream is present.
  virtual bool phoneMicLive() const { return false; }
  // Heard once each time the phone goes away while its audio stream was
  // open, after that stream ended.
  virtual uiruntime::ListenerId listenToPhoneMicLost(std::function<void()> listener) {
    (void)listener;
    return 0;
  }
  virtual void stopListeningToPhoneMicLost(uiruntime::ListenerId id) { (void)id; }

  // What the dictation, the hotkeys and the microphone picker tell the
  // phone side; nothing without a relay client.
  // Whether a dictation is active (told on every change).
  virtual void sendDictatingStatus(bool dictating) { (void)dictating; }
  // The microphone start triggers ("press_hold", "tap" or "both"), which
  // the relay forwards to an attached phone when they changed.
  virtual void setMicStartTriggers(std::string value) { (void)value; }
  virtual void setPhoneMicPreferred(bool preferred) { (void)preferred; }
};

class NullRemoteControlServer final : public RemoteControlServer {
 public:
  QCoro::Task<> start() override { co_return; }
  QCoro::Task<> stop() override { co_return; }
  QCoro::Task<> onIdentityChanged() override { co_return; }
};

// The bridge to the MEDITECH browser extension; nothing to start here.
class MeditechBridgeChannel {
 public:
  virtual ~MeditechBridgeChannel() = default;
  virtual QCoro::Task<> start() = 0;
};

class NullMeditechBridgeChannel final : public MeditechBridgeChannel {
 public:
  QCoro::Task<> start() override { co_return; }
};

// The hidden overlay engine started ahead of its first use.
class OverlayEngine {
 public:
  virtual ~OverlayEngine() = default;
  virtual QCoro::Task<> ensureInitialized() = 0;
};


// The signed-in user's data fetched again (boot, window focus).
class UserInfoRefresh {
 public:
  virtual ~UserInfoRefresh() = default;
  virtual QCoro::Task<> refresh() = 0;
};


// The account's answer to a rejected sign-in (a 401 on its token): sign-out,
// deferral during a dictation, the end of an impersonation. The boot
// registers it once the provider container exists; the null form does
// nothing until the account feature brings its own.
class SessionExpiredHandler {
 public:
  virtual ~SessionExpiredHandler() = default;
  // `rejectedToken`: the token the rejected request carried; the handling
  // goes on only while it is still the active token.
  virtual QCoro::Task<> handleUnauthorized(std::string rejectedToken) = 0;
};

class NullSessionExpiredHandler final : public SessionExpiredHandler {
 public:
  QCoro::Task<> handleUnauthorized(std::string) override { co_return; }
};

}  // namespace app
