#pragma once
// The EHR targets as the program holds them: the remote-session link and
// its availability, the two MEDITECH bridges with their diagnostics and the
// focus tracker, and the dictation target that routes between them. One
// instance lives as long as the registry; `start` opens the bridges'
// channel ends and starts the target (which starts the tracker, the
// availability watch and the heartbeat).
#include <memory>

#include <qcoro/qcorotask.h>

#include "app/core/time/detached_tasks.h"

#include "app/shell/registration/pending_services.h"
#include "app/targets/citrix/citrix_availability_monitor.h"
#include "app/targets/citrix/citrix_channel.h"
#include "app/targets/citrix/diag_frame_buffer.h"
#include "app/targets/dareduziv_target.h"
#include "app/targets/meditech/meditech_diag.h"
#include "app/targets/meditech/meditech_dictation_probe.h"
#include "app/targets/meditech/meditech_focus_tracker.h"
#include "app/targets/meditech/native_meditech_bridge.h"
#include "app/targets/meditech/remote_meditech_bridge.h"

namespace uiruntime {
class Messenger;
class MethodChannel;
}  // namespace uiruntime

namespace app {

class LocalTextDatasource;
class LoggingService;
class Scheduler;

struct EhrTargetWorldDeps {
  // The desktop program's channels; none: every call answers nothing.
  uiruntime::Messenger* messenger = nullptr;
  Scheduler& scheduler;
  LoggingService& logging;
  LocalTextDatasource& local;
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
  meditech::MeditechDiag& meditechDiag() { return *diag_; }
  meditech::NativeMeditechBridge& meditechBridge() { return *native_; }
  meditech::RemoteMeditechBridge& sessionMeditechBridge() { return *remote_; }
  meditech::MeditechFocusTracker& focusTracker() { return *tracker_; }
  // The dictation's start probe of a MEDITECH field.
  MeditechBridge& dictationProbe() { return *dictationProbe_; }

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
};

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
