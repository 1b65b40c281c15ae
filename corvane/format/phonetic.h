#pragma once
// Building the personal dictionary's sound-alike index and the encoder that
// files terms in it. Filling and pruning it belongs to the phonetic
// corrector.
#include <cstddef>
#include <string>

#include "corvane/format/phonetic_corrector.h"
#include "corvane/records/models.h"

namespace corvane {

// Code length the engine's index uses: short codes let slightly different
// spellings meet, the edit-distance gate then decides.
inline constexpr std::size_t PHONETIC_CODE_LENGTH = 4;

// A new, empty index for `session_id`; logs its creation at info level.
PhoneticIndex build_phonetic_index(std::string session_id);

// Double Metaphone with codes of at most `max_length` characters.
PhoneticCorrector::MetaphoneEncoder double_metaphone_encoder(std::size_t max_length = PHONETIC_CODE_LENGTH);

}  // namespace corvane
