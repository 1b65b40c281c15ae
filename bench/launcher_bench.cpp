// The launcher's hot paths.
// Targets: choosing the version to run among 200 version folders p99 under
// 2 ms; the launcher's start to the desktop program's exec p99 under 50 ms.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/latency_samples.h"
#include "launcher/run/launcher_run.h"
#include "launcher/shell/posix_launcher_shell.h"
#include "launcher/tests/support/stub_record.h"
#include "updater/tests/support/temp_folder.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using corvane::bench::LatencySamples;
using corvane::bench::LatencyUnit;
using ovelin::updater::testing::TempFolder;
using ovelin::updater::testing::WriteWhole;

constexpr const char* kProgramName = "ovelin_dareduziv";

void installCopy(const std::string& from, const std::string& to) {
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
  fs::permissions(to, fs::perms::owner_all);
}

// 200 complete version folders 1.0.0 … 1.9.19, the pointer naming none of
// them, so the newest complete one is looked for.
void BM_ResolveLaunchVersionAmong200Folders(benchmark::State& state) {
  TempFolder folder;
  const std::string root = fs::canonical(folder.path()).string();
  for (int minor = 0; minor < 10; ++minor) {
    for (int patch = 0; patch < 20; ++patch) {
      const std::string version = root + "/app/1." + std::to_string(minor) + "." + std::to_string(patch);
      fs::create_directories(version);
      WriteWhole(version + "/.complete", "");
      WriteWhole(version + "/" + kProgramName, "");
    }
  }
  WriteWhole(root + "/current", "2.0.0\n");
  ovelin::launcher::PosixLauncherShell shell;
  LatencySamples samples;
  for (auto _ : state) {
    const auto begin = LatencySamples::Clock::now();
    const std::optional<ovelin::updater::AppVersion> chosen =
        ovelin::launcher::ResolveLaunchVersion(shell, root, kProgramName);
    samples.add_since(begin);
    if (!chosen || chosen->minor != 9 || chosen->patch != 19) {
      state.SkipWithError("the newest complete version was not chosen");
      break;
    }
  }
  samples.report(state);
}
BENCHMARK(BM_ResolveLaunchVersionAmong200Folders)->Unit(benchmark::kMicrosecond);

// The real launcher in an install root whose one version is a stub that
// stamps its start; from the launcher's spawn to that stamp.
void BM_LauncherStartToTheProgramsExec(benchmark::State& state) {
  TempFolder folder;
  const std::string root = fs::canonical(folder.path()).string();
  installCopy(LAUNCHER_PROGRAM, root + "/" + kProgramName);
  fs::create_directories(root + "/app/1.0.0");
  installCopy(LAUNCHER_TEST_STUB, root + "/app/1.0.0/" + kProgramName);
  WriteWhole(root + "/app/1.0.0/.complete", "");
  WriteWhole(root + "/current", "1.0.0\n");
  const std::string record = root + "/record";
  std::vector<std::string> environment_text;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view line(*entry);
    if (line.starts_with("DISPLAY=") || line.starts_with("LAUNCHER_STUB_RECORD=")) continue;
    environment_text.emplace_back(line);
  }
  environment_text.push_back("LAUNCHER_STUB_RECORD=" + record);
  std::vector<char*> environment;
  for (std::string& text : environment_text) environment.push_back(text.data());
  environment.push_back(nullptr);
  std::string program = root + "/" + kProgramName;
  char* argv[] = {program.data(), nullptr};
  LatencySamples samples(LatencyUnit::millis);
  for (auto _ : state) {
    fs::remove(record);
    const std::int64_t begin = ovelin::launcher::testing::MonotonicNanoseconds();
    pid_t launcher = 0;
    if (::posix_spawn(&launcher, program.c_str(), nullptr, nullptr, argv, environment.data()) != 0) {
      state.SkipWithError("the launcher did not start");
      break;
    }
    int status = 0;
    ::waitpid(launcher, &status, 0);
    // The stub is the launcher's detached child: its record appears once
    // it has run; looked at until then, for at most 10 s.
    std::optional<ovelin::launcher::testing::StubRecord> started;
    for (int i = 0; i < 100000 && !started; ++i) {
      started = ovelin::launcher::testing::ReadStubRecord(record);
      if (!started) ::usleep(100);
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !started) {
      state.SkipWithError("the launcher did not start the program");
      break;
    }
    samples.add(std::chrono::nanoseconds(started->started_ns - begin));
  }
  samples.report(state);
}
BENCHMARK(BM_LauncherStartToTheProgramsExec)->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace

BENCHMARK_MAIN();
