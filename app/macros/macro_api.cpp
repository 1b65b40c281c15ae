/*
 * Turns each macro operation into one HTTP request and, where the reply matters, returns it as a
 * JSON object. The methods build the request first, hand it to the shared client and wait; the
 * replies that are returned pass one check that refuses anything but an object. Update and delete
 * read no reply, so success there means only that the client did not throw. The client is held by
 * reference and must outlive the calls.
 */
#include "app/macros/macro_api.h"

#include <stdexcept>
#include <string>
#include <utility>

#include "app/core/http/http_client.h"

namespace app {
namespace {

constexpr std::string_view kBase = "/v1/tarvik/macros/";

HttpRequest requestOf(std::string method, std::string path, std::optional<base::Json> body) {
  HttpRequest request{.method = std::move(method), .path = std::move(path), .headers = {}, .body = {},
                      .networkTimingStart = {}};
  // Without a body no Content-Type is set either, as for the GET and DELETE calls below.
  if (body) {
    request.body = body->dump();
    request.setHeader("Content-Type", "application/json");
  }
  return request;
}

base::Json objectOf(const HttpResponse& response) {
  base::JsonParseError error;
  base::Json reply = base::parse_outside_json(response.body, error);
  // An array such as [] is refused too; the exception reaches the caller when it awaits the task.
  if (!reply.is_object()) throw std::runtime_error("Unreadable reply: not a JSON object");
  return reply;
}

}  // namespace

QCoro::Task<base::Json> MacroApi::getMacrosBySection() {
  HttpRequest sent = requestOf("GET", std::string(kBase) + "macros_by_section?surface=dareduziv&include_off=true", std::nullopt);
  const HttpResponse response = co_await client_.send(std::move(sent));
  co_return objectOf(response);
}

QCoro::Task<base::Json> MacroApi::createAndLinkMacro(const CreateMacroRequest& request) {
  // The body is serialised before the first suspension, so the caller's request object is not read
  // after it.
  HttpRequest sent = requestOf("POST", std::string(kBase) + "create_and_link_macro", request.body());
  const HttpResponse response = co_await client_.send(std::move(sent));
  co_return objectOf(response);
}

QCoro::Task<> MacroApi::updateMacro(std::int64_t macroId, const UpdateMacroRequest& request) {
  HttpRequest sent = requestOf("PATCH", std::string(kBase) + std::to_string(macroId), request.body());
  co_await client_.send(std::move(sent));
}

// Takes the id of the link, not of the macro: 7 gives /v1/tarvik/macros/macro_template_account/7.
QCoro::Task<> MacroApi::deleteMacroTemplateAccount(std::int64_t linkId) {
  // The account-id query parameter is never given, so no query goes.
  HttpRequest sent = requestOf("DELETE", std::string(kBase) + "macro_template_account/" + std::to_string(linkId), std::nullopt);
  co_await client_.send(std::move(sent));
}

QCoro::Task<base::Json> MacroApi::createDareduzivCopy(std::int64_t macroId, const DareduzivCopyRequest& request) {
  HttpRequest sent = requestOf("POST", std::string(kBase) + "dareduziv_copies/" + std::to_string(macroId), request.toJson());
  const HttpResponse response = co_await client_.send(std::move(sent));
  co_return objectOf(response);
}

QCoro::Task<base::Json> MacroApi::createMacroBasedOnText(const Text& text) {
  HttpRequest sent = requestOf("POST", std::string(kBase) + "create_macro_based_on_text", convertTextRequestJson(text));
  const HttpResponse response = co_await client_.send(std::move(sent));
  co_return objectOf(response);
}

}  // namespace app
