#include "app/store/records/overlay_records.h"

#include "app/store/records/record_impl.h"

namespace app {

APP_RECORD_INSTANCE(OverlayOutageNotice);
APP_RECORD_INSTANCE(OverlayContentInsets);
APP_RECORD_INSTANCE(OverlayPlacement);
APP_RECORD_INSTANCE(RecordingBarTourCard);

}  // namespace app
