#pragma once
// A scripted LauncherShell: files, folders, the setup lock, processes and a
// clock that only the launcher's own sleeps and waits move. Changes can be
// scheduled at a time on that clock; they happen when the clock passes it.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "launcher/shell/launcher_shell.h"

namespace ovelin::launcher::testing {

class FakeLauncherShell final : public LauncherShell {
 public:
  struct LaunchCall {
    std::string program;
    std::string working_folder;
    std::vector<std::string> arguments;
    std::uint64_t at_ms = 0;
  };
  struct WaitCall {
    std::uint32_t pid = 0;
    std::uint32_t timeout_ms = 0;
  };

  // The world.
  std::string executable_path = "/opt/O/ovelin_dareduziv";
  std::map<std::string, std::string> files;
  std::set<std::string> unreadable_files;
  std::map<std::string, std::vector<std::string>> subfolders;
  std::set<std::string> files_in_use;
  // A process that can be watched and the time it ends; other ids cannot be
  // opened.
  std::map<std::uint32_t, std::uint64_t> process_ends_at;
  // Programs the system refuses to start, with the error.
  std::map<std::string, std::uint32_t> refused_programs;

  // What the launcher did.
  std::uint64_t now_ms = 0;
  std::vector<std::uint32_t> sleeps;
  std::vector<WaitCall> waits;
  std::vector<LaunchCall> launches;
  std::vector<std::string> errors;

  // A version folder under the install root: listed under `name`, its files
  // at the path of that name.
  void AddVersionFolder(const std::string& root, const std::string& name, bool marker, bool program,
                        const std::string& program_name = "ovelin_dareduziv") {
    subfolders[root + "/app"].push_back(name);
    if (marker) files[root + "/app/" + name + "/.complete"] = "";
    if (program) files[root + "/app/" + name + "/" + program_name] = "program";
  }

  void At(std::uint64_t ms, std::function<void()> change) { scheduled_.emplace(ms, std::move(change)); }

  // The launches that the system accepted.
  std::vector<LaunchCall> started() const {
    std::vector<LaunchCall> accepted;
    for (const LaunchCall& call : launches) {
      if (!refused_programs.contains(call.program)) accepted.push_back(call);
    }
    return accepted;
  }

  std::string ExecutablePath() override { return executable_path; }

  std::optional<std::string> ReadFilePrefix(const std::string& path, std::size_t byte_count) override {
    if (unreadable_files.contains(path)) return std::nullopt;
    const auto file = files.find(path);
    if (file == files.end()) return std::nullopt;
    return file->second.substr(0, byte_count);
  }

  std::vector<std::string> ListSubfolders(const std::string& folder) override {
    const auto listing = subfolders.find(folder);
    return listing == subfolders.end() ? std::vector<std::string>{} : listing->second;
  }

  bool FileExists(const std::string& path) override {
    return files.contains(path) || unreadable_files.contains(path);
  }

  bool IsFileInUse(const std::string& path) override { return files_in_use.contains(path); }

  std::uint64_t NowMilliseconds() override { return now_ms; }

  void SleepMilliseconds(std::uint32_t milliseconds) override {
    sleeps.push_back(milliseconds);
    // A launcher that never stops polling would hang the test.
    if (sleeps.size() > 100000) throw std::runtime_error("the launcher sleeps without end");
    AdvanceTo(now_ms + milliseconds);
  }

  void WaitForProcessExit(std::uint32_t pid, std::uint32_t timeout_ms) override {
    waits.push_back({pid, timeout_ms});
    const auto process = process_ends_at.find(pid);
    if (process == process_ends_at.end() || process->second <= now_ms) return;
    AdvanceTo(std::min<std::uint64_t>(process->second, now_ms + timeout_ms));
  }

  LaunchResult Launch(const std::string& program, const std::string& working_folder,
                      const std::vector<std::string>& arguments) override {
    launches.push_back({program, working_folder, arguments, now_ms});
    const auto refused = refused_programs.find(program);
    if (refused != refused_programs.end()) return LaunchResult{false, refused->second};
    return LaunchResult{true, 0};
  }

  void ShowError(const std::string& text) override { errors.push_back(text); }

  // True while the relaunching process `pid` has not ended at the clock's
  // present time.
  bool ProcessRuns(std::uint32_t pid) const {
    const auto process = process_ends_at.find(pid);
    return process != process_ends_at.end() && process->second > now_ms;
  }

 private:
  void AdvanceTo(std::uint64_t ms) {
    while (!scheduled_.empty() && scheduled_.begin()->first <= ms) {
      const auto next = scheduled_.begin();
      now_ms = next->first;
      const std::function<void()> change = next->second;
      scheduled_.erase(next);
      change();
    }
    now_ms = ms;
  }

  std::multimap<std::uint64_t, std::function<void()>> scheduled_;
};

}  // namespace ovelin::launcher::testing
