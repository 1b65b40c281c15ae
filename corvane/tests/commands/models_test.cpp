/*
 * Checks that a command record validates its fields when it is constructed, compares and hashes by
 * value, and yields changed copies instead of changing itself, and that the command enums map to
 * fixed wire strings and back. Records are built from a plain fields struct with designated
 * initializers, so a test names the fields it cares about and the others keep their defaults. The
 * struct can be copied and edited before a record is made from it.
 */
#include "corvane/commands/models.h"

#include <string>
#include <unordered_set>

#include <gtest/gtest.h>

#include "corvane/records/colon_mode.h"

namespace corvane::commands {
namespace {

// Fields are read through accessors only: no field of a record can be assigned.
template <class T>
concept FieldAssignable = requires(T record) {
  record.trigger_phrase() = std::u32string();
  record.enabled() = false;
  record.fields().enabled = false;
};
static_assert(!FieldAssignable<VoiceCommandDef>);

// Gives just the two fields that have no usable default; the next test shows that leaving out
// either one is rejected.
TEST(VoiceCommandDef, DefaultsFromTriggerAndCategoryAlone) {
  const VoiceCommandDef command({.trigger_phrase = U"comma", .category = CommandCategory::PUNCTUATION});
  EXPECT_EQ(command.trigger_phrase(), U"comma");
  EXPECT_EQ(command.category(), CommandCategory::PUNCTUATION);
  EXPECT_EQ(command.behavior(), CommandBehavior::REPLACE_TEXT);
  EXPECT_FALSE(command.replacement_text());
  EXPECT_FALSE(command.trigger_pattern());
  EXPECT_FALSE(command.requires_preceding_number());
  EXPECT_FALSE(command.is_prefix_symbol());
  EXPECT_FALSE(command.requires_surrounding_numbers());
  EXPECT_FALSE(command.matches_between_numbers());
  // Without the C++ escaping this reads \d+(?:\.\d+)?, a whole number with an optional decimal
  // part: it covers all of "12" and "12.5", but in "12." just the "12", because a dot needs a
  // digit after it.
  EXPECT_EQ(command.surrounding_number_pattern(), U"\\d+(?:\\.\\d+)?");
  EXPECT_TRUE(command.enabled());
}

// A case spoils one field and keeps the others it sets valid, so the field named in the error can
// be just one.
TEST(VoiceCommandDef, ConstructionNamesTheFieldItRejects) {
  struct Case {
    const char* field;
    VoiceCommandFields fields;
  };
  // The enum values 99 and 7 are casts that match no enumerator. The bad texts hold code points
  // that are not valid characters: 0xD800 and 0xDFFF are the first and last surrogates, and
  // 0x110000 is one past the end of Unicode.
  const Case cases[] = {
      {"trigger_phrase", {.category = CommandCategory::QUOTES}},
      {"category", {.trigger_phrase = U"quote"}},
      {"category", {.trigger_phrase = U"quote", .category = static_cast<CommandCategory>(99)}},
      {"behavior",
       {.trigger_phrase = U"quote", .category = CommandCategory::QUOTES, .behavior = static_cast<CommandBehavior>(7)}},
      {"trigger_phrase", {.trigger_phrase = std::u32string(1, char32_t{0xD800}), .category = CommandCategory::QUOTES}},
      {"replacement_text",
       {.trigger_phrase = U"quote", .category = CommandCategory::QUOTES,
        .replacement_text = std::u32string(1, char32_t{0x110000})}},
      {"trigger_pattern",
       {.trigger_phrase = U"quote", .category = CommandCategory::QUOTES,
        .trigger_pattern = std::u32string(1, char32_t{0xDFFF})}},
  };
  for (const Case& c : cases) {
    try {
      VoiceCommandDef command(c.fields);
      // Reached when the constructor did not throw. The failure is non-fatal, so the remaining
      // cases still run; an exception of an unrelated type is not caught here and fails the test.
      ADD_FAILURE() << "accepted a bad " << c.field;
    } catch (const CommandValidationError& error) {
      EXPECT_EQ(error.field(), c.field);
      EXPECT_NE(std::string(error.what()).find(c.field), std::string::npos);
    }
  }
}

// Fields are judged one by one: a prefix symbol without replacement text is accepted. So is an
// empty trigger phrase, which differs from one left out, rejected above.
TEST(VoiceCommandDef, NoChecksAcrossFields) {
  EXPECT_NO_THROW(VoiceCommandDef({.trigger_phrase = U"x", .category = CommandCategory::CURRENCY, .is_prefix_symbol = true}));
  EXPECT_NO_THROW(VoiceCommandDef({.trigger_phrase = U"", .category = CommandCategory::EDITING}));
}

TEST(VoiceCommandDef, EqualValuesAreEqualAndHashAlike) {
  const VoiceCommandFields fields{.trigger_phrase = U"percent",
                                  .category = CommandCategory::MATH_LOGIC,
                                  .replacement_text = U"%",
                                  .requires_preceding_number = true};
  const VoiceCommandDef a(fields);
  const VoiceCommandDef b(fields);
  EXPECT_EQ(a, b);
  EXPECT_EQ(std::hash<VoiceCommandDef>{}(a), std::hash<VoiceCommandDef>{}(b));
  // Gives a changed copy: the replacement text is carried over, and a itself still has
  // REPLACE_TEXT.
  const VoiceCommandDef pass = a.with_behavior(CommandBehavior::PASS_THROUGH);
  EXPECT_NE(a, pass);
  EXPECT_EQ(pass.behavior(), CommandBehavior::PASS_THROUGH);
  EXPECT_EQ(pass.replacement_text(), a.replacement_text());
  EXPECT_EQ(a.behavior(), CommandBehavior::REPLACE_TEXT);
  VoiceCommandFields disabled = fields;
  disabled.enabled = false;
  const std::unordered_set<VoiceCommandDef> set{a, b, pass, VoiceCommandDef(disabled)};
  // Four records go in and three stay: a and b are equal and share an entry, while pass and the
  // disabled one each differ from them in a single field.
  EXPECT_EQ(set.size(), 3u);
}

TEST(CommandEnums, WireValuesRoundTrip) {
  const std::pair<CommandCategory, const char*> categories[] = {
      {CommandCategory::PUNCTUATION, "punctuation"},     {CommandCategory::QUOTES, "quotes"},
      {CommandCategory::BRACKETS, "brackets"},           {CommandCategory::SLASHES_DASHES, "slashes_dashes"},
      {CommandCategory::MATH_LOGIC, "math_logic"},       {CommandCategory::CURRENCY, "currency"},
      {CommandCategory::SPECIAL_SYMBOLS, "special_symbols"}, {CommandCategory::EMOTICONS, "emoticons"},
      {CommandCategory::WHITESPACE, "whitespace"},       {CommandCategory::EDITING, "editing"},
      {CommandCategory::NAVIGATION, "navigation"},       {CommandCategory::PARAMETERIZED, "parameterized"},
      {CommandCategory::FORMATTING, "formatting"},       {CommandCategory::ASSISTANT, "assistant"},
      {CommandCategory::CLIENT_ACTION, "client_action"},
  };
  for (const auto& [member, wire] : categories) {
    // Checking both directions against a literal catches two swapped names, which a plain round
    // trip would let through.
    EXPECT_EQ(wire_value(member), wire);
    EXPECT_EQ(parse_command_category(wire), member);
  }
  EXPECT_EQ(parse_command_behavior("pass_through"), CommandBehavior::PASS_THROUGH);
  EXPECT_EQ(parse_command_behavior("replace_text"), CommandBehavior::REPLACE_TEXT);
  EXPECT_EQ(wire_value(CommandBehavior::PASS_THROUGH), "pass_through");
  EXPECT_EQ(wire_value(CommandBehavior::REPLACE_TEXT), "replace_text");
  EXPECT_EQ(parse_colon_command_mode("explicit"), ColonCommandMode::EXPLICIT);
  // Parsing is exact: case is not folded and a trailing blank is not trimmed, so both give no
  // value.
  EXPECT_FALSE(parse_command_behavior("Pass_Through"));
  EXPECT_FALSE(parse_command_category("punctuation "));
}

}  // namespace
}  // namespace corvane::commands
