#pragma once
// The six rules a sign-up password must satisfy, in their fixed order.
#include "app/store/records/account_records.h"

namespace app {

// Each rule's verdict in rule order; valid when all six pass. Lengths
// count UTF-16 code units, as the rules are written for them.
PasswordValidation validatePassword(TextView password);

}  // namespace app
