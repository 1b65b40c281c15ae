/*
 * Clears both trackers together so that they describe the same turn.
 */
#include "corvane/stt/assembly/turn_word_trackers.h"

namespace corvane::assembly {

void ReconcileWordTrackers::reset() {
  standings_.reset();
  superseded_.reset();
}

}  // namespace corvane::assembly
