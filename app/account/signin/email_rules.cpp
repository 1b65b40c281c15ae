#include "app/account/signin/email_rules.h"

#include "base/regex.h"
#include "base/unicode.h"

namespace app {

Text trimmedText(TextView text) { return Text(base::unicode::strip(text)); }

bool isEmailAddress(TextView text) {
  static const base::Regex kAddress(U"^[a-zA-Z0-9._%+-]+@[a-zA-Z0-9.-]+\\.[a-zA-Z]{2,}$");
  return kAddress.full_match(trimmedText(text)).has_value();
}

bool isSignInEmail(TextView text) {
  static const base::Regex kAddress(U"^[A-Za-z0-9_.-]+@([A-Za-z0-9_-]+\\.)+[A-Za-z0-9_-]{2,4}$");
  return kAddress.full_match(trimmedText(text)).has_value();
}

std::optional<std::string> formEmailError(TextView text) {
  if (trimmedText(text).empty()) return std::string(kEmailRequired);
  if (!isEmailAddress(text)) return std::string(kEmailInvalidForm);
  return std::nullopt;
}

}  // namespace app
