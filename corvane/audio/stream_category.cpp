/*
 * Maps the operator's setting and an endpoint's facts to one stream category. One name table
 * serves both directions, so parsing and labelling cannot drift apart. The optional that parsing
 * yields fits the resolver's override argument, where a present value outranks the endpoint's
 * facts.
 */
#include "corvane/audio/stream_category.h"

#include <array>
#include <string>
#include <utility>

#include "base/log.h"
#include "base/text_forms.h"
#include "base/unicode.h"
#include "base/utf.h"

namespace corvane::audio {

namespace {

const base::log::Logger& logger() {
  static const base::log::Logger log("corvane.wasapi_stream_category");
  return log;
}

// Names must stay lower case, since the parser lowers its input before comparing.
constexpr std::array<std::pair<std::string_view, StreamCategory>, 4> kNames = {{
    {"other", StreamCategory::OTHER},
    {"communications", StreamCategory::COMMUNICATIONS},
    {"speech", StreamCategory::SPEECH},
    {"media", StreamCategory::MEDIA},
}};

}  // namespace

std::string_view label(StreamCategory category) {
  for (const auto& [name, value] : kNames) {
    if (value == category) return name;
  }
  return "other";
}

std::optional<StreamCategory> parse_override(const std::optional<std::string_view>& value) {
  const std::string_view raw = value.value_or("");
  const std::string key = base::u32_to_utf8(base::unicode::to_lower(base::unicode::strip(base::utf8_to_u32(raw))));
  // Blanks and case are gone by now, so " Auto " ends here without a warning, while " Media " goes
  // on to the table and gives MEDIA.
  if (key.empty() || key == STREAM_CATEGORY_AUTO) return std::nullopt;
  for (const auto& [name, category] : kNames) {
    if (key == name) return category;
  }
  logger().warning(
      "Unknown WASAPI stream category {} \u2014 falling back to auto (valid: auto, communications, media, other, "
      "speech)",
      base::repr_text(raw));
  return std::nullopt;
}

StreamCategory resolve_stream_category(const std::optional<EndpointCapabilities>& capabilities,
                                       std::optional<StreamCategory> override_category) {
  if (override_category) return *override_category;
  if (!capabilities) return StreamCategory::OTHER;
  // Communications also ducks other applications: not imposed on a cable.
  if (capabilities->is_software_device()) return StreamCategory::OTHER;
  // The software test runs first, so an endpoint that counts as both software and integrated gets
  // OTHER.
  if (capabilities->is_integrated()) return StreamCategory::COMMUNICATIONS;
  return StreamCategory::OTHER;
}

}  // namespace corvane::audio
