#pragma once
// The e-mail checks of the sign-in, sign-up and forgot-password screens:
// the form validator's rule ("^[a-zA-Z0-9._%+-]+@[a-zA-Z0-9.-]+\.[a-zA-Z]{2,}$"
// on the trimmed text), shown when the field loses focus, and the view
// models' own, narrower rule ("^[\w-\.]+@([\w-]+\.)+[\w-]{2,4}$": word
// characters, "-" and "." before the "@", a last part of two to four),
// checked at Continue, Sign In, Send me a code and the sign-up's submit.
#include <optional>
#include <string>

#include "app/store/records/text.h"

namespace app {

inline constexpr char kEmailRequired[] = "Email is required";
// The form validator's message, shown when the field loses focus.
inline constexpr char kEmailInvalidForm[] = "Please enter a valid email address";
// The view models' message, shown after Continue, Sign In or Send me a code.
inline constexpr char kEmailInvalid[] = "Please enter a valid email";

// The text without the white space around it.
Text trimmedText(TextView text);

// Whether the trimmed text is an address by the form validator's rule.
bool isEmailAddress(TextView text);

// Whether the trimmed text is an address by the view models' rule.
bool isSignInEmail(TextView text);

// The form validator: none when the field is fine, else its message.
std::optional<std::string> formEmailError(TextView text);

}  // namespace app
