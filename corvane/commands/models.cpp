/*
 * Builds validated voice command records and translates their enumerations to and from wire names.
 * The two tables serve both directions and also decide which enumeration values the constructor
 * accepts, since a value without a row has no name and is refused. Validation happens at
 * construction, and the header's accessors rely on it when they dereference the required fields.
 * The hash at the end covers the fields that equality compares, so equal records hash alike.
 */
#include "corvane/commands/models.h"

#include <array>
#include <utility>

namespace corvane::commands {
namespace {

// The array size must match the number of rows. Too small does not compile; too large leaves
// value-initialised rows with an empty name, and parsing "" would then return PUNCTUATION.
constexpr std::array<std::pair<CommandCategory, std::string_view>, 15> kCategoryWire{{
    {CommandCategory::PUNCTUATION, "punctuation"},
    {CommandCategory::QUOTES, "quotes"},
    {CommandCategory::BRACKETS, "brackets"},
    {CommandCategory::SLASHES_DASHES, "slashes_dashes"},
    {CommandCategory::MATH_LOGIC, "math_logic"},
    {CommandCategory::CURRENCY, "currency"},
    {CommandCategory::SPECIAL_SYMBOLS, "special_symbols"},
    {CommandCategory::EMOTICONS, "emoticons"},
    {CommandCategory::WHITESPACE, "whitespace"},
    {CommandCategory::EDITING, "editing"},
    {CommandCategory::NAVIGATION, "navigation"},
    {CommandCategory::PARAMETERIZED, "parameterized"},
    {CommandCategory::FORMATTING, "formatting"},
    {CommandCategory::ASSISTANT, "assistant"},
    {CommandCategory::CLIENT_ACTION, "client_action"},
}};

constexpr std::array<std::pair<CommandBehavior, std::string_view>, 2> kBehaviorWire{{
    {CommandBehavior::REPLACE_TEXT, "replace_text"},
    {CommandBehavior::PASS_THROUGH, "pass_through"},
}};

template <class E, std::size_t N>
std::string_view wire_of(const std::array<std::pair<E, std::string_view>, N>& table, E member) {
  for (const auto& [m, wire] : table) {
    if (m == member) return wire;
  }
  return {};
}

template <class E, std::size_t N>
std::optional<E> parse_of(const std::array<std::pair<E, std::string_view>, N>& table, std::string_view wire) {
  for (const auto& [m, value] : table) {
    if (value == wire) return m;
  }
  return std::nullopt;
}

// Stops at the first bad value: a lone surrogate such as 0xD83D throws, while 0x1F600 passes. An
// empty text has nothing to check and passes.
void check_text(const char* field, const std::u32string& text) {
  for (const char32_t c : text) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      throw CommandValidationError(field, "holds a value that is not a Unicode scalar value");
    }
  }
}

void check_text(const char* field, const std::optional<std::u32string>& text) {
  if (text) check_text(field, *text);
}

// Shifting the seed into the result makes the order of calls matter, so the same value in two
// different fields ordinarily gives different hashes. The arithmetic is unsigned and wraps.
std::size_t mix(std::size_t seed, std::size_t value) {
  return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

// Adding 1 to the hash of a present text ordinarily keeps an empty text apart from an absent one,
// which equality also tells apart.
std::size_t hash_text(const std::optional<std::u32string>& text) {
  return text ? std::hash<std::u32string>{}(*text) + 1 : 0;
}

}  // namespace

std::string_view wire_value(CommandCategory category) { return wire_of(kCategoryWire, category); }
std::string_view wire_value(CommandBehavior behavior) { return wire_of(kBehaviorWire, behavior); }

std::optional<CommandCategory> parse_command_category(std::string_view wire) {
  return parse_of(kCategoryWire, wire);
}
std::optional<CommandBehavior> parse_command_behavior(std::string_view wire) {
  return parse_of(kBehaviorWire, wire);
}

// The base class is initialised before field_, so the message is built while `field` still holds
// its text; the move comes after.
CommandValidationError::CommandValidationError(std::string field, const std::string& reason)
    : std::invalid_argument("VoiceCommandDef." + field + ": " + reason), field_(std::move(field)) {}

VoiceCommandDef::VoiceCommandDef(VoiceCommandFields fields) : fields_(std::move(fields)) {
  // Presence is checked first because the wire name test dereferences category. The first failure
  // throws, so the error names one field even when several are wrong.
  if (!fields_.trigger_phrase) throw CommandValidationError("trigger_phrase", "is required");
  if (!fields_.category) throw CommandValidationError("category", "is required");
  if (wire_value(*fields_.category).empty()) throw CommandValidationError("category", "is no CommandCategory");
  if (wire_value(fields_.behavior).empty()) throw CommandValidationError("behavior", "is no CommandBehavior");
  check_text("trigger_phrase", fields_.trigger_phrase);
  check_text("replacement_text", fields_.replacement_text);
  check_text("trigger_pattern", fields_.trigger_pattern);
  check_text("surrounding_number_pattern", fields_.surrounding_number_pattern);
}

// The changed copy goes through the constructor again, so a behavior that is no declared member
// throws here as well; this record stays as it was.
VoiceCommandDef VoiceCommandDef::with_behavior(CommandBehavior behavior) const {
  VoiceCommandFields changed = fields_;
  changed.behavior = behavior;
  return VoiceCommandDef(std::move(changed));
}

}  // namespace corvane::commands

std::size_t std::hash<corvane::commands::VoiceCommandDef>::operator()(
    const corvane::commands::VoiceCommandDef& command) const noexcept {
  using corvane::commands::mix;
  // A field added to VoiceCommandFields joins the defaulted equality by itself. Leaving it out
  // here only costs collisions, but hashing something equality ignores would break lookups.
  const auto& f = command.fields();
  std::size_t seed = std::hash<std::u32string>{}(command.trigger_phrase());
  seed = mix(seed, static_cast<std::size_t>(command.category()));
  seed = mix(seed, static_cast<std::size_t>(f.behavior));
  seed = mix(seed, corvane::commands::hash_text(f.replacement_text));
  seed = mix(seed, corvane::commands::hash_text(f.trigger_pattern));
  seed = mix(seed, std::hash<std::u32string>{}(f.surrounding_number_pattern));
  // Each flag has its own bit, so no two combinations share a value: an enabled command with the
  // first two flags set gives 1 + 2 + 16 = 19.
  const unsigned flags = (f.requires_preceding_number ? 1u : 0u) | (f.is_prefix_symbol ? 2u : 0u) |
                         (f.requires_surrounding_numbers ? 4u : 0u) | (f.matches_between_numbers ? 8u : 0u) |
                         (f.enabled ? 16u : 0u);
  return mix(seed, flags);
}
