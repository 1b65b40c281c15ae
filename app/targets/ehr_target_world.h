#pragma once
// The EHR targets as the program holds them: the remote-session link and
// its availability, the two MEDITECH bridges with their diagnostics and the
// focus tracker, the dictation target that routes between them, and the
// text datasource of each of the target's modes (the local one, the
// remote session's, the MEDITECH bridge's), so that dictation goes where
// the target's mode points. One
// instance lives as long as the registry; `start` opens the bridges'
// channel ends and starts the target (which starts the tracker, the
// availability watch and the heartbeat).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "app/core/time/detached_tasks.h"
#include "app/injection/automation/text_automation.h"

#include "app/shell/registration/pending_services.h"
#include "app/targets/citrix/citrix_availability_monitor.h"
#include "app/targets/citrix/citrix_channel.h"
#include "app/targets/citrix/citrix_text_datasource.h"
#include "app/targets/citrix/diag_frame_buffer.h"
#include "app/targets/citrix/remote_field_text_datasource.h"
#include "app/targets/dareduziv_target.h"
#include "app/targets/meditech/meditech_diag.h"
#include "app/targets/meditech/meditech_dictation_probe.h"
#include "app/targets/meditech/meditech_focus_tracker.h"
#include "app/targets/meditech/meditech_text_datasource.h"
#include "app/targets/meditech/native_meditech_bridge.h"
#include "app/targets/meditech/remote_meditech_bridge.h"
#include "app/targets/system_check/connection_probes.h"

namespace uiruntime {
class Messenger;
class MethodChannel;
}  // namespace uiruntime

namespace app {

class CloudLogging;
class InAppTextDatasource;
class LocalTargetDatasource;
class LocalTextDatasource;
class LoggingService;
class Scheduler;

struct EhrTargetWorldDeps {
  // The desktop program's channels; none: every call answers nothing.
  uiruntime::Messenger* messenger = nullptr;
  Scheduler& scheduler;
  LoggingService& logging;
  std::shared_ptr<LocalTextDatasource> local;
  // The cloud logger as registered at the moment of asking (none: not
  // registered); it takes the target's mode and extension-build labels.
  std::function<CloudLogging*()> cloudLogging{};
};

// A MEDITECH bridge as the system check asks it.
class MeditechBridgeProbe final : public MeditechProbeBridge {
 public:
  explicit MeditechBridgeProbe(meditech::MeditechBridgeBase& bridge) : bridge_(bridge) {}
  QCoro::Task<std::optional<Text>> currentControlId() override;
  bool connected() override { return bridge_.connected(); }
  std::optional<std::int64_t> extensionVersion() override { return bridge_.extensionVersion(); }
  // The bridge says a control has the focus.
  bool controlFocused() const { return bridge_.controlFocused(); }

 private:
  meditech::MeditechBridgeBase& bridge_;
};

// The MEDITECH inputs of the dictation target, taken from the tracker, the
// browser bridge and the diagnostics.
MeditechTargetHooks meditechTargetHooks(meditech::MeditechFocusTracker& tracker,
                                        meditech::NativeMeditechBridge& bridge, meditech::MeditechDiag& diag);

class EhrTargetWorld {
 public:
  explicit EhrTargetWorld(EhrTargetWorldDeps deps);
  ~EhrTargetWorld();
  EhrTargetWorld(const EhrTargetWorld&) = delete;
  EhrTargetWorld& operator=(const EhrTargetWorld&) = delete;

  // Once; later calls do nothing.
  void start();
  bool started() const { return started_; }

  DareduzivTarget& target() { return *target_; }
  CitrixChannel& citrix() { return *citrix_; }
  CitrixAvailabilityMonitor& availability() { return *availability_; }
  DiagFrameBuffer& diagFrames() { return *diagFrames_; }
  meditech::NativeMeditechBridge& meditechBridge() { return *native_; }
  meditech::RemoteMeditechBridge& sessionMeditechBridge() { return *remote_; }
  // The identity of the first MEDITECH bridge that is connected and knows
  // its extension, the local browser bridge before the remote session's,
  // as the session's diagnostics carry it.
  std::optional<MeditechExtensionIdentity> connectedMeditechIdentity() const;
  // The bridge a MEDITECH field is read through now: the remote session's
  // while the dictation target is the session, else the local one.
  meditech::MeditechBridgeBase& meditechBridgeForTarget();
  // The dictation's start probe of a MEDITECH field.
  MeditechBridge& dictationProbe() { return *dictationProbe_; }

  // The text datasource that serves `mode`.
  std::shared_ptr<TextDatasource> datasourceFor(TextAutomationMode mode) const;
  // The one the target's mode picks now; asking does not start the target.
  std::shared_ptr<TextDatasource> currentDatasource() const { return datasourceFor(target_->mode()); }
  MeditechTextDatasource& meditechText() { return *meditechText_; }
  // The system check's view of the link, both bridges and the target.
  MeditechBridgeProbe& meditechProbe() { return *nativeProbe_; }
  MeditechBridgeProbe& sessionMeditechProbe() { return *sessionProbe_; }
  SystemCheckTargetContext systemCheckContext();

 private:
  uiruntime::Messenger* messenger_;
  bool started_ = false;
  std::unique_ptr<meditech::MeditechDiag> diag_;
  std::unique_ptr<meditech::NativeMeditechBridge> native_;
  std::unique_ptr<meditech::RemoteMeditechBridge> remote_;
  std::unique_ptr<meditech::MeditechFocusTracker> tracker_;
  std::shared_ptr<CitrixChannel> citrix_;
  std::unique_ptr<CitrixAvailabilityMonitor> availability_;
  std::unique_ptr<DiagFrameBuffer> diagFrames_;
  std::unique_ptr<DareduzivTarget> target_;
  DetachedTasks probes_;
  std::unique_ptr<meditech::MeditechDictationProbe> dictationProbe_;
  std::unique_ptr<uiruntime::MethodChannel> nativeEnd_;
  std::unique_ptr<uiruntime::MethodChannel> sessionEnd_;
  // The datasources of the modes, over the pieces above.
  DetachedTasks datasourceTasks_;
  std::unique_ptr<FieldNavigationBridge> nativeNavigation_;
  std::unique_ptr<FieldNavigationBridge> sessionNavigation_;
  std::unique_ptr<MeditechSelectionAccount> selectionAccount_;
  std::shared_ptr<LocalTextDatasource> local_;
  std::shared_ptr<MeditechTextDatasource> meditechText_;
  std::shared_ptr<RemoteFieldTextDatasource> sessionField_;
  std::shared_ptr<MeditechTextDatasource> sessionMeditechText_;
  std::shared_ptr<CitrixTextDatasource> citrixText_;
  std::unique_ptr<MeditechBridgeProbe> nativeProbe_;
  std::unique_ptr<MeditechBridgeProbe> sessionProbe_;
};

// The local text target over the world's target: the module's own focused
// field while the target's mode is local, else the datasource of the
// target's mode, asked on every call (the local one once the world is
// gone). It
// holds the world weakly: no datasource of the world outlives the world.
std::shared_ptr<LocalTargetDatasource> localTargetDatasource(const std::shared_ptr<EhrTargetWorld>& world,
                                                             std::shared_ptr<LocalTextDatasource> local,
                                                             std::shared_ptr<InAppTextDatasource> editor);

// The boot's start of the MEDITECH bridge: the EHR targets' start.
class EhrTargetsStart final : public MeditechBridgeChannel {
 public:
  explicit EhrTargetsStart(EhrTargetWorld& world) : world_(world) {}
  QCoro::Task<> start() override {
    world_.start();
    co_return;
  }

 private:
  EhrTargetWorld& world_;
};

}  // namespace app
