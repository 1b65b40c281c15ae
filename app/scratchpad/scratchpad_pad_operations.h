#pragma once
// The pad's own operations in the program: the settings it follows, the
// pad-target switch, opening the pad over the focused EHR field and
// copying that field's text in (Ctrl+A and Ctrl+C behind a clipboard
// marker, the user's clipboard written back on every path that read it),
// making the pad visible once dictation was captured (with a new user's
// tip the first time), carrying the macro it tracks into the field a
// transfer writes, and getting the pad out of the way of a chart jump.
//
// It acts on the one ScratchpadController, bound once both exist (the
// controller stands on this object too). Everything runs on the UI thread;
// every wait is followed by a check that the run is still current.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "app/core/time/detached_tasks.h"
#include "app/dictation/engine_clock_scheduler.h"
#include "app/dictation/macro_milestones.h"
#include "app/dictation/text_field_seams.h"
#include "app/scratchpad/scratchpad_controller.h"
#include "app/scratchpad/scratchpad_seams.h"
#include "app/scratchpad/scratchpad_switches.h"
#include "app/scratchpad/transfer_helpers.h"
#include "app/store/db/app_logger.h"
#include "app/store/records/placeholder_records.h"

namespace app {

inline constexpr const char* kScratchpadTipMilestone = "scratchpad_tooltip_shown";

// What decides whether a new user is shown the pad's tip the first time it
// opens with captured dictation. Each default is the program without that
// part: no onboarding, so no tip.
struct ScratchpadOnboardingTip {
  // Guided onboarding is on: the profile is loaded and its flag is set.
  std::function<bool()> guidedOnboarding = [] { return false; };
  // No guided tour runs and the welcome tour's progress is stored.
  std::function<bool()> toursAllowTip = [] { return false; };
  // Where the tip's showing is recorded; none: the tip is never shown.
  std::shared_ptr<MacroMilestones> milestones;
};

struct ScratchpadPadDeps {
  // The switches' inputs as last read; none: everything off.
  std::function<ScratchpadSwitchInputs()> switches = [] { return ScratchpadSwitchInputs{}; };
  // The focused field's keys, never the pad's, whatever the pad target.
  std::shared_ptr<TextAutomationSeam> fieldKeys;
  // The bridge, the focus read and the clipboard, shared with the
  // transfer.
  ScratchpadTransferDeps transfer = {};
  // Remembers the focused window for the import's way back; false when it
  // could not.
  std::function<QCoro::Task<bool>()> saveFocusedWindow = [] { return noWindow(); };
  // A field of the program's own takes dictation.
  std::function<bool()> inAppTargetActive = [] { return false; };
  // The overlay window: shown now, and showing it (true once shown).
  std::function<bool()> overlayShowing = [] { return false; };
  std::function<QCoro::Task<bool>()> showOverlay = [] { return noWindow(); };
  // The pad's flow state on the overlay.
  std::function<void(const std::string&)> flowState = [](const std::string&) {};
  // Tracks the placeholder markers of an imported text in the pad; none:
  // the first marker is only selected.
  std::function<QCoro::Task<bool>(Text)> adoptAutotextFields = {};
  // Ends the tracked macro.
  std::function<void(const std::string&)> abandonMacroTracking = [](const std::string&) {};
  // The macro the placeholder service tracks, and its re-basing at a new
  // insertion offset with the given placeholder current (false when it
  // could not); none: no macro is carried into the destination.
  std::function<std::optional<PlaceholderSession>()> trackedMacro = [] { return std::optional<PlaceholderSession>(); };
  std::function<QCoro::Task<bool>(std::int64_t insertionOffset, std::int64_t placeholderIndex)> retainScratchpadMacro =
      {};
  ScratchpadOnboardingTip onboardingTip = {};
  EngineClock& clock;
  DetachedTasks& detached;
  AppLogger& logger;

  static QCoro::Task<bool> noWindow() { co_return false; }
};

class ScratchpadPadOperations final : public ScratchpadPad {
 public:
  static constexpr std::chrono::milliseconds kMarkerSettle{40};
  static constexpr std::chrono::milliseconds kMarkerSettleSlow{120};
  static constexpr std::chrono::milliseconds kSelectSettle{100};
  static constexpr std::chrono::milliseconds kCopyPoll{80};
  static constexpr int kCopyAttempts = 12;
  static constexpr int kRemoteRetryAttempts = 24;
  static constexpr std::chrono::milliseconds kRemoteSearchLimit{2000};
  static constexpr std::chrono::milliseconds kRichReadLimit{10000};
  static constexpr int kKeyA = 0x41;
  static constexpr int kKeyC = 0x43;

  explicit ScratchpadPadOperations(ScratchpadPadDeps deps);
  ~ScratchpadPadOperations() override;
  ScratchpadPadOperations(const ScratchpadPadOperations&) = delete;
  ScratchpadPadOperations& operator=(const ScratchpadPadOperations&) = delete;

  // Once, before the first session.
  void bind(ScratchpadController& controller, PadBuffer& buffer, ScratchpadOverlay& overlay);

  // The user's setting and the derived mode are one switch here: the EHR
  // scratchpad is allowed by the account's flag, the chart demo on a
  // developer account, or the scratchpad always on.
  bool ehrScratchpadSetting() const override { return ehrScratchpadSwitch(deps_.switches()); }
  bool ehrScratchpadMode() const override { return ehrScratchpadSwitch(deps_.switches()); }
  bool chartDemoOn() const override;
  // The preference "scratchpad_enabled" and the pad taking every dictation.
  bool scratchpadEnabled() const { return deps_.switches().scratchpadEnabled; }
  bool alwaysOn() const { return alwaysOnScratchpad(deps_.switches()); }
  bool padTargetOn() const override { return padTarget_; }
  void setPadTarget(bool on) override { padTarget_ = on; }

  // Current while the controller's transfer generation holds; the open
  // request's own generation only orders the requests.
  QCoro::Task<> openOverEhrField(std::int64_t generation, bool force) override;
  QCoro::Task<> openWithCapturedDareduziv() override;
  QCoro::Task<bool> yieldForChartNavigation() override;
  // Ends the destination tracking an import began.
  void resetTransferState() override;
  void abandonMacroTracking(const std::string& reason) override { deps_.abandonMacroTracking(reason); }
  // The index of the tracked macro's first placeholder whose range in the
  // pad overlaps the pad's selection; none without a tracked macro in the
  // pad or with an empty selection.
  std::optional<std::int64_t> placeholderAtPadSelection() const override;
  // The tracked macro moves with the pad's text: it now starts at `caret`
  // + `shift` + its offset in the pad, with `placeholder` current. False,
  // the macro untouched, when any of them is negative or missing.
  QCoro::Task<bool> retainTransferredMacro(std::int64_t caret, std::int64_t shift, std::int64_t placeholder) override;
  // The transfer's re-read: the slow timing, checked against `expected`.
  QCoro::Task<std::optional<Text>> copyFocusedFieldText(Text expected) override;
  // The controller's own session writes the template.
  QCoro::Task<std::optional<RichTransferOutcome>> runRichTransferSession(Text, std::int64_t) override {
    return ownSession();
  }
  void setOverlayFlowState(const std::string& state) override { deps_.flowState(state); }

  // The field import: the focused field's text through Ctrl+A and Ctrl+C,
  // none when no copy was made or the copy is not `expectedText`.
  QCoro::Task<std::optional<Text>> importFocusedField(std::int64_t generation, bool slowTiming,
                                                      std::optional<Text> expectedText);
  // The clipboard's text once it is no longer the marker; empty when none
  // came within `attempts` polls.
  QCoro::Task<Text> awaitCopiedText(std::int64_t generation, int attempts = kCopyAttempts);
  QCoro::Task<Text> retryRemoteCopy(std::int64_t generation);
  QCoro::Task<bool> searchRemoteTextField(std::int64_t generation);
  QCoro::Task<> logClipboardFormats();
  // Shows a new user the pad's tip once, recorded in the milestones.
  void maybeShowOnboardingTip();

 private:
  static QCoro::Task<std::optional<RichTransferOutcome>> ownSession() { co_return std::nullopt; }
  bool current(std::int64_t generation) const;
  bool stillOpening(std::int64_t generation) const;
  QCoro::Task<bool> press(int key, bool ctrl);
  QCoro::Task<std::optional<Text>> readClipboard();
  QCoro::Task<> writeClipboard(Text text);
  // Writes the marker; false when the clipboard refused it.
  QCoro::Task<> writeMarker();
  QCoro::Task<> restoreClipboard(std::optional<Text> saved);
  // The clipboard's RTF within the limit; none without one.
  QCoro::Task<std::optional<std::string>> readRichText();
  // The template members from the field's RTF.
  void adoptTemplate(const std::string& rtf, const Text& copied);
  QCoro::Task<> beginDestinationTracking();

  ScratchpadPadDeps deps_;
  EngineClockScheduler scheduler_;
  TaggedLogger log_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  ScratchpadController* controller_ = nullptr;
  std::shared_ptr<const bool> controllerAlive_ = std::make_shared<const bool>(false);
  PadBuffer* buffer_ = nullptr;
  ScratchpadOverlay* overlay_ = nullptr;
  bool padTarget_ = false;
  bool trackingBegun_ = false;
  ScratchpadCopyMarkers markers_;
};

}  // namespace app
