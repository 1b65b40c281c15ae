#pragma once
// DioClient: the main backend client (base address of the environment,
// JSON and product headers, 30 s time-outs, the four interceptors in order)
// and the bare update client (no base address, headers or interceptors;
// 60 s to receive).
#include <chrono>
#include <functional>
#include <memory>

#include "app/core/http/http_client.h"
#include "app/core/http/interceptors.h"

namespace app {

class AppEnvironment;
class LoggingService;

HttpClientSettings mainClientSettings(const AppEnvironment& environment);
HttpClientSettings updateClientSettings();

class DioClient {
 public:
  DioClient(const AppEnvironment& environment, QNetworkAccessManager& network, LoggingService& logging,
            TokenSource& tokens, AuthInterceptor::SessionExpired sessionExpired,
            NetworkTimingInterceptor::Clock clock);

  HttpClient& client() { return client_; }

 private:
  HttpClient client_;
};

}  // namespace app
