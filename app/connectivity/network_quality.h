#pragma once
// The network's quality judged from the latencies of the module's own
// requests (the HTTP client's timing window); no probe is ever sent.
#include <chrono>
#include <optional>
#include <vector>

#include "app/core/http/interceptors.h"
#include "app/core/time/restartable_timer.h"
#include "uiruntime/plugins/listeners.h"
#include "app/store/enums/telemetry_enums.h"

namespace app {

class HttpClient;
class LoggingService;

// Reads the timing window of the one NetworkTimingInterceptor of a client.
class NetworkTimingSource {
 public:
  // Throws std::logic_error when the client has no timing interceptor: it
  // is wired when the client is built, so none is a fault of the program.
  explicit NetworkTimingSource(const HttpClient& client);
  explicit NetworkTimingSource(NetworkTimingInterceptor& interceptor) : interceptor_(interceptor) {}

  // The newest sample of each of up to five paths, newest first.
  std::vector<NetworkTimingSample> latestSamplesPerPath();
  // poor when five different paths were each at least 1.6 s lately, good
  // otherwise (fewer than five paths too).
  NetworkQuality recentQuality();

 private:
  NetworkTimingInterceptor& interceptor_;
};

class ConnectivityStatusNotifier;

class NetworkQualityService {
 public:
  NetworkQualityService(NetworkTimingSource& timing, LoggingService& logging) : timing_(timing), logging_(logging) {}
  virtual ~NetworkQualityService() = default;
  // The recent quality, logged; unknown (with a warning) when it cannot be
  // read.
  virtual NetworkQuality assess();

 private:
  NetworkTimingSource& timing_;
  LoggingService& logging_;
};

// What the quality judgements have seen since probing (re)started.
struct NetworkQualityProbeState {
  std::optional<NetworkQuality> lastSample;
  std::optional<NetworkQuality> previousSample;
  bool assessing = false;
  std::optional<bool> online;
  bool awaitingFirstSample = false;
};

// The published quality: judged every 30 s while the computer is online,
// a change published only once two judgements in a row agree (a good
// first one at once, a poor first one never on its own), unknown while
// offline.
class NetworkQualityNotifier {
 public:
  static constexpr std::chrono::seconds kPeriod{30};
  static constexpr std::chrono::milliseconds kFirstProbe{100};

  NetworkQualityNotifier(NetworkQualityService& service, ConnectivityStatusNotifier& connectivity,
                         Scheduler& scheduler, LoggingService& logging);
  ~NetworkQualityNotifier();
  NetworkQualityNotifier(const NetworkQualityNotifier&) = delete;
  NetworkQualityNotifier& operator=(const NetworkQualityNotifier&) = delete;

  NetworkQuality state() const { return state_; }
  uiruntime::ListenerId listen(std::function<void(NetworkQuality)> listener) {
    return listeners_.add(std::move(listener));
  }
  bool unlisten(uiruntime::ListenerId id) { return listeners_.remove(id); }

  void assessNow();
  void handleSample(NetworkQuality sample);

 private:
  void startProbing();
  void scheduleTick();
  void onConnectivity(ConnectivityStatus status);
  void publish(NetworkQuality next);

  NetworkQualityService& service_;
  ConnectivityStatusNotifier& connectivity_;
  Scheduler& scheduler_;
  LoggingService& logging_;
  NetworkQuality state_ = NetworkQuality::unknown;
  NetworkQualityProbeState probe_;
  RestartableTimer periodic_;
  uiruntime::ListenerId subscription_;
  uiruntime::Listeners<NetworkQuality> listeners_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace app
