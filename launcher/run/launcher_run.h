#pragma once
// One run of the launcher: wait for the program that asked to be
// relaunched, find the install root from the launcher's own path, choose the
// complete version to run (waiting while setup is still unpacking the first
// one), fall back to the previous single-folder installation, start the
// desktop program and exit. Every failure ends in one error box and exit
// code 1.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/shell/launcher_shell.h"
#include "updater/layout/install_layout.h"

namespace ovelin::launcher {

using updater::AppVersion;

// How long the launcher waits for the relaunching program to end. It goes
// on afterwards even if that program still runs; the desktop program then
// meets it as a second instance.
inline constexpr std::uint32_t kRelaunchWaitMs = 60000;
// The wait for a setup that holds the lock while no version is complete.
inline constexpr std::uint64_t kSetupWaitMs = 120000;
inline constexpr std::uint32_t kSetupPollMs = 250;

// The error box's caption and the parts of its text.
inline constexpr std::string_view kErrorCaption = "Ovelin Dareduziv";
inline constexpr std::string_view kNoInstallFolderReason = "The launcher could not locate its install folder.";
inline constexpr std::string_view kPreviousVersionLabel = "The previous version";

struct RelaunchRequest {
  std::uint32_t pid = 0;
  // A valid "--relaunch-after" pair was found.
  bool has_pid = false;
  // Every other argument, unchanged, in order.
  std::vector<std::string> forwarded_arguments;

  friend bool operator==(const RelaunchRequest&, const RelaunchRequest&) = default;
};

struct VersionCandidate {
  AppVersion version;
  // The version folder's ".complete" marker and its program file both exist.
  bool complete = false;

  friend bool operator==(const VersionCandidate&, const VersionCandidate&) = default;
};

// A program to start: its path, its working folder and the label that names
// it in an error ("Version 1.2.3", "The previous version").
struct LaunchTarget {
  std::string program;
  std::string working_folder;
  std::string label;

  friend bool operator==(const LaunchTarget&, const LaunchTarget&) = default;
};

// The whole run: 0 when the desktop program was started, 1 after the error
// box. `arguments` are the launcher's own, without its program name.
int RunLauncher(LauncherShell& shell, const std::vector<std::string>& arguments);

// "--relaunch-after" (exactly so, one pair of enclosing double quotes
// looked through) followed by 1 to 10 decimal digits from 1 to 4294967295
// (quotes looked through the same way) sets the process id and both
// arguments are dropped; a later pair wins. "--relaunch-after" without such
// a value is dropped alone, and the value is forwarded.
RelaunchRequest ParseRelaunchAfter(const std::vector<std::string>& arguments);

// The version to run: the pointer file's when complete, else the newest
// complete one. While version folders exist, none is complete and setup
// holds its lock, it looks again every 250 ms, for at most 120 s.
std::optional<AppVersion> ResolveLaunchVersion(LauncherShell& shell, std::string_view root,
                                               std::string_view program_name);
// The version folders of R/app in listing order; other names are skipped,
// and a folder is tested under the name of its parsed version.
std::vector<VersionCandidate> ListVersionCandidates(LauncherShell& shell, std::string_view root,
                                                    std::string_view program_name);
std::optional<AppVersion> SelectLaunchVersion(const std::optional<AppVersion>& current,
                                              const std::vector<VersionCandidate>& candidates);
// False for an empty list; else true when no candidate is complete.
bool AllCandidatesIncomplete(const std::vector<VersionCandidate>& candidates);
bool IsSetupRunning(LauncherShell& shell, std::string_view root);
// R/legacy-E when it and the UI runtime beside it exist and setup is not
// running.
std::optional<std::string> FindLegacyProgram(LauncherShell& shell, std::string_view root,
                                             std::string_view program_name);

// Starts the target: 0. When the system refuses it, the error box names the
// refusal: 1.
int LaunchAndReport(LauncherShell& shell, const LaunchTarget& target, const RelaunchRequest& request);

// The reason line of a refused start: "<label> failed to start (error N).".
std::string LaunchFailureReason(std::string_view label, std::uint32_t error);
// The error box's whole text around a reason line.
std::string LauncherErrorText(std::string_view reason);
void ShowLauncherError(LauncherShell& shell, std::string_view reason);

}  // namespace ovelin::launcher
