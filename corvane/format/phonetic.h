#pragma once
// Building the personal dictionary's sound-alike index. Filling and pruning
// it belongs to the phonetic corrector.
#include <string>

#include "corvane/records/models.h"

namespace corvane {

// A new, empty index for `session_id`; logs its creation at info level.
PhoneticIndex build_phonetic_index(std::string session_id);

}  // namespace corvane
