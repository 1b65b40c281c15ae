/*
 * Invokes the record instance macro once for each record type the header declares.
 */
#include "app/injection/reconcile/turn_reconcile_records.h"

#include "app/store/records/record_impl.h"

namespace app {

APP_RECORD_INSTANCE(TurnRangeAnchor);
APP_RECORD_INSTANCE(TurnReplacement);
APP_RECORD_INSTANCE(TurnReconcileReport);
APP_RECORD_INSTANCE(TurnCommand);

}  // namespace app
