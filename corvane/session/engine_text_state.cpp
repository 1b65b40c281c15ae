#include "corvane/session/engine_text_state.h"

#include "base/json.h"

namespace corvane {

void DictionaryFormatter::update_personal_dictionary(const base::Json& entries) {
  entries_ = entries.is_array() ? entries : base::Json::array();
}

}  // namespace corvane
