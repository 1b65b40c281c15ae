#include "app/store/records/tray_records.h"

#include "app/store/records/record_impl.h"

namespace app {

APP_RECORD_INSTANCE(AppExitState);
APP_RECORD_INSTANCE(TrayEventIconActivated);
APP_RECORD_INSTANCE(TrayEventContextMenuRequested);
APP_RECORD_INSTANCE(TrayEventMenuCommandSelected);
APP_RECORD_INSTANCE(TrayMenuEntryCommand);
APP_RECORD_INSTANCE(TrayMenuEntrySeparator);

}  // namespace app
