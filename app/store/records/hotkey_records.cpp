#include "app/store/records/hotkey_records.h"

#include "app/store/records/record_impl.h"

namespace app {

APP_RECORD_INSTANCE(HIDButtonEvent);
APP_RECORD_INSTANCE(HotkeyBinding);
APP_RECORD_INSTANCE(HotkeySettingsError);
APP_RECORD_INSTANCE(HotkeySettingsState);

}  // namespace app
