#include "app/store/records/learning_records.h"

#include "app/store/records/record_impl.h"

namespace app {

APP_RECORD_INSTANCE(EditCorrectionChain);
APP_RECORD_INSTANCE(LearnedEditCandidate);
APP_RECORD_INSTANCE(ClassifyEditVerdict);
APP_RECORD_INSTANCE(ClassifyEditResult);
APP_RECORD_INSTANCE(LearnedEntryRecord);
APP_RECORD_INSTANCE(ExtractedEditRegion);
APP_RECORD_INSTANCE(HeuristicVerdictReject);
APP_RECORD_INSTANCE(HeuristicVerdictAccept);

}  // namespace app
