/*
 * Judges the network from samples the HTTP client's interceptor has already recorded, and filters
 * those judgements before publishing them. The periodic timer and a one-shot soon after each start
 * call assessNow, which takes a sample through the service and hands it to handleSample. That step
 * compares it with the remembered one and decides whether publish may tell the listeners.
 * Connectivity changes reset the shared probe state and start or stop the timer.
 */
#include "app/connectivity/network_quality.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "app/connectivity/connectivity_status.h"
#include "app/core/http/http_client.h"
#include "app/core/logging/logging_service.h"
#include "app/store/enums/enum_table.h"

namespace app {
namespace {

// Both the cap on paths kept and the least number needed for a poor verdict: four paths, however
// slow, still give good.
constexpr std::size_t kPathsJudged = 5;
// Inclusive: 1600 counts as slow, 1599 does not.
constexpr std::int64_t kPoorLatencyMs = 1600;

NetworkTimingInterceptor& timingOf(const HttpClient& client) {
  NetworkTimingInterceptor* found = client.findInterceptor<NetworkTimingInterceptor>();
  if (found == nullptr) {
    throw std::logic_error(
        "NetworkTimingInterceptor not found in DioClient. Ensure it is registered in DioClient interceptors.");
  }
  return *found;
}

}  // namespace

NetworkTimingSource::NetworkTimingSource(const HttpClient& client) : interceptor_(timingOf(client)) {}

std::vector<NetworkTimingSample> NetworkTimingSource::latestSamplesPerPath() {
  std::vector<NetworkTimingSample> newest = interceptor_.samples();
  // Newest first, so the first sample met for a path is its latest. Path A at times 10 and 8 and
  // path B at 9 sort as A10, B9, A8, and the loop keeps A10 and B9.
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
  // One fast path is enough for good: four at 1700 and one at 1599 are not poor.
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
    // Any exception ends here as unknown, which handleSample ignores, so a failed reading neither
    // changes the published quality nor breaks a run of equal samples.
    return NetworkQuality::unknown;
  }
}

namespace {
constexpr std::string_view kNotifierTag = "NetworkQualityNotifier";
}  // namespace

NetworkQualityNotifier::NetworkQualityNotifier(NetworkQualityService& service, ConnectivityStatusNotifier& connectivity,
                                               Scheduler& scheduler, LoggingService& logging)
    : service_(service), connectivity_(connectivity), scheduler_(scheduler), logging_(logging), periodic_(scheduler) {
  subscription_ = connectivity_.listen([this](ConnectivityStatus status) { onConnectivity(status); });
  // A status still unknown counts as online, as it does in onConnectivity. Setting online here
  // keeps a following connected report from starting the probes a second time.
  if (connectivity_.state() != ConnectivityStatus::disconnected) {
    probe_.awaitingFirstSample = true;
    probe_.online = true;
    logging_.info("Starting initial probes", kNotifierTag);
    startProbing();
  }
}

// The one-shot from startProbing is not cancelled here; it holds its own share of alive_, and the
// cleared flag stops it from touching a destroyed notifier.
NetworkQualityNotifier::~NetworkQualityNotifier() {
  *alive_ = false;
  periodic_.cancel();
  connectivity_.unlisten(subscription_);
}

void NetworkQualityNotifier::startProbing() {
  scheduleTick();
  // The first judgement soon after: not kept, never cancelled.
  scheduler_.after(kFirstProbe, [this, alive = alive_] {
    if (*alive && !probe_.assessing) assessNow();
  });
  logging_.info("Started latency probing (interval: 30s)", kNotifierTag);
}

void NetworkQualityNotifier::scheduleTick() {
  periodic_.start(kPeriod, [this] {
    // Re-armed before the judgement, so that an exception from assessNow does not end the series.
    scheduleTick();
    if (!probe_.assessing) assessNow();
  });
}

void NetworkQualityNotifier::assessNow() {
  if (probe_.assessing) return;
  probe_.assessing = true;
  NetworkQuality sample = NetworkQuality::unknown;
  try {
    sample = service_.assess();
  } catch (...) {
    // Left set, the flag would turn away every later judgement.
    probe_.assessing = false;
    throw;
  }
  // Cleared before handleSample, so a listener told of the result may itself call assessNow.
  probe_.assessing = false;
  handleSample(sample);
}

void NetworkQualityNotifier::handleSample(NetworkQuality sample) {
  const std::optional<NetworkQuality> last = probe_.lastSample;
  const std::optional<NetworkQuality> previous = probe_.previousSample;
  const bool awaiting = probe_.awaitingFirstSample && sample == NetworkQuality::unknown;
  // Unknown leaves the remembered samples alone: poor, unknown, poor still counts as two poor ones
  // in a row.
  if (sample == NetworkQuality::unknown) {
    probe_.awaitingFirstSample = awaiting;
    return;
  }
  if (!last && !previous && sample == NetworkQuality::poor && !probe_.awaitingFirstSample) {
    probe_.lastSample = NetworkQuality::poor;
    probe_.previousSample = last;
    probe_.awaitingFirstSample = awaiting;
    logging_.info("Suppressing publish for first-ever poor sample", kNotifierTag);
    return;
  }
  probe_.lastSample = sample;
  probe_.previousSample = last;
  probe_.awaitingFirstSample = awaiting;
  // last is the sample before this one, copied above because probe_ has just been overwritten.
  // After a reset, good, poor, poor, good, good publishes good at the first, poor at the third and
  // good at the fifth.
  const bool publishIt = (!last || *last == NetworkQuality::unknown) ? sample != NetworkQuality::poor : sample == *last;
  if (!publishIt) {
    logging_.info("Keeping prior state " + textForm(state_) + " (sample was " + textForm(sample) + ")", kNotifierTag);
    return;
  }
  logging_.info("Publishing " + textForm(sample) + " (prev: " + (last ? textForm(*last) : std::string("null")) +
                    ", state: " + textForm(state_) + ")",
                kNotifierTag);
  publish(sample);
}

void NetworkQualityNotifier::onConnectivity(ConnectivityStatus status) {
  const bool online = status != ConnectivityStatus::disconnected;
  logging_.info(std::string("Connectivity changed -> ") + (online ? "online" : "offline") + " (status: " +
                    textForm(status) + ")",
                kNotifierTag);
  if (online) {
    const bool wasOnline = probe_.online.value_or(false);
    probe_.online = true;
    if (wasOnline) return;
    // Without the reset, a poor sample from before the break and one after it would count as two
    // in a row and be published at once.
    probe_.lastSample.reset();
    probe_.previousSample.reset();
    probe_.awaitingFirstSample = true;
    logging_.info("Starting probes after connectivity regained", kNotifierTag);
    startProbing();
    return;
  }
  probe_.lastSample.reset();
  probe_.previousSample.reset();
  probe_.awaitingFirstSample = false;
  probe_.online = false;
  // Published directly, because handleSample drops unknown and would leave the old quality
  // standing while offline.
  publish(NetworkQuality::unknown);
  periodic_.cancel();
}

void NetworkQualityNotifier::publish(NetworkQuality next) {
  const bool changed = next != state_;
  // Stored before the listeners run, so one that reads state() sees the new value.
  state_ = next;
  if (changed) listeners_.notify(state_);
}

}  // namespace app
