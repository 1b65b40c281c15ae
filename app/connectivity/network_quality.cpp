#include "app/connectivity/network_quality.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "app/core/http/http_client.h"
#include "app/core/logging/logging_service.h"
#include "app/store/enums/enum_table.h"

namespace app {
namespace {

constexpr std::size_t kPathsJudged = 5;
constexpr std::int64_t kPoorLatencyMs = 1600;

NetworkTimingInterceptor& timingOf(const HttpClient& client) {
  NetworkTimingInterceptor* found = client.findInterceptor<NetworkTimingInterceptor>();
  if (found == nullptr) {
    throw std::logic_error(
        "NetworkTimingInterceptor not found among the HTTP client's interceptors; it must be registered there");
  }
  return *found;
}

}  // namespace

NetworkTimingSource::NetworkTimingSource(const HttpClient& client) : interceptor_(timingOf(client)) {}

std::vector<NetworkTimingSample> NetworkTimingSource::latestSamplesPerPath() {
  std::vector<NetworkTimingSample> newest = interceptor_.samples();
  std::stable_sort(newest.begin(), newest.end(), [](const NetworkTimingSample& a, const NetworkTimingSample& b) {
    return a.recordedAt > b.recordedAt;
  });
  std::vector<NetworkTimingSample> kept;
  for (NetworkTimingSample& sample : newest) {
    if (kept.size() == kPathsJudged) break;
    const bool seen = std::any_of(kept.begin(), kept.end(),
                                  [&](const NetworkTimingSample& other) { return other.path == sample.path; });
    if (!seen) kept.push_back(std::move(sample));
  }
  return kept;
}

NetworkQuality NetworkTimingSource::recentQuality() {
  const std::vector<NetworkTimingSample> kept = latestSamplesPerPath();
  if (kept.size() < kPathsJudged) return NetworkQuality::good;
  const bool allSlow = std::all_of(kept.begin(), kept.end(),
                                   [](const NetworkTimingSample& sample) { return sample.latencyMs >= kPoorLatencyMs; });
  return allSlow ? NetworkQuality::poor : NetworkQuality::good;
}

NetworkQuality NetworkQualityService::assess() {
  try {
    const NetworkQuality quality = timing_.recentQuality();
    logging_.info("Network quality assessment: " + std::string(memberName(quality)), "NetworkQualityService");
    return quality;
  } catch (...) {
    logging_.warning("Network quality assessment failed", "NetworkQualityService",
                     LogDetails{.code = std::nullopt,
                                .context = {},
                                .data = {},
                                .error = std::current_exception(),
                                .stackTrace = std::nullopt});
    return NetworkQuality::unknown;
  }
}

}  // namespace app
