#include "app/store/records/preference_records.h"

#include "app/store/records/record_impl.h"

namespace app {

APP_RECORD_INSTANCE(Preference);
APP_RECORD_INSTANCE(Preferences);
APP_RECORD_INSTANCE(ServiceOutage);

}  // namespace app
