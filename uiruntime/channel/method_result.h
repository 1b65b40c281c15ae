#pragma once
// A method call and its answer. A call is a method name and one argument
// value (null for a call without arguments). An answer is exactly one of:
// success with a value (null when the method returns nothing), an error with
// a code, a message and details, or "not implemented" for a method the
// handler does not know.
#include <iosfwd>
#include <string>

#include "uiruntime/channel/channel_value.h"

namespace uiruntime {

struct MethodCall {
  // Compared whole and case-sensitively.
  std::string method;
  ChannelValue arguments;
  bool operator==(const MethodCall&) const = default;
};

class MethodResult {
 public:
  enum class Kind { Success, Error, NotImplemented };

  static MethodResult success(ChannelValue value = {});
  static MethodResult error(std::string code, std::string message, ChannelValue details = {});
  static MethodResult notImplemented();

  Kind kind() const { return kind_; }
  bool isSuccess() const { return kind_ == Kind::Success; }
  bool isError() const { return kind_ == Kind::Error; }
  bool isNotImplemented() const { return kind_ == Kind::NotImplemented; }

  // The success value; null for the other kinds.
  const ChannelValue& value() const { return value_; }
  // The error's parts; empty (details null) for the other kinds.
  const std::string& errorCode() const { return error_code_; }
  const std::string& errorMessage() const { return error_message_; }
  const ChannelValue& errorDetails() const { return details_; }

  bool operator==(const MethodResult&) const = default;

 private:
  MethodResult() = default;

  Kind kind_ = Kind::NotImplemented;
  std::string error_code_;
  std::string error_message_;
  ChannelValue value_;
  ChannelValue details_;
};

// For logs and test failures: success(value), error(code, message, details)
// or not implemented.
std::string describe(const MethodResult& result);
void PrintTo(const MethodResult& result, std::ostream* out);

}  // namespace uiruntime
