#include "app/store/records/bridge_records.h"

#include "app/store/records/record_impl.h"

namespace app {

APP_RECORD_INSTANCE(CitrixConnectionInfo);
APP_RECORD_INSTANCE(DeletedSpan);
APP_RECORD_INSTANCE(FieldNavigationKey);
APP_RECORD_INSTANCE(FieldNavigationKeys);
APP_RECORD_INSTANCE(MeditechExtensionIdentity);
APP_RECORD_INSTANCE(MeditechFocusEvent);

}  // namespace app
