/*
 * Turns the launcher's arguments and its own path into one program start. RunLauncher drives the
 * steps in order: parse the arguments, wait for the old process, derive root and program name,
 * pick a version or the legacy program, then launch or show an error. All access to the system
 * goes through the LauncherShell passed in, and no state is kept between calls, so the decisions
 * depend only on the arguments and what the shell reports.
 */
#include "launcher/run/launcher_run.h"

#include <algorithm>

namespace ovelin::launcher {

namespace {

constexpr std::string_view kRelaunchAfter = "--relaunch-after";

// The token without one pair of enclosing double quotes, when it has them.
std::string_view WithoutEnclosingQuotes(std::string_view token) {
  // The size test keeps a lone quote character from counting as both the opening and the closing
  // one. The result is a view into the token and must not outlive it.
  if (token.size() >= 2 && token.front() == '"' && token.back() == '"') return token.substr(1, token.size() - 2);
  return token;
}

// 1 to 10 decimal digits with a value from 1 to 4294967295.
std::optional<std::uint32_t> ParseProcessId(std::string_view text) {
  // Ten digits reach at most 9999999999, which fits the 64-bit value, so the sum cannot overflow
  // before the range check; 4294967296 is then refused there. Leading zeros are accepted:
  // "0000000007" is 7.
  if (text.empty() || text.size() > 10) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (value == 0 || value > 0xFFFFFFFFull) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

std::string VersionLabel(const AppVersion& version) {
  std::string label = "Version ";
  label += updater::FormatVersion(version);
  return label;
}

// The program runs with its version folder as working folder; the legacy program gets the install
// root instead.
LaunchTarget VersionTarget(std::string_view root, std::string_view program_name, const AppVersion& version) {
  const std::string folder = updater::VersionFolderPath(root, version);
  return LaunchTarget{updater::JoinPath(folder, program_name), folder, VersionLabel(version)};
}

LaunchTarget LegacyTarget(std::string program, std::string_view root) {
  return LaunchTarget{std::move(program), std::string(root), std::string(kPreviousVersionLabel)};
}

}  // namespace

RelaunchRequest ParseRelaunchAfter(const std::vector<std::string>& arguments) {
  RelaunchRequest request;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& token = arguments[i];
    if (WithoutEnclosingQuotes(token) != kRelaunchAfter) {
      request.forwarded_arguments.push_back(token);
      continue;
    }
    if (i + 1 < arguments.size()) {
      // Only a valid id is skipped along with the option. Otherwise the next argument goes through
      // the loop as usual: "--relaunch-after abc" forwards "abc", and "--relaunch-after
      // --relaunch-after 42" yields process id 42 and forwards nothing.
      if (const auto pid = ParseProcessId(WithoutEnclosingQuotes(arguments[i + 1]))) {
        request.pid = *pid;
        request.has_pid = true;
        ++i;
      }
    }
  }
  return request;
}

std::vector<VersionCandidate> ListVersionCandidates(LauncherShell& shell, std::string_view root,
                                                    std::string_view program_name) {
  std::vector<VersionCandidate> candidates;
  for (const std::string& name : shell.ListSubfolders(updater::AppFolderPath(root))) {
    const std::optional<AppVersion> version = updater::ParseVersionName(name);
    if (!version) continue;
    const bool complete =
        shell.FileExists(updater::CompleteMarkerPath(root, *version)) &&
        shell.FileExists(updater::JoinPath(updater::VersionFolderPath(root, *version), program_name));
    // Incomplete folders stay in the list because ResolveLaunchVersion needs them to tell an
    // unfinished unpacking from an install root without versions.
    candidates.push_back(VersionCandidate{*version, complete});
  }
  return candidates;
}

// The pointer wins even over a newer version: with 1.2.0 and 1.3.0 both complete and the pointer
// at 1.2.0, 1.2.0 runs. If 1.2.0 is incomplete or absent, the choice falls to 1.3.0.
std::optional<AppVersion> SelectLaunchVersion(const std::optional<AppVersion>& current,
                                              const std::vector<VersionCandidate>& candidates) {
  if (current) {
    for (const VersionCandidate& candidate : candidates) {
      if (candidate.complete && candidate.version == *current) return *current;
    }
  }
  std::optional<AppVersion> best;
  for (const VersionCandidate& candidate : candidates) {
    if (!candidate.complete) continue;
    if (!best || updater::CompareVersions(candidate.version, *best) > 0) best = candidate.version;
  }
  return best;
}

bool AllCandidatesIncomplete(const std::vector<VersionCandidate>& candidates) {
  // none_of is true for an empty list, which would make ResolveLaunchVersion wait for setup where
  // no version folder exists at all.
  if (candidates.empty()) return false;
  return std::none_of(candidates.begin(), candidates.end(), [](const VersionCandidate& c) { return c.complete; });
}

bool IsSetupRunning(LauncherShell& shell, std::string_view root) {
  return shell.IsFileInUse(updater::SetupLockPath(root));
}

std::optional<AppVersion> ResolveLaunchVersion(LauncherShell& shell, std::string_view root,
                                               std::string_view program_name) {
  const std::uint64_t start = shell.NowMilliseconds();
  while (true) {
    // Folders and pointer are read afresh on each pass, since setup may change both during the
    // wait. A missing or unparsable pointer leaves current empty, and the newest complete version
    // is taken.
    const std::vector<VersionCandidate> candidates = ListVersionCandidates(shell, root, program_name);
    std::optional<AppVersion> current;
    if (const auto bytes = shell.ReadFilePrefix(updater::CurrentPointerPath(root), updater::kCurrentPointerMaxBytes)) {
      current = updater::ParseCurrentFileText(*bytes);
    }
    const std::optional<AppVersion> selected = SelectLaunchVersion(current, candidates);
    // Returns at the first condition that makes waiting pointless, so the lock is probed only when
    // nothing was selected and unfinished folders exist. The time is checked after a full pass, so
    // at least one look is always taken.
    if (selected || !AllCandidatesIncomplete(candidates) || !IsSetupRunning(shell, root) ||
        shell.NowMilliseconds() >= start + kSetupWaitMs) {
      return selected;
    }
    shell.SleepMilliseconds(kSetupPollMs);
  }
}

std::optional<std::string> FindLegacyProgram(LauncherShell& shell, std::string_view root,
                                             std::string_view program_name) {
  std::string program = updater::LegacyExePath(root, program_name);
  if (!shell.FileExists(program) || !shell.FileExists(updater::LegacyRuntimeDllPath(root))) return std::nullopt;
  // Both files can be present while setup holds its lock; the old program is not started then, and
  // RunLauncher ends in its error box.
  if (IsSetupRunning(shell, root)) return std::nullopt;
  return program;
}

// The exit code of the whole run comes from here once a target is chosen. The arguments passed on
// no longer contain the relaunch option and its id.
int LaunchAndReport(LauncherShell& shell, const LaunchTarget& target, const RelaunchRequest& request) {
  const LaunchResult result = shell.Launch(target.program, target.working_folder, request.forwarded_arguments);
  if (result.launched) return 0;
  ShowLauncherError(shell, LaunchFailureReason(target.label, result.error));
  return 1;
}

// Label "Version 1.2.3" and error 2 give "Version 1.2.3 failed to start (error 2).".
std::string LaunchFailureReason(std::string_view label, std::uint32_t error) {
  std::string reason(label);
  reason += " failed to start (error ";
  reason += std::to_string(error);
  reason += ").";
  return reason;
}

std::string LauncherErrorText(std::string_view reason) {
  std::string text = "Ovelin Dareduziv could not start.\n\n";
  text += reason;
  text += "\n\nReinstall Ovelin Dareduziv, or contact your IT administrator.";
  return text;
}

// Blocks until the user has closed the error, so callers return their exit code only afterwards.
void ShowLauncherError(LauncherShell& shell, std::string_view reason) { shell.ShowError(LauncherErrorText(reason)); }

int RunLauncher(LauncherShell& shell, const std::vector<std::string>& arguments) {
  const RelaunchRequest request = ParseRelaunchAfter(arguments);
  // Comes before any look at the install root, so the version is chosen from what is there once
  // the old program has ended or the wait has run out.
  if (request.has_pid) shell.WaitForProcessExit(request.pid, kRelaunchWaitMs);

  const std::string launcher_path = shell.ExecutablePath();
  const std::string root = updater::ParentPath(launcher_path);
  // The launcher's own file name is also the name looked for in the version folders and for the
  // legacy program, so renaming the launcher changes which program it finds.
  const std::string program_name = updater::PathLeafName(launcher_path);
  if (root.empty() || program_name.empty()) {
    ShowLauncherError(shell, kNoInstallFolderReason);
    return 1;
  }

  if (const std::optional<AppVersion> chosen = ResolveLaunchVersion(shell, root, program_name)) {
    // A chosen version that fails to start ends the run with its error; neither another version
    // nor the legacy program is tried. The legacy program is considered only when no version was
    // selected.
    return LaunchAndReport(shell, VersionTarget(root, program_name, *chosen), request);
  }
  if (auto legacy = FindLegacyProgram(shell, root, program_name)) {
    return LaunchAndReport(shell, LegacyTarget(std::move(*legacy), root), request);
  }
  std::string reason = "No complete application version was found in ";
  reason += root;
  reason += ".";
  ShowLauncherError(shell, reason);
  return 1;
}

}  // namespace ovelin::launcher
