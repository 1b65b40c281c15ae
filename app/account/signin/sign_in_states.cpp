/*
 * Expands APP_RECORD_INSTANCE for the two state records, with record_impl.h included here rather
 * than in their header.
 */
#include "app/account/signin/sign_in_states.h"

#include "app/store/records/record_impl.h"

namespace app {

APP_RECORD_INSTANCE(OtpVerificationState);
APP_RECORD_INSTANCE(ForgotPasswordState);

}  // namespace app
