/*
 * Holds the record instances for the three outcomes of a staging request.
 */
#include "app/updates/updater_client.h"

#include "app/store/records/record_impl.h"

namespace app {

APP_RECORD_INSTANCE(StageOutcomeAccepted);
APP_RECORD_INSTANCE(StageOutcomeDeclined);
APP_RECORD_INSTANCE(StageOutcomeUnavailable);

}  // namespace app
