#include "app/core/http/dio_client.h"

#include "app/core/environment/environment.h"

namespace app {

HttpClientSettings mainClientSettings(const AppEnvironment& environment) {
  HttpClientSettings settings;
  settings.baseUrl = environment.backendBaseUrl();
  settings.headers = {{"Content-Type", "application/json"},
                      {"Accept", "application/json"},
                      {"X-Product-Name", "ovelin-dictation"}};
  return settings;
}

HttpClientSettings updateClientSettings() {
  HttpClientSettings settings;
  settings.connectTimeout = std::chrono::seconds(30);
  settings.sendTimeout = std::chrono::seconds(30);
  settings.receiveTimeout = std::chrono::seconds(60);
  return settings;
}

DioClient::DioClient(const AppEnvironment& environment, QNetworkAccessManager& network, LoggingService& logging,
                     TokenSource& tokens, AuthInterceptor::SessionExpired sessionExpired,
                     NetworkTimingInterceptor::Clock clock)
    : client_(mainClientSettings(environment), network) {
  auto auth = std::make_shared<AuthInterceptor>(tokens, logging, std::move(sessionExpired));
  client_.addInterceptor(auth);
  client_.addInterceptor(std::make_shared<RequestLogInterceptor>(logging, client_.settings().baseUrl));
  client_.addInterceptor(std::make_shared<NetworkTimingInterceptor>(std::chrono::seconds(300), 100, std::move(clock)));
}

}  // namespace app
