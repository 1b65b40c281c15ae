#pragma once
// The states of the code screen and the forgot-password screen (the
// sign-in and sign-up states are records of the store).
#include <optional>

#include "app/store/records/record.h"

namespace app {

struct OtpVerificationStateFields {
  bool isLoading = false;
  std::optional<Text> error{};
  bool isSuccess = false;
};
APP_RECORD(OtpVerificationState, isLoading, error, isSuccess);

struct ForgotPasswordStateFields {
  Text email{};
  // The empty text when there is no error.
  Text emailError{};
  std::optional<Text> error{};
  bool isLoading = false;
  bool isSuccess = false;
};
APP_RECORD(ForgotPasswordState, email, emailError, error, isLoading, isSuccess);

}  // namespace app
