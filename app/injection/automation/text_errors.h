#pragma once
// The errors a text operation's body may throw, and how a write's error
// becomes a failure. A platform error is the native side's own refusal
// (code, message, details); a channel call error means the call never got
// a usable answer (no handler, no answer, a value the channel cannot
// carry). Neither text carries field text: a platform error shows its code
// and message only.
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>

#include "app/core/failures/failures.h"
#include "uiruntime/channel/channel_value.h"

namespace app {

class ChannelPlatformError : public std::runtime_error {
 public:
  ChannelPlatformError(std::string code, std::string message, uiruntime::ChannelValue details = {});

  const std::string& code() const { return code_; }
  const std::string& message() const { return message_; }
  const uiruntime::ChannelValue& details() const { return details_; }

 private:
  std::string code_;
  std::string message_;
  uiruntime::ChannelValue details_;
};

class ChannelCallError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An operation turning a false reply into an error: its text is
// "Exception: " followed by the reason.
class TextOperationError : public std::runtime_error {
 public:
  explicit TextOperationError(std::string_view reason);
};

// The native side may have changed the field although the call did not
// succeed: a platform error with the code "TEXT_OPERATION_BUSY" or
// "TEXT_WRITE_UNVERIFIED", or whose details map holds "mayHaveChanged" true.
bool isUnconfirmedTextWrite(std::exception_ptr error);

// The one value of the unconfirmed write.
const FailurePtr& textWriteUnverifiedFailure();

// The unconfirmed-write failure for an unconfirmed write, else an unknown
// failure "<label>: <error's text>".
FailurePtr mapTextWriteFailure(std::exception_ptr error, std::string_view label);

}  // namespace app
