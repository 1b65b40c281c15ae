#pragma once
// The e-mail checks of the sign-in, sign-up and forgot-password screens.
// One rule decides whether a text is an address: the form validator's
// ("^[a-zA-Z0-9._%+-]+@[a-zA-Z0-9.-]+\.[a-zA-Z]{2,}$" on the trimmed text).
// The view models' own checks use it too, with their own messages: the
// narrower rule with a top-level domain of two to four characters refused
// addresses such as "a@clinic.health".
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

// The form validator: none when the field is fine, else its message.
std::optional<std::string> formEmailError(TextView text);

}  // namespace app
