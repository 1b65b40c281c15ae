/*
 * Makes an empty, session-tagged term index and wraps the Double Metaphone library call in the
 * encoder form the corrector takes.
 */
#include "corvane/format/phonetic.h"

#include <utility>

#include "base/double_metaphone.h"
#include "base/log.h"

namespace corvane {

namespace {
const base::log::Logger& logger() {
  static const base::log::Logger log("corvane.phonetic");
  return log;
}
}  // namespace

PhoneticIndex build_phonetic_index(std::string session_id) {
  PhoneticIndex index;
  index.session_id = std::move(session_id);
  logger().info("Empty phonetic index created for session {}", index.session_id);
  return index;
}

PhoneticCorrector::MetaphoneEncoder double_metaphone_encoder(std::size_t max_length) {
  // Holds its own copy of max_length, so the returned encoder stays usable after this call ends.
  return [max_length](std::string_view word) {
    base::MetaphoneCodes codes = base::double_metaphone(word, max_length);
    return std::pair{std::move(codes.primary), std::move(codes.alternate)};
  };
}

}  // namespace corvane
