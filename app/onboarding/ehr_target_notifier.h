#pragma once
// Whether the user's EHR is reachable for dictation right now and, if not,
// what to do first (connect the remote session, install or connect the
// MEDITECH browser extension, open a browser): an EhrTarget kept up to date
// while a screen or card watches it. The same module holds the running-
// program names it scans for and the default browser's lookup.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

#include "app/store/enums/ehr_enums.h"
#include "app/store/records/tour_records.h"

namespace app {

class DetachedTasks;
class Scheduler;

// Program names as the running-program scan reports them.
const std::vector<std::string>& ehrBrowserPrograms();
const std::vector<std::string>& remoteSessionClientPrograms();
// The EHRs that run as programs of their own, by program name.
const std::vector<std::pair<std::string, SiteEhr>>& ehrProgramMap();
// The display name of a site whose single supported EHR is `ehr`.
std::string_view ehrDisplayName(SiteEhr ehr);

// The browser program of the desktop's default browser, from the output of
// `xdg-settings get default-web-browser` (its first line, a ".desktop" id);
// none for a browser the scan does not know.
std::optional<std::string> browserProgramForDesktopId(std::string_view output);
// Runs the command (an argument vector, no shell) and hands back its first
// output line, trimmed; none when it cannot start, fails, prints nothing or
// has not ended within `limit` (it is then killed).
QCoro::Task<std::optional<std::string>> firstOutputLine(std::string program, std::vector<std::string> arguments,
                                                        std::chrono::milliseconds limit);
inline constexpr std::chrono::milliseconds kDefaultBrowserLimit{2000};
// The default browser's program through xdg-settings; none when unknown.
QCoro::Task<std::optional<std::string>> defaultBrowserProgram();

// The site's EHR settings as the detection reads them.
struct EhrSiteView {
  std::vector<SiteEhr> configured{};
  // The EHR's sign-in address setting; used only when the site's single
  // supported EHR is Athena.
  std::string athenaSignInAddress{};
};

// Everything compute() decides from.
struct EhrTargetInputs {
  bool citrixAvailable = false;
  CitrixConnectionState citrixState = CitrixConnectionState::disconnected;
  bool extensionConnected = false;
  ExtensionInstall extensionInstall = ExtensionInstall::unknown;
  std::set<std::string> runningPrograms{};
  EhrSiteView site{};
};
EhrTarget computeEhrTarget(const EhrTargetInputs& inputs);

// What the notifier reads from the rest of the app.
struct EhrTargetSources {
  std::function<EhrSiteView()> site = [] { return EhrSiteView{}; };
  std::function<bool()> citrixAvailable = [] { return false; };
  std::function<CitrixConnectionState()> citrixState = [] { return CitrixConnectionState::disconnected; };
  // The subsets of the names that are running, and that have an open
  // window; the empty set on failure.
  std::function<QCoro::Task<std::set<std::string>>(std::vector<std::string>)> findRunningApps{};
  std::function<QCoro::Task<std::set<std::string>>(std::vector<std::string>)> findAppsWithOpenWindows{};
  // The local MEDITECH bridge, and the one inside the remote session,
  // report a connected extension.
  std::function<bool()> localExtensionConnected = [] { return false; };
  std::function<bool()> remoteExtensionConnected = [] { return false; };
  // The tour step showing, when a tour framework exists and shows one;
  // never creates the framework.
  std::function<std::optional<std::string>()> tourStepId = [] { return std::optional<std::string>(); };
  std::function<QCoro::Task<ExtensionInstall>()> probeExtension{};
};

class EhrTargetNotifier {
 public:
  static constexpr std::chrono::milliseconds kRefreshPeriod{3000};
  static constexpr int kProbeEvery = 5;
  // The refreshes left out after one that ran during another tour step.
  static constexpr int kTourSkip = 2;

  // Starts the periodic refresh and one refresh at once; the first state
  // is computed from nothing running, no extension and an unknown install.
  EhrTargetNotifier(EhrTargetSources sources, Scheduler& scheduler, DetachedTasks& tasks);
  ~EhrTargetNotifier();
  EhrTargetNotifier(const EhrTargetNotifier&) = delete;
  EhrTargetNotifier& operator=(const EhrTargetNotifier&) = delete;

  const EhrTarget& state() const { return state_; }
  // Called when the published target changes.
  void setListener(std::function<void()> listener) { listener_ = std::move(listener); }

  // The dictation target's state changed.
  void onModeStateChanged();
  // The site EHR profile changed: the next refresh probes again.
  void onSiteProfileChanged();

  QCoro::Task<> refresh();
  EhrTarget compute() const;
  const std::set<std::string>& runningPrograms() const { return runningPrograms_; }
  ExtensionInstall extensionInstall() const { return extensionInstall_; }

  // The running-program scan: the EHR programs and remote-session clients
  // that run, and the browsers with an open window. It keeps its own copy
  // of the hooks: the notifier may go while a scan waits.
  static QCoro::Task<std::set<std::string>> scanRunningPrograms(EhrTargetSources sources);

 private:
  static QCoro::Task<> refreshOn(EhrTargetNotifier* self, std::shared_ptr<bool> alive);
  void recompute();
  void arm();
  bool otherTourStepShowing() const;

  EhrTargetSources sources_;
  Scheduler& scheduler_;
  DetachedTasks& tasks_;
  EhrTarget state_;
  std::function<void()> listener_;
  std::set<std::string> runningPrograms_;
  bool extensionConnected_ = false;
  ExtensionInstall extensionInstall_ = ExtensionInstall::unknown;
  int probeCountdown_ = 0;
  int tourSkip_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace app
