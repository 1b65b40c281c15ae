#pragma once
// One voice command as the engine knows it, and its two enumerations.
//
// A command is either replaced in the text by the engine (punctuation,
// symbols, list commands) or passed through as words for the app to act on
// (editing and navigation). Records are immutable values: the built-in table
// and every registry share them freely.
#include <cstddef>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace corvane::commands {

enum class CommandCategory {
  PUNCTUATION,
  QUOTES,
  BRACKETS,
  SLASHES_DASHES,
  MATH_LOGIC,
  CURRENCY,
  SPECIAL_SYMBOLS,
  EMOTICONS,
  WHITESPACE,
  EDITING,
  NAVIGATION,
  PARAMETERIZED,
  FORMATTING,
  ASSISTANT,
  CLIENT_ACTION,
};

// What the engine does with a command when it dispatches: replace the spoken
// trigger with the command's text, or leave the words for the app.
enum class CommandBehavior { REPLACE_TEXT, PASS_THROUGH };

// Lower-case wire values ("slashes_dashes", "pass_through").
std::string_view wire_value(CommandCategory category);
std::string_view wire_value(CommandBehavior behavior);
// Exact match of a wire value; anything else (other case included) is absent.
std::optional<CommandCategory> parse_command_category(std::string_view wire);
std::optional<CommandBehavior> parse_command_behavior(std::string_view wire);

// Construction failed: the message names the offending field.
class CommandValidationError : public std::invalid_argument {
 public:
  CommandValidationError(std::string field, const std::string& reason);
  const std::string& field() const { return field_; }

 private:
  std::string field_;
};

// The fields of a command, to be written with designated initialisers:
// only what differs from the defaults. `trigger_phrase` and `category` are
// required.
struct VoiceCommandFields {
  // The spoken phrase, matched without regard to case. With a trigger
  // pattern it is the label that logging and prefix holds use.
  std::optional<std::u32string> trigger_phrase = std::nullopt;
  std::optional<CommandCategory> category = std::nullopt;
  CommandBehavior behavior = CommandBehavior::REPLACE_TEXT;
  // Plain text for a literal trigger; a substitution template ("\1",
  // "\g<name>") for a command with a trigger pattern.
  std::optional<std::u32string> replacement_text = std::nullopt;
  // Pattern source compiled instead of the literal trigger.
  std::optional<std::u32string> trigger_pattern = std::nullopt;
  // Fires only right after a number ("50 percent" -> "50%").
  bool requires_preceding_number = false;
  // With requires_preceding_number, the symbol moves in front ("$50").
  bool is_prefix_symbol = false;
  // Fires only between two numbers ("100 over 50" -> "100/50").
  bool requires_surrounding_numbers = false;
  // Operand shape of the surrounding-numbers rule.
  std::u32string surrounding_number_pattern = U"\\d+(?:\\.\\d+)?";
  // Also fires between digits written without spaces ("4colon30").
  bool matches_between_numbers = false;
  bool enabled = true;

  bool operator==(const VoiceCommandFields&) const = default;
};

class VoiceCommandDef {
 public:
  // Throws CommandValidationError, naming the field, when a required field
  // is missing, an enumeration holds no declared member, or a text holds a
  // value that is not a Unicode scalar value. No checks across fields.
  explicit VoiceCommandDef(VoiceCommandFields fields);

  const std::u32string& trigger_phrase() const { return *fields_.trigger_phrase; }
  CommandCategory category() const { return *fields_.category; }
  CommandBehavior behavior() const { return fields_.behavior; }
  const std::optional<std::u32string>& replacement_text() const { return fields_.replacement_text; }
  const std::optional<std::u32string>& trigger_pattern() const { return fields_.trigger_pattern; }
  bool requires_preceding_number() const { return fields_.requires_preceding_number; }
  bool is_prefix_symbol() const { return fields_.is_prefix_symbol; }
  bool requires_surrounding_numbers() const { return fields_.requires_surrounding_numbers; }
  const std::u32string& surrounding_number_pattern() const { return fields_.surrounding_number_pattern; }
  bool matches_between_numbers() const { return fields_.matches_between_numbers; }
  bool enabled() const { return fields_.enabled; }

  // Every field, for building a changed copy.
  const VoiceCommandFields& fields() const { return fields_; }
  // A copy with only the behaviour changed.
  VoiceCommandDef with_behavior(CommandBehavior behavior) const;

  bool operator==(const VoiceCommandDef& other) const { return fields_ == other.fields_; }

 private:
  // Both required fields are present once construction succeeded.
  VoiceCommandFields fields_;
};

}  // namespace corvane::commands

template <>
struct std::hash<corvane::commands::VoiceCommandDef> {
  std::size_t operator()(const corvane::commands::VoiceCommandDef& command) const noexcept;
};
