#pragma once
// One request to the test-automation server as its routes see it, and
// their replies. A route reads its body with `readJsonBody` first; a body
// that is not UTF-8 or not a JSON object, and a known key holding a value
// of another type, throw `TestModeBodyError`, which the server answers
// with 500 like every other failure of a route.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/json.h"

namespace app {

struct TestModeRequest {
  std::string method;
  // The path of the request's address; the query is never part of it.
  std::string path;
  std::optional<std::string> token;
  std::string body;

  // "GET /testcmd/health".
  std::string routeKey() const { return method + " " + path; }
};

struct TestModeReply {
  int status = 200;
  // None: no body (204).
  std::optional<base::Json> body;

  static TestModeReply json(base::Json body, int status = 200) { return {status, std::move(body)}; }
  static TestModeReply error(int status, std::string error);
};

class TestModeBodyError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The body as a JSON object: an empty body is an empty object; text that is
// not UTF-8 or not JSON, and JSON that is not an object ("expected JSON
// object body"), throw.
base::Json readJsonBody(const TestModeRequest& request);

// A key of a body: absent or null gives none; a value of another type
// throws TestModeBodyError naming the key.
std::optional<std::string> bodyString(const base::Json& body, std::string_view key);
std::optional<bool> bodyBool(const base::Json& body, std::string_view key);
std::optional<std::int64_t> bodyInteger(const base::Json& body, std::string_view key);
// Any JSON number, as a floating-point number.
std::optional<double> bodyNumber(const base::Json& body, std::string_view key);

}  // namespace app
