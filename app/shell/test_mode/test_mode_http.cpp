/*
 * Turns a request's raw body into a JSON object and reads typed values out of it. Routes parse
 * first and then ask for keys; the typed readers share one lookup and one throwing helper, so each
 * ends in a value, none or a `TestModeBodyError`.
 */
#include "app/shell/test_mode/test_mode_http.h"

#include "base/utf.h"

namespace app {
namespace {

// Folds an absent key and an explicit null into one null pointer. The pointer leads into `body`
// and is good only while that object lives unchanged.
const base::Json* present(const base::Json& body, std::string_view key) {
  const auto found = body.find(std::string(key));
  if (found == body.end() || found->is_null()) return nullptr;
  return &*found;
}

// Never returns, which is why the readers can go straight on to `get` after calling it.
[[noreturn]] void mistyped(std::string_view key, std::string_view expected) {
  throw TestModeBodyError("body key \"" + std::string(key) + "\" must be " + std::string(expected));
}

}  // namespace

TestModeReply TestModeReply::error(int status, std::string error) {
  base::Json body = base::Json::object();
  body["error"] = std::move(error);
  return {status, std::move(body)};
}

base::Json readJsonBody(const TestModeRequest& request) {
  if (request.body.empty()) return base::Json::object();
  if (!base::is_valid_utf8(request.body)) throw TestModeBodyError("request body is not valid UTF-8");
  base::JsonParseError error;
  base::Json body = base::parse_outside_json(request.body, error);
  // A failed parse comes back as a discarded value, not an exception. This test must precede the
  // object test, which would also fail and hide the parser's message.
  if (body.is_discarded()) throw TestModeBodyError("request body is not JSON: " + error.message);
  if (!body.is_object()) throw TestModeBodyError("expected JSON object body");
  return body;
}

std::optional<std::string> bodyString(const base::Json& body, std::string_view key) {
  const base::Json* value = present(body, key);
  if (value == nullptr) return std::nullopt;
  if (!value->is_string()) mistyped(key, "a string");
  return value->get<std::string>();
}

std::optional<bool> bodyBool(const base::Json& body, std::string_view key) {
  const base::Json* value = present(body, key);
  if (value == nullptr) return std::nullopt;
  if (!value->is_boolean()) mistyped(key, "a boolean");
  return value->get<bool>();
}

std::optional<std::int64_t> bodyInteger(const base::Json& body, std::string_view key) {
  const base::Json* value = present(body, key);
  if (value == nullptr) return std::nullopt;
  // A number written as 3.0 is stored as floating point and refused here, while `bodyNumber` takes
  // it.
  if (!value->is_number_integer()) mistyped(key, "an integer");
  return value->get<std::int64_t>();
}

std::optional<double> bodyNumber(const base::Json& body, std::string_view key) {
  const base::Json* value = present(body, key);
  if (value == nullptr) return std::nullopt;
  if (!value->is_number()) mistyped(key, "a number");
  return value->get<double>();
}

}  // namespace app
