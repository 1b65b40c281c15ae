#include "app/history/history_api.h"

#include <stdexcept>
#include <string>
#include <utility>

#include "app/core/http/http_client.h"

namespace app {
namespace {

constexpr std::string_view kPath = "/v1/tarvik/dareduziv/history";

base::Json replyOf(const HttpResponse& response) {
  if (response.body.empty()) throw std::runtime_error("The history reply has no body");
  base::JsonParseError error;
  base::Json reply = base::parse_outside_json(response.body, error);
  if (reply.is_discarded()) throw std::runtime_error("The history reply is not JSON");
  return reply;
}

}  // namespace

QCoro::Task<DareduzivPageDto> HistoryApi::listDareduzivs(std::int64_t limit, std::int64_t offset) {
  HttpRequest request{.method = "GET",
                      .path = std::string(kPath) + "?limit=" + std::to_string(limit) + "&offset=" + std::to_string(offset),
                      .headers = {},
                      .body = {},
                      .networkTimingStart = {}};
  const HttpResponse response = co_await client_.send(std::move(request));
  co_return readDareduzivPage(replyOf(response));
}

QCoro::Task<DareduzivDto> HistoryApi::saveDareduziv(base::Json body) {
  HttpRequest request{.method = "POST", .path = std::string(kPath), .headers = {}, .body = body.dump(),
                      .networkTimingStart = {}};
  request.setHeader("Content-Type", "application/json");
  const HttpResponse response = co_await client_.send(std::move(request));
  co_return readDareduzivDto(replyOf(response));
}

}  // namespace app
