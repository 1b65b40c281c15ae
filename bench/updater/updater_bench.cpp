// The update service's hot paths.
// Targets: a 64 KiB release manifest parsed and checked p99 under 1 ms; a
// "status" round trip over the updater socket p99 under 2 ms; a 256 MiB
// package verified (SHA-256, Ed25519 over the mapped file, package.json)
// p99 under 1.5 s.
#include <benchmark/benchmark.h>
#include <sys/mman.h>
#include <unistd.h>

#include <filesystem>
#include <cstring>
#include <random>
#include <thread>

#include "bench/support/latency_samples.h"
#include "updater/policy/installation_settings.h"
#include "updater/policy/release_manifest.h"
#include "updater/service/updater_service_core.h"
#include "updater/tests/support/temp_folder.h"
#include "updater/tests/support/test_package.h"
#include "updater/verify/package_verification.h"

namespace {

using namespace ovelin::updater;
using corvane::bench::LatencySamples;
using corvane::bench::LatencyUnit;

InstallationSettings BenchSettings() {
  InstallationSettings settings = BuiltInstallationSettings();
  settings.storage_base = "https://storage.example.test/";
  settings.enterprise_bucket = "enterprise";
  return settings;
}

std::string Manifest64KiB(const InstallationSettings& settings) {
  std::string text = R"({"schema_version":1,"product":")" + settings.product_id +
                     R"(","install_type":"enterprise","version":"1.2.3","msi":{"upgrade_code":")" +
                     settings.upgrade_code +
                     R"("},"artifacts":{"msi":{"url":"https://storage.example.test/enterprise/dareduziv/enterprise/1.2.3/p.tar.gz",)"
                     R"("sha256":")" + std::string(64, 'a') + R"(","size_bytes":1000}},"notes":[)";
  // Release notes fill the rest: many short strings with escapes, as a
  // manifest written by a tool would carry them.
  for (int i = 0; text.size() < 65536 - 64; ++i) {
    text += (i == 0 ? "" : ",");
    text += "\"line " + std::to_string(i) + " \\u00e9\\n\"";
  }
  text += "]}";
  return text;
}

void BM_ManifestParse64KiB(benchmark::State& state) {
  const InstallationSettings settings = BenchSettings();
  const std::string manifest = Manifest64KiB(settings);
  LatencySamples samples(LatencyUnit::millis);
  for (auto _ : state) {
    const auto begin = LatencySamples::Clock::now();
    const ReleaseManifest parsed = ParseReleaseManifest(manifest, {1, 2, 3}, settings, settings.storage_base);
    samples.add_since(begin);
    if (!parsed.ok) state.SkipWithError(parsed.error.c_str());
    benchmark::DoNotOptimize(parsed);
  }
  state.counters["bytes"] = static_cast<double>(manifest.size());
  samples.report(state);
}
BENCHMARK(BM_ManifestParse64KiB)->Unit(benchmark::kMicrosecond);

struct IdleFactory final : ServiceStagingFactory {
  std::unique_ptr<ServiceStagingAttempt> Create(const StagingJob&, const std::string&,
                                                const std::atomic<bool>*) override {
    return nullptr;
  }
};

void BM_StatusRoundTrip(benchmark::State& state) {
  testing::TempFolder dir;
  std::filesystem::create_directories(dir / "root");
  std::filesystem::create_directories(dir / "data");
  std::filesystem::create_directories(dir / "run");
  ServiceSetup setup;
  setup.install_root = dir / "root";
  setup.running_version = {1, 0, 0};
  setup.data_folder = dir / "data";
  setup.socket = posix::UpdaterSocketPaths(dir / "run");
  // The linger waits for the client to close; this client closes at once.
  UpdaterLog log(dir / "data");
  posix::StopEvent stop;
  posix::SystemClock clock;
  IdleFactory factory;
  UpdaterServiceCore core(setup, log, stop, clock, factory);
  std::thread serving([&] { core.Run(); });
  const auto trusted = [](const posix::PeerIdentity&) { return true; };
  std::string error;
  while (!posix::SocketRequest(setup.socket.socket, "status\n", 5000, trusted, &error)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  LatencySamples samples(LatencyUnit::millis);
  for (auto _ : state) {
    const auto begin = LatencySamples::Clock::now();
    const auto reply = posix::SocketRequest(setup.socket.socket, "status\n", 5000, trusted, &error);
    samples.add_since(begin);
    if (!reply) state.SkipWithError(error.c_str());
  }
  stop.Set();
  serving.join();
  samples.report(state);
}
BENCHMARK(BM_StatusRoundTrip)->Unit(benchmark::kMicrosecond);

void BM_Verify256MiB(benchmark::State& state) {
  const InstallationSettings settings = BenchSettings();
  std::string payload(256u << 20, '\0');
  std::mt19937_64 random(1);
  for (std::size_t i = 0; i + 8 <= payload.size(); i += 8) {
    const std::uint64_t value = random();
    std::memcpy(payload.data() + i, &value, 8);
  }
  testing::TempFolder dir;
  const std::string path = dir / "package.tar.gz";
  // An archive the size of a large package: package.json, then the payload.
  const std::string package = testing::BuildArchive(
      {{"package.json", testing::PackageJson("2.0.0")}, {"ovelin_dareduziv", std::move(payload)}});
  testing::WriteWhole(path, package);
  testing::WriteWhole(path + ".sig", testing::Sign(package));
  const std::string digest = Sha256Hex(package);
  posix::PosixPackageVerifier verifier(PackageKind::Msi, settings);
  LatencySamples samples(LatencyUnit::millis);
  for (auto _ : state) {
    const auto begin = LatencySamples::Clock::now();
    const VerifyResult result = verifier.Verify({{2, 0, 0}, "", digest, path});
    samples.add_since(begin);
    if (!result.verified) state.SkipWithError(result.failure_code.c_str());
  }
  state.counters["bytes"] = static_cast<double>(package.size());
  samples.report(state);
}
BENCHMARK(BM_Verify256MiB)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
