#include "app/store/records/edit_observation_records.h"

#include "app/store/records/record_impl.h"

namespace app {

APP_RECORD_INSTANCE(DetectedProviderEdit);
APP_RECORD_INSTANCE(SpanCorrection);
APP_RECORD_INSTANCE(DictatedSpan);
APP_RECORD_INSTANCE(DictatedRanges);
APP_RECORD_INSTANCE(PendingDictatedWrite);
APP_RECORD_INSTANCE(UploadBackoff);
APP_RECORD_INSTANCE(PendingScratchpadTransfer);
APP_RECORD_INSTANCE(EditObservationCounters);
APP_RECORD_INSTANCE(ObservedTextSnapshot);
APP_RECORD_INSTANCE(ProviderEditEvent);
APP_RECORD_INSTANCE(EditObservation);
APP_RECORD_INSTANCE(EditObservationBatch);
APP_RECORD_INSTANCE(EditObservationState);

}  // namespace app
