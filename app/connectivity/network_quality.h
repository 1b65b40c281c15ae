#pragma once
// The network's quality judged from the latencies of the module's own
// requests (the HTTP client's timing window); no probe is ever sent.
#include <vector>

#include "app/core/http/interceptors.h"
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

class NetworkQualityService {
 public:
  NetworkQualityService(NetworkTimingSource& timing, LoggingService& logging) : timing_(timing), logging_(logging) {}
  // The recent quality, logged; unknown (with a warning) when it cannot be
  // read.
  NetworkQuality assess();

 private:
  NetworkTimingSource& timing_;
  LoggingService& logging_;
};

}  // namespace app
