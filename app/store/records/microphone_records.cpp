#include "app/store/records/microphone_records.h"

#include "app/store/records/record_impl.h"

namespace app {

APP_RECORD_INSTANCE(LocalMicEndpointId);
APP_RECORD_INSTANCE(EngineMicRef);
APP_RECORD_INSTANCE(LocalInputDevice);
APP_RECORD_INSTANCE(SelectedMicrophonePreference);
APP_RECORD_INSTANCE(EngineDeviceResolution);

}  // namespace app
