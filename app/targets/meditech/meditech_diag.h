#pragma once
// The MEDITECH link's diagnostics: link changes, the extension's identity,
// focus frames, bridge calls and foreground observations become log lines
// with the tag "MeditechDiag", and a heartbeat every 60 s sums them up. A
// quiet, unchanged link writes one heartbeat line every fifth beat; nothing
// is written until the link has been up once.
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/time/restartable_timer.h"
#include "app/targets/meditech/meditech_records.h"

namespace app {
class LoggingService;
class Scheduler;
}  // namespace app

namespace app::meditech {

using SteadyNow = std::function<std::chrono::steady_clock::time_point()>;

class MeditechDiag {
 public:
  static constexpr std::string_view kTag = "MeditechDiag";
  static constexpr std::chrono::seconds kHeartbeatPeriod{60};
  static constexpr std::chrono::milliseconds kSlowCall{1500};
  static constexpr int kQuietBeats = 5;
  // The cloud-log label the extension's build goes under.
  static constexpr std::string_view kExtensionBuildLabelKey = "meditech_extension_build";

  // `setIdentityLabel` receives the cloud log's extension-build label (none
  // without an identity) whenever the stored identity changes.
  MeditechDiag(LoggingService& logging, Scheduler& scheduler, SteadyNow now,
               std::function<void(std::optional<std::string>)> setIdentityLabel = {});
  MeditechDiag(const MeditechDiag&) = delete;
  MeditechDiag& operator=(const MeditechDiag&) = delete;

  // Restarts the 60 s beat; `targetSummary` opens each heartbeat line.
  void startHeartbeat(std::function<std::string()> targetSummary);
  void stopHeartbeat();
  bool heartbeatRunning() const { return heartbeat_.pending(); }
  // One beat now (what the timer runs).
  void beat();

  void noteFocusFrame(std::optional<std::string> controlId, bool focused);
  void setLinkState(bool up, std::optional<MeditechExtensionIdentity> identity);
  void noteForeground(std::optional<std::string> documentKey, std::optional<std::string> exe,
                      std::optional<std::string> titleShape, std::optional<std::string> windowId, bool attached);
  void logExtensionDiag(std::string_view text);

  // A bridge call's outcome. Failures are logged for the first in a row of
  // that call and every tenth.
  void recordRpcFailure(const std::string& name, std::string_view errorText, std::chrono::milliseconds duration);
  void recordRpcRecovery(const std::string& name, std::chrono::milliseconds duration);

  // Kept by the MEDITECH selection reads; shown by the heartbeat.
  int selectionFailureStreak() const { return selectionFailureStreak_; }
  void setSelectionFailureStreak(int streak) { selectionFailureStreak_ = streak; }
  // A line of this recorder's own (the selection reads write theirs here).
  void info(std::string_view line) const;

  bool linkUp() const { return linkUp_; }
  const std::optional<MeditechExtensionIdentity>& identity() const { return identity_; }
  int failuresInRow(const std::string& name) const;

 private:
  void storeIdentity(std::optional<MeditechExtensionIdentity> identity);
  void warnWithoutClickOutRelease() const;
  std::string statistics();
  std::optional<long long> secondsSince(const std::optional<std::chrono::steady_clock::time_point>& at) const;
  void armHeartbeat();

  LoggingService& logging_;
  SteadyNow now_;
  std::function<void(std::optional<std::string>)> setIdentityLabel_;
  std::function<std::string()> targetSummary_;
  RestartableTimer heartbeat_;

  bool linkEverUp_ = false;
  bool linkUp_ = false;
  std::optional<std::chrono::steady_clock::time_point> linkChangedAt_;
  std::optional<MeditechExtensionIdentity> identity_;
  int focusFrames_ = 0;
  std::optional<std::chrono::steady_clock::time_point> lastFrameAt_;
  bool lastFrameFocused_ = false;
  std::optional<std::string> lastFrameControlId_;
  int rpcOk_ = 0;
  int rpcFailed_ = 0;
  std::map<std::string, int> failuresInRow_;
  int selectionFailureStreak_ = 0;
  std::optional<std::string> front_;
  std::optional<std::string> key_;
  std::optional<std::string> shape_;
  std::optional<std::string> window_;
  int beats_ = 0;
  std::optional<bool> linkAtLastLine_;
  std::optional<std::string> keyAtLastLine_;
};

}  // namespace app::meditech
