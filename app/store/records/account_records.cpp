/*
 * Applies APP_RECORD_INSTANCE once to each record that the header declares with APP_RECORD; a
 * record added there needs its line here too.
 */
#include "app/store/records/account_records.h"

#include "app/store/records/record_impl.h"

namespace app {

APP_RECORD_INSTANCE(FeatureFlag);
APP_RECORD_INSTANCE(SSOCheckResult);
APP_RECORD_INSTANCE(UserProfile);
APP_RECORD_INSTANCE(LoginState);
APP_RECORD_INSTANCE(PasswordRuleCheck);
APP_RECORD_INSTANCE(PasswordValidation);
APP_RECORD_INSTANCE(SignupState);
APP_RECORD_INSTANCE(MedicalSpecialty);
APP_RECORD_INSTANCE(SpecialtySettings);

}  // namespace app
