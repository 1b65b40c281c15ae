/*
 * Posts a JSON body and moves the reply's body out to the caller, turning an empty one into no
 * value. `client` is held by reference and must outlive the awaited task.
 */
#include "app/dictation/model_request.h"

#include <utility>

#include "app/core/http/http_client.h"

namespace app {

QCoro::Task<std::optional<std::string>> postModelRequest(HttpClient& client, std::string path, std::string body) {
  HttpRequest request{.method = "POST", .path = std::move(path), .headers = {}, .body = std::move(body),
                      .networkTimingStart = {}};
  request.setHeader("Content-Type", "application/json");
  HttpResponse response = co_await client.send(std::move(request));
  if (response.body.empty()) co_return std::nullopt;
  co_return std::move(response.body);
}

}  // namespace app
