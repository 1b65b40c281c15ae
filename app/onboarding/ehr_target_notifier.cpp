/*
 * Works out whether dictation can reach the user's EHR and republishes the answer when it changes.
 * A timer starts a refresh, which scans programs, reads the extension bridges, sometimes probes
 * for the extension, and then recomputes; mode and site changes recompute at once from the last
 * scan. The decision itself is computeEhrTarget, a function of its inputs that needs no notifier.
 * Refreshes are coroutines that can outlast the notifier, so they share an alive flag with it and
 * check the flag after each wait before touching members. The default browser lookup stands apart
 * and runs its command on a worker.
 */
#include "app/onboarding/ehr_target_notifier.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cctype>

#include "app/core/time/detached_tasks.h"
#include "app/core/time/scheduler.h"
#include "app/targets/ehr_windows/site_ehr_profile.h"
#include "app/updates/worker_call.h"

namespace app {
namespace {

// While any other tour step shows, refreshes are thinned out and the extension is not probed.
constexpr std::string_view kEhrTryStartStep = "ehr_try_start";

// Desktop ids by the text they contain, in this order ("firefox-esr"
// before "firefox"); a packaged browser's id with a prefix or suffix still
// matches.
constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kDesktopIdPrograms{{
    {"google-chrome", "chrome"},
    {"chromium", "chromium"},
    {"microsoft-edge", "msedge"},
    {"firefox-esr", "firefox-esr"},
    {"firefox", "firefox"},
    {"brave", "brave"},
}};

std::string trimmed(std::string_view text) {
  // Taking an unsigned char matters: std::isspace is undefined for negative values, which a plain
  // char can hold for non-ASCII bytes.
  const auto space = [](unsigned char c) { return std::isspace(c) != 0; };
  while (!text.empty() && space(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && space(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return std::string(text);
}

// Drops unsupported entries and duplicates and keeps the first-seen order, so a size of 1 means
// one distinct EHR: {athena, unsupported, athena} becomes {athena}.
std::vector<SiteEhr> supportedOf(const std::vector<SiteEhr>& configured) {
  std::vector<SiteEhr> out;
  for (SiteEhr ehr : configured) {
    if (ehr != SiteEhr::unsupported && std::find(out.begin(), out.end(), ehr) == out.end()) out.push_back(ehr);
  }
  return out;
}

bool contains(const std::vector<SiteEhr>& ehrs, SiteEhr ehr) {
  return std::find(ehrs.begin(), ehrs.end(), ehr) != ehrs.end();
}

bool anyRunning(const std::set<std::string>& running, const std::vector<std::string>& names) {
  return std::any_of(names.begin(), names.end(), [&running](const std::string& name) { return running.count(name); });
}

// The EHR programs of a site: those of its configured EHRs, or all of them
// when it has none configured.
std::vector<std::string> siteEhrPrograms(const std::vector<SiteEhr>& configured) {
  std::vector<std::string> out;
  for (const auto& [program, ehr] : ehrProgramMap()) {
    // Tests the raw list, not the supported one: a site configured with just unsupported EHRs does
    // not count as unconfigured.
    if (configured.empty() || contains(configured, ehr)) out.push_back(program);
  }
  return out;
}

std::vector<std::string> allEhrPrograms() {
  std::vector<std::string> out;
  for (const auto& entry : ehrProgramMap()) out.push_back(entry.first);
  return out;
}

// Wraps the line so that a run without output stays distinct from the worker giving no result at
// all.
struct FirstLineRun {
  std::optional<std::string> line;
};

// Blocks the calling thread until the command ends or the limit passes, so it belongs on a worker.
FirstLineRun runForFirstLine(const std::string& program, const std::vector<std::string>& arguments,
                             std::chrono::milliseconds limit) {
  QProcess process;
  QStringList args;
  for (const std::string& argument : arguments) args << QString::fromStdString(argument);
  process.setProgram(QString::fromStdString(program));
  process.setArguments(args);
  // A command that reads its input gets end of file at once instead of waiting for it.
  process.setStandardInputFile(QProcess::nullDevice());
  // One limit for the start and the run together.
  const QDeadlineTimer deadline(limit.count());
  process.start();
  if (!process.waitForStarted(static_cast<int>(deadline.remainingTime()))) return {};
  // Gets what the start left over: if starting took 300 ms of 2000, 1700 ms remain for the run.
  if (!process.waitForFinished(static_cast<int>(deadline.remainingTime()))) {
    process.kill();
    // kill() does not wait for the end, so this gives the process up to a second, on top of the
    // limit, to go before the QProcess is destroyed.
    process.waitForFinished(1000);
    return {};
  }
  // Output of a crashed or failed command is dropped, even if it printed a line.
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) return {};
  const std::string output = process.readAllStandardOutput().toStdString();
  // Without a newline find() gives npos and the whole output is taken. A blank first line counts
  // as no output, whatever follows it.
  const std::string line = trimmed(std::string_view(output).substr(0, output.find('\n')));
  if (line.empty()) return {};
  return {line};
}

}  // namespace

const std::vector<std::string>& ehrBrowserPrograms() {
  static const std::vector<std::string> names{"chrome", "chromium", "msedge", "firefox", "firefox-esr", "brave"};
  return names;
}

const std::vector<std::string>& remoteSessionClientPrograms() {
  static const std::vector<std::string> names{"wfica"};
  return names;
}

// Built on the first call and kept, so the returned reference stays valid for later callers.
const std::vector<std::pair<std::string, SiteEhr>>& ehrProgramMap() {
  static const std::vector<std::pair<std::string, SiteEhr>> map = [] {
    std::vector<std::pair<std::string, SiteEhr>> out;
    for (const EhrProgram& program : ehrByProcessName()) out.emplace_back(program.exe, program.ehr);
    return out;
  }();
  return map;
}

std::string_view ehrDisplayName(SiteEhr ehr) {
  switch (ehr) {
    case SiteEhr::meditechExpanse: return "MEDITECH Expanse";
    case SiteEhr::athena: return "Athena";
    case SiteEhr::sis: return "SIS";
    case SiteEhr::eClinicalWorks: return "eClinicalWorks";
    case SiteEhr::iKnowMed: return "iKnowMed";
    case SiteEhr::unsupported: break;
  }
  return {};
}

// The first table entry found anywhere in the lowercased line wins: "firefox-esr.desktop" gives
// "firefox-esr", and "Firefox_firefox.desktop" falls through to "firefox".
std::optional<std::string> browserProgramForDesktopId(std::string_view output) {
  std::string line = trimmed(output.substr(0, output.find('\n')));
  std::transform(line.begin(), line.end(), line.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (line.empty()) return std::nullopt;
  for (const auto& [id, program] : kDesktopIdPrograms) {
    if (line.find(id) != std::string::npos) return std::string(program);
  }
  return std::nullopt;
}

// The arguments are taken by value and moved into the work, so nothing on the worker refers to the
// caller's strings.
QCoro::Task<std::optional<std::string>> firstOutputLine(std::string program, std::vector<std::string> arguments,
                                                        std::chrono::milliseconds limit) {
  // The run blocks on its own thread, bounded there, so the event loop
  // never waits on the command.
  std::function<FirstLineRun()> work = [program = std::move(program), arguments = std::move(arguments), limit] {
    return runForFirstLine(program, arguments, limit);
  };
  auto running = runOnWorker<FirstLineRun>(std::move(work), nullptr);
  std::optional<FirstLineRun> done = co_await running;
  co_return done ? done->line : std::nullopt;
}

QCoro::Task<std::optional<std::string>> defaultBrowserProgram() {
  auto asking = firstOutputLine("xdg-settings", {"get", "default-web-browser"}, kDefaultBrowserLimit);
  std::optional<std::string> line = co_await asking;
  co_return line ? browserProgramForDesktopId(*line) : std::nullopt;
}

// The checks run from strongest to weakest and the first match decides: a working route, then the
// remote session's state, then the MEDITECH extension, then the browser. Reordering them changes
// the answer when several hold.
EhrTarget computeEhrTarget(const EhrTargetInputs& in) {
  const std::vector<SiteEhr>& configured = in.site.configured;
  const std::vector<SiteEhr> supported = supportedOf(configured);
  const bool onlyMeditech = supported.size() == 1 && supported.front() == SiteEhr::meditechExpanse;
  const bool meditechAmongOthers = !onlyMeditech && contains(configured, SiteEhr::meditechExpanse);
  // An unknown install is not enough: the extension is suggested when the probe found it absent.
  const bool offer =
      meditechAmongOthers && !in.extensionConnected && in.extensionInstall == ExtensionInstall::notInstalled;
  // With several supported EHRs there is no single name to show, so it stays empty.
  const Text name = supported.size() == 1 ? toText(std::string(ehrDisplayName(supported.front()))) : Text();
  const auto decided = [&name](EhrReadiness readiness, bool suggests) {
    return EhrTarget({.readiness = readiness, .name = name, .suggestsMeditechExtension = suggests});
  };

  if (in.citrixState == CitrixConnectionState::connected) return decided(EhrReadiness::ready, offer);
  // A connected extension proves nothing for a site that lists other EHRs without MEDITECH; such a
  // site goes on to the next checks.
  if (in.extensionConnected && (configured.empty() || contains(configured, SiteEhr::meditechExpanse))) {
    return decided(EhrReadiness::ready, false);
  }
  if (anyRunning(in.runningPrograms, siteEhrPrograms(configured))) return decided(EhrReadiness::ready, offer);

  // Stays empty when Citrix is unavailable, is not connecting and no session client runs; the
  // local checks below then decide.
  std::optional<EhrReadiness> remote;
  if (in.citrixState == CitrixConnectionState::connecting) {
    remote = EhrReadiness::citrixConnecting;
  } else if (!in.citrixAvailable) {
    if (anyRunning(in.runningPrograms, remoteSessionClientPrograms())) remote = EhrReadiness::citrixPluginMissing;
  } else if (in.citrixState == CitrixConnectionState::connectionLost) {
    remote = EhrReadiness::citrixReconnect;
  } else if (in.citrixState == CitrixConnectionState::failed) {
    remote = EhrReadiness::citrixBridgeUnreachable;
  } else {
    remote = EhrReadiness::citrixAvailable;
  }
  if (remote) return decided(*remote, offer);

  if (onlyMeditech) {
    // An unknown install ends in "not connected", so the user is told to install the extension
    // just when it is known to be missing.
    return decided(in.extensionInstall == ExtensionInstall::notInstalled ? EhrReadiness::meditechExtensionMissing
                                                                         : EhrReadiness::meditechExtensionNotConnected,
                   false);
  }

  // The notifier's scan adds browsers by open window, so one running without a window counts as
  // not open.
  const bool nothingOpen = !anyRunning(in.runningPrograms, ehrBrowserPrograms());
  const bool signInAddress =
      supported.size() == 1 && supported.front() == SiteEhr::athena && !in.site.athenaSignInAddress.empty();
  const bool opensSignInPage = nothingOpen && signInAddress;
  // Try's window steps open the desktop's https handler whether or not
  // its browser is one of the known ones.
  const bool opensDefaultBrowser = nothingOpen && !opensSignInPage && !supported.empty();
  // For a site with Athena alone, a sign-in address and no browser open, this gives the name
  // "Athena", nothingOpen and opensSignInPage; without the address it gives opensDefaultBrowser
  // instead.
  return EhrTarget({.readiness = EhrReadiness::browserOrUnknown,
                    .name = name,
                    .suggestsMeditechExtension = offer,
                    .nothingOpen = nothingOpen,
                    .opensSignInPage = opensSignInPage,
                    .opensDefaultBrowser = opensDefaultBrowser});
}

// Computing first makes state() usable as soon as the constructor returns, before any scan has
// finished.
EhrTargetNotifier::EhrTargetNotifier(EhrTargetSources sources, Scheduler& scheduler, DetachedTasks& tasks)
    : sources_(std::move(sources)), scheduler_(scheduler), tasks_(tasks) {
  state_ = compute();
  arm();
  tasks_.spawn([this, alive = alive_]() { return refreshOn(this, alive); });
}

// Waiting refreshes and the pending timer hold their own share of the flag, so they can still read
// it once the notifier is gone.
EhrTargetNotifier::~EhrTargetNotifier() { *alive_ = false; }

// Each timer call runs once and arms the next. After destruction the pending call returns before
// re-arming, which ends the chain.
void EhrTargetNotifier::arm() {
  scheduler_.after(kRefreshPeriod, [this, alive = alive_] {
    if (!*alive) return;
    arm();
    tasks_.spawn([this, alive]() { return refreshOn(this, alive); });
  });
}

void EhrTargetNotifier::onModeStateChanged() { recompute(); }

void EhrTargetNotifier::onSiteProfileChanged() {
  // The recompute below still uses the old install answer until a refresh has probed.
  probeCountdown_ = 0;
  recompute();
}

// No tour step at all counts as false, so refreshes then run at the full rate.
bool EhrTargetNotifier::otherTourStepShowing() const {
  const std::optional<std::string> step = sources_.tourStepId();
  return step && *step != kEhrTryStartStep;
}

QCoro::Task<> EhrTargetNotifier::refresh() { return refreshOn(this, alive_); }

// Both scans land in one set and are told apart later by program name. A hook that is not set adds
// nothing.
QCoro::Task<std::set<std::string>> EhrTargetNotifier::scanRunningPrograms(EhrTargetSources sources) {
  std::set<std::string> found;
  if (sources.findRunningApps) {
    std::vector<std::string> names = allEhrPrograms();
    for (const std::string& client : remoteSessionClientPrograms()) names.push_back(client);
    auto scanning = sources.findRunningApps(std::move(names));
    std::set<std::string> running = co_await scanning;
    found.insert(running.begin(), running.end());
  }
  if (sources.findAppsWithOpenWindows) {
    auto scanning = sources.findAppsWithOpenWindows(ehrBrowserPrograms());
    std::set<std::string> open = co_await scanning;
    found.insert(open.begin(), open.end());
  }
  co_return found;
}

// Static, with the flag passed beside the pointer, because self may dangle after any co_await.
QCoro::Task<> EhrTargetNotifier::refreshOn(EhrTargetNotifier* self, std::shared_ptr<bool> alive) {
  if (!*alive) co_return;
  // With kTourSkip at 2, one refresh runs, the next two only count down, and the fourth runs:
  // about every 9 s instead of every 3 s.
  if (self->otherTourStepShowing()) {
    if (self->tourSkip_ > 0) {
      --self->tourSkip_;
      co_return;
    }
    self->tourSkip_ = kTourSkip;
  } else {
    // Clears what is left of the count, so a later step's first refresh runs.
    self->tourSkip_ = 0;
  }

  auto scanning = scanRunningPrograms(self->sources_);
  std::set<std::string> running = co_await scanning;
  if (!*alive) co_return;
  self->runningPrograms_ = std::move(running);
  self->extensionConnected_ = self->sources_.localExtensionConnected() || self->sources_.remoteExtensionConnected();

  // Asked again because the step may have changed during the scan.
  if (!self->otherTourStepShowing() && self->sources_.probeExtension) {
    const std::vector<SiteEhr> supported = supportedOf(self->sources_.site().configured);
    // When this fails the countdown stands still, so it counts refreshes that could have probed,
    // not time.
    if (contains(supported, SiteEhr::meditechExpanse) && !self->extensionConnected_) {
      if (self->probeCountdown_ < 1) {
        // Set before the wait, so a refresh overlapping this one counts down instead of starting a
        // second probe. With kProbeEvery at 5 the count goes to 4, four refreshes use it up and
        // the fifth probes.
        self->probeCountdown_ = kProbeEvery - 1;
        auto probing = self->sources_.probeExtension();
        const ExtensionInstall install = co_await probing;
        if (!*alive) co_return;
        self->extensionInstall_ = install;
      } else {
        --self->probeCountdown_;
      }
    }
  }
  self->recompute();
}

// Citrix and site values are read live; programs and extension values come from the latest
// refresh.
EhrTarget EhrTargetNotifier::compute() const {
  return computeEhrTarget({.citrixAvailable = sources_.citrixAvailable(),
                           .citrixState = sources_.citrixState(),
                           .extensionConnected = extensionConnected_,
                           .extensionInstall = extensionInstall_,
                           .runningPrograms = runningPrograms_,
                           .site = sources_.site()});
}

void EhrTargetNotifier::recompute() {
  if (!*alive_) return;
  EhrTarget next = compute();
  // An unchanged target is not announced, so the periodic refresh does not wake the listener each
  // time.
  if (next == state_) return;
  // Stored before the listener runs, so a listener that reads state() sees the new target.
  state_ = std::move(next);
  if (listener_) listener_();
}

}  // namespace app
