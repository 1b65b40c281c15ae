/*
 * Turns an error thrown by a text write into a failure value. The error is sorted by its type,
 * code and details, and becomes either the shared unconfirmed-write failure or a new unknown
 * failure with the label in front.
 */
#include "app/injection/automation/text_errors.h"

#include <utility>

#include "base/failure.h"

namespace app {

namespace {

std::string platformErrorText(const std::string& code, const std::string& message) {
  return "PlatformError(" + code + ", " + message + ")";
}

}  // namespace

// The base is built first, so the text is composed while code and message still hold their values;
// the members take them over afterwards.
ChannelPlatformError::ChannelPlatformError(std::string code, std::string message, uiruntime::ChannelValue details)
    : std::runtime_error(platformErrorText(code, message)),
      code_(std::move(code)),
      message_(std::move(message)),
      details_(std::move(details)) {}

TextOperationError::TextOperationError(std::string_view reason)
    : std::runtime_error("Exception: " + std::string(reason)) {}

bool isUnconfirmedTextWrite(std::exception_ptr error) {
  // Rethrowing a null exception_ptr is undefined, so a missing error is answered before the try.
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const ChannelPlatformError& platform) {
    if (platform.code() == "TEXT_OPERATION_BUSY" || platform.code() == "TEXT_WRITE_UNVERIFIED") return true;
    const uiruntime::ChannelMap* details = platform.details().map();
    if (details == nullptr) return false;
    const uiruntime::ChannelValue* changed = details->find("mayHaveChanged");
    // A missing key or a value that gives no bool ends as false; only a stored true counts.
    const bool* flag = changed != nullptr ? changed->get<bool>() : nullptr;
    return flag != nullptr && *flag;
  } catch (...) {
    return false;
  }
}

const FailurePtr& textWriteUnverifiedFailure() {
  static const FailurePtr failure = makeFailure<TextWriteUnverifiedFailure>(
      "The editor did not confirm the insertion. Check the document before retrying.");
  return failure;
}

FailurePtr mapTextWriteFailure(std::exception_ptr error, std::string_view label) {
  if (isUnconfirmedTextWrite(error)) return textWriteUnverifiedFailure();
  return makeFailure<UnknownFailure>(std::string(label) + ": " + base::failure_message(error));
}

}  // namespace app
