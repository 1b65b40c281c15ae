#pragma once
// A cached preference row as the module's record, its value decoded from
// the stored JSON text.
#include "app/store/db/app_logger.h"
#include "app/store/db/entities.h"
#include "app/store/records/preference_records.h"

namespace app {

// A value that does not parse (or nests deeper than 64) reads as absent
// (JSON null), with a warning.
Preference preferenceFromEntity(const UserPreferenceEntity& entity, const TaggedLogger& logger);

}  // namespace app
