#include "corvane/format/phonetic.h"

#include <utility>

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

}  // namespace corvane
