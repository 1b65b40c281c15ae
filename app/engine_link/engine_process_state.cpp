/*
 * Pairs the header's APP_RECORD declaration of EngineProcessState with its APP_RECORD_INSTANCE.
 */
#include "app/engine_link/engine_process_state.h"

#include "app/store/records/record_impl.h"

namespace app {

APP_RECORD_INSTANCE(EngineProcessState);

}  // namespace app
