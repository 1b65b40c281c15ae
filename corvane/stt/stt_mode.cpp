#include "corvane/stt/stt_mode.h"

#include "base/log.h"
#include "base/text_forms.h"
#include "base/unicode.h"
#include "base/utf.h"

namespace corvane {
namespace {
const base::log::Logger& logger() {
  static const base::log::Logger log("corvane.stt_mode");
  return log;
}
}  // namespace

std::string_view wire_value(SttMode mode) {
  switch (mode) {
    case SttMode::MISTRAL: return "MISTRAL";
    case SttMode::ASSEMBLY: return "ASSEMBLY";
    case SttMode::ASSEMBLY_SYNC: return "ASSEMBLY_SYNC";
  }
  return "ASSEMBLY";
}

std::optional<SttMode> parse_stt_mode(std::string_view wire) {
  for (SttMode mode : {SttMode::MISTRAL, SttMode::ASSEMBLY, SttMode::ASSEMBLY_SYNC}) {
    if (wire == wire_value(mode)) return mode;
  }
  return std::nullopt;
}

SttMode stt_mode_parse(const std::optional<std::string>& raw) {
  const std::u32string text = base::utf8_to_u32(raw.value_or(""));
  const std::string name = base::u32_to_utf8(base::unicode::to_upper(base::unicode::strip(text)));
  if (name.empty()) return SttMode::ASSEMBLY;
  if (auto mode = parse_stt_mode(name)) return *mode;
  logger().error("Unknown STT_MODE={}, falling back to ASSEMBLY", base::repr_text(*raw));
  return SttMode::ASSEMBLY;
}

}  // namespace corvane
