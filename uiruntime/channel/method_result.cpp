#include "uiruntime/channel/method_result.h"

#include <ostream>
#include <utility>

namespace uiruntime {

MethodResult MethodResult::success(ChannelValue value) {
  MethodResult result;
  result.kind_ = Kind::Success;
  result.value_ = std::move(value);
  return result;
}

MethodResult MethodResult::error(std::string code, std::string message, ChannelValue details) {
  MethodResult result;
  result.kind_ = Kind::Error;
  result.error_code_ = std::move(code);
  result.error_message_ = std::move(message);
  result.details_ = std::move(details);
  return result;
}

MethodResult MethodResult::notImplemented() { return MethodResult(); }

std::string describe(const MethodResult& result) {
  switch (result.kind()) {
    case MethodResult::Kind::Success:
      return "success(" + describe(result.value()) + ")";
    case MethodResult::Kind::Error:
      return "error(" + result.errorCode() + ", " + result.errorMessage() + ", " + describe(result.errorDetails()) +
             ")";
    case MethodResult::Kind::NotImplemented:
      break;
  }
  return "not implemented";
}

void PrintTo(const MethodResult& result, std::ostream* out) { *out << describe(result); }

}  // namespace uiruntime
