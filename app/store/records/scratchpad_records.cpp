/*
 * Instantiates the generated record members for ScratchpadState in this translation unit.
 */
#include "app/store/records/scratchpad_records.h"

#include "app/store/records/record_impl.h"

namespace app {

APP_RECORD_INSTANCE(ScratchpadState);

}  // namespace app
