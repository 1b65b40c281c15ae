#pragma once
// The chooser of a first microphone: of the listed devices, the one the
// desktop program names as its initial microphone. Any failure of that
// call, a desktop program that does not have it included, ends the choice
// at once with "Could not choose a microphone: " and the error.
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "app/core/failures/failures.h"
#include "app/store/records/microphone_records.h"

namespace app {

class LocalTextDatasource;

QCoro::Task<Outcome<std::optional<LocalInputDevice>>> chooseMicrophone(LocalTextDatasource& datasource,
                                                                       std::vector<LocalInputDevice> devices);

}  // namespace app
