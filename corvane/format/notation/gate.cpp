/*
 * Looks `kind` up in a fixed table and passes the candidate to that notation's own validator,
 * whose answer is returned unchanged.
 */
#include "corvane/format/notation/gate.h"

#include <array>

#include "corvane/format/notation/gleason.h"
#include "corvane/format/notation/rads.h"
#include "corvane/format/notation/tnm.h"

namespace corvane::notation {

namespace {

using Validator = std::optional<std::u32string> (*)(std::u32string_view candidate);

struct NotationValidator {
  std::string_view kind;
  Validator validator;
};

// A further kind needs a row here and a larger array size; its function must match the `Validator`
// signature.
constexpr std::array<NotationValidator, 3> kNotationValidators{{
    {"tnm", tnm::canonical_tnm},
    {"rads", rads::canonical_rads},
    {"gleason", gleason::canonical_gleason},
}};

}  // namespace

std::optional<std::u32string> validate_notation_candidate(std::string_view kind, std::u32string_view candidate) {
  for (const auto& entry : kNotationValidators) {
    if (entry.kind == kind) return entry.validator(candidate);
  }
  return std::nullopt;
}

}  // namespace corvane::notation
