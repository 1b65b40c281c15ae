// The update client's hot paths.
// Targets: a 100 MiB package taken in 1 MiB pieces (digested and written as
// they arrive), then checked against its digest, signature and package.json
// p99 under 700 ms; a download progress report that leaves the shown
// progress unchanged p99 under 2 µs.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <string>

#include <QNetworkAccessManager>

#include "app/core/http/dio_client.h"
#include "app/core/logging/logging_service.h"
#include "app/store/db/world_end.h"
#include "app/store/records/clock.h"
#include "app/tests/core/fakes/memory_preferences.h"
#include "app/updates/installer_download.h"
#include "app/updates/update_authorizer.h"
#include "app/updates/update_flow.h"
#include "app/updates/update_policy_reader.h"
#include "app/updates/update_service.h"
#include "bench/support/latency_samples.h"
#include "updater/tests/support/temp_folder.h"
#include "updater/tests/support/test_package.h"
#include "updater/verify/package_verification.h"

namespace {

namespace pkg = ovelin::updater::testing;
using corvane::bench::LatencySamples;
using corvane::bench::LatencyUnit;

constexpr std::size_t kPiece = std::size_t{1} << 20;

std::string randomBytes(std::size_t size) {
  std::string bytes(size, '\0');
  std::mt19937_64 random(7);
  for (std::size_t i = 0; i + 8 <= bytes.size(); i += 8) {
    const std::uint64_t value = random();
    std::memcpy(bytes.data() + i, &value, 8);
  }
  return bytes;
}

void BM_PackageTakenInPiecesAndVerified100MiB(benchmark::State& state) {
  const std::string package =
      pkg::BuildArchive({{"package.json", pkg::PackageJson("2.0.0")}, {"ovelin_dareduziv", randomBytes(100u << 20)}});
  const std::string signature = pkg::Sign(package);
  const std::string digest = ovelin::updater::Sha256Hex(package);
  pkg::TempFolder dir;
  const std::string path = dir / "package.tar.gz.part";
  LatencySamples samples(LatencyUnit::millis);
  for (auto _ : state) {
    ::unlink(path.c_str());
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      state.SkipWithError("the part file could not be made");
      break;
    }
    const auto begin = LatencySamples::Clock::now();
    app::PackagePieceSink sink(fd);
    bool taken = true;
    for (std::size_t at = 0; at < package.size() && taken; at += kPiece) {
      taken = sink.add(std::string_view(package).substr(at, kPiece));
    }
    const bool same = sink.finishDigest() == digest;
    const std::optional<std::string> refused = app::verifyPackageAt(fd, signature, digest, "2.0.0");
    samples.add_since(begin);
    ::close(fd);
    if (!taken || !same || refused) {
      state.SkipWithError(refused ? refused->c_str() : "the pieces were not taken");
      break;
    }
  }
  ::unlink(path.c_str());
  state.counters["bytes"] = static_cast<double>(package.size());
  samples.report(state);
}
BENCHMARK(BM_PackageTakenInPiecesAndVerified100MiB)->Unit(benchmark::kMillisecond)->Iterations(10);

class NoStarter final : public app::ProcessStarter {
 public:
  bool startDetached(const std::string&, const std::vector<std::string>&) override { return false; }
};

class StillClock final : public app::WallClock {
 public:
  app::TimePoint now() const override { return app::TimePoint::utc(1'700'000'000'000'000); }
};

void BM_ProgressReportLeavingTheShownProgressUnchanged(benchmark::State& state) {
  app::LogFacility facility([] { return std::chrono::system_clock::time_point{}; });
  app::LoggingService logging(facility);
  app::test::MemoryPreferences preferences;
  NoStarter starter;
  StillClock clock;
  app::WorldEnd end;
  app::UpdateServiceOptions options;
  options.currentVersion = "1.0.0";
  // The download client is never asked: the benchmark only reports progress.
  QNetworkAccessManager network;
  app::HttpClient downloads(app::updateClientSettings(), network);
  app::UpdateService service(options, downloads, preferences, starter, clock, logging, &end);
  app::UpdatePolicyReader policy([] { return std::vector<std::filesystem::path>{}; }, logging);
  app::UpdateAuthorizer authorizer(policy, logging);
  app::UpdateFlow flow(service, authorizer, [] { return false; }, clock, logging);
  int changes = 0;
  flow.listen([&changes](const app::UpdateFlowState&) { ++changes; });
  const app::UpdateInfo info({.version = U"2.0.0", .downloadUrl = U"https://storage.test/b/p.tar.gz"});
  constexpr std::int64_t kTotal = std::int64_t{100} << 20;
  // 40 % shown; each report adds a few bytes and stays at 40 %.
  std::int64_t received = kTotal * 2 / 5;
  flow.onProgress(info, received, kTotal);
  LatencySamples samples;
  for (auto _ : state) {
    received += 7;
    const auto begin = LatencySamples::Clock::now();
    flow.onProgress(info, received, kTotal);
    samples.add_since(begin);
    if (received > kTotal * 2 / 5 + kTotal / 400) received = kTotal * 2 / 5;
  }
  if (changes != 1) state.SkipWithError("a report that kept the percentage changed the state");
  samples.report(state);
}
BENCHMARK(BM_ProgressReportLeavingTheShownProgressUnchanged)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
