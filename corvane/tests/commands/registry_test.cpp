#include "corvane/commands/registry.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/log.h"
#include "base/regex.h"
#include "base/unicode.h"
#include "base/utf.h"
#include "corvane/commands/definitions.h"
#include "corvane/commands/phrase_match.h"
#include "corvane/tests/support/dictated_corpus.h"
#include "corvane/text/text_folding.h"

namespace corvane::commands {
namespace {

using Phrases = std::vector<std::u32string>;
using Words = std::set<std::u32string>;

// The registry the engine builds for a session: the built-in table and the
// scratchpad phrases as client-owned triggers.
std::shared_ptr<const CommandRegistry> session_registry() {
  static const auto registry = std::make_shared<const CommandRegistry>(RegistryOptions{
      .client_owned_triggers = Phrases(SCRATCHPAD_CLIENT_TRIGGERS.begin(), SCRATCHPAD_CLIENT_TRIGGERS.end())});
  return registry;
}

VoiceCommandDef replace_row(std::u32string trigger, std::u32string text, CommandCategory category = CommandCategory::PUNCTUATION) {
  return VoiceCommandDef({.trigger_phrase = std::move(trigger), .category = category, .replacement_text = std::move(text)});
}

VoiceCommandDef pass_row(std::u32string trigger, CommandCategory category = CommandCategory::EDITING) {
  return VoiceCommandDef(
      {.trigger_phrase = std::move(trigger), .category = category, .behavior = CommandBehavior::PASS_THROUGH});
}

std::vector<std::u32string> triggers_of(const std::vector<VoiceCommandDef>& commands) {
  std::vector<std::u32string> out;
  for (const auto& c : commands) out.push_back(c.trigger_phrase());
  return out;
}

bool has(const std::vector<std::u32string>& list, std::u32string_view phrase) {
  return std::find(list.begin(), list.end(), phrase) != list.end();
}

TEST(RegistryHelpers, SpeakableCommandWordsAndSpellingKeys) {
  EXPECT_FALSE(is_speakable_command_trigger(U"number <N>"));
  EXPECT_FALSE(is_speakable_command_trigger(U""));
  EXPECT_FALSE(is_speakable_command_trigger(U"   "));
  EXPECT_TRUE(is_speakable_command_trigger(U"  go to  "));

  EXPECT_EQ(command_words(U"Select, THAT."), (Phrases{U"select", U"that"}));
  EXPECT_EQ(command_words(U"semi-colon"), command_words(U"semi colon"));
  EXPECT_EQ(command_words(U"snake_case 42"), (Phrases{U"snake_case", U"42"}));
  EXPECT_TRUE(command_words(U"  ...  ").empty());

  EXPECT_EQ(spelling_key(U"Close parentheses."), U"closeparentheses");
  EXPECT_EQ(spelling_key(U"semi colon"), spelling_key(U"semicolon"));
  EXPECT_EQ(spelling_key(U"c\u00F4lon"), U"colon");
  EXPECT_EQ(UNGATED_LIST_CONTINUATION_TRIGGERS[0], U"next number");
  EXPECT_EQ(std::size(UNGATED_LIST_CONTINUATION_TRIGGERS), 1u);
}

TEST(CommandRegistry, BuiltInTablePartitionsAndLogsItsSummary) {
  base::log::Capture capture;
  const CommandRegistry registry;
  EXPECT_EQ(registry.all_commands().size(), 179u);
  EXPECT_EQ(registry.replaceable_commands().size(), 135u);
  EXPECT_EQ(registry.pass_through_commands().size(), 44u);
  // Five custom patterns and eleven number-bound rows are not simple.
  EXPECT_EQ(registry.simple_commands().size(), 119u);
  EXPECT_EQ(registry.pattern_rules().size(), 5u);
  EXPECT_EQ(registry.number_context_rules().size(), 13u);
  const auto messages = capture.messages("corvane.commands.registry");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0],
            "CommandRegistry: 179 commands (135 replaceable, 44 pass-through, 119 simple patterns, 13 number-context "
            "rules, 5 pattern rules, 137 multi-word hold phrases)");
}

TEST(CommandRegistry, NumberContextRuleShapes) {
  const CommandRegistry registry(std::vector<VoiceCommandDef>{
      VoiceCommandDef({.trigger_phrase = U"over", .category = CommandCategory::MATH_LOGIC, .replacement_text = U"/",
                       .requires_surrounding_numbers = true, .surrounding_number_pattern = U"\\d{1,3}(?:\\.\\d+)?"}),
      VoiceCommandDef({.trigger_phrase = U"dollars", .category = CommandCategory::CURRENCY, .replacement_text = U"$",
                       .requires_preceding_number = true, .is_prefix_symbol = true}),
      VoiceCommandDef({.trigger_phrase = U"per cent", .category = CommandCategory::MATH_LOGIC, .replacement_text = U"%",
                       .requires_preceding_number = true}),
      VoiceCommandDef({.trigger_phrase = U"colon", .category = CommandCategory::PUNCTUATION, .replacement_text = U":",
                       .requires_surrounding_numbers = true, .matches_between_numbers = true}),
      VoiceCommandDef({.trigger_phrase = U"to", .category = CommandCategory::MATH_LOGIC, .replacement_text = U"-",
                       .matches_between_numbers = true}),
      VoiceCommandDef({.trigger_phrase = U"prefix only", .category = CommandCategory::CURRENCY,
                       .replacement_text = U"#", .is_prefix_symbol = true}),
  });
  const auto& rules = registry.number_context_rules();
  ASSERT_EQ(rules.size(), 6u);
  struct Shape {
    std::u32string pattern;
    std::u32string replacement;
    std::u32string trigger;
  };
  const std::vector<Shape> shapes{
      {U"(?<!\\d)(\\d{1,3}(?:\\.\\d+)?)\\s+over\\s+(\\d{1,3}(?:\\.\\d+)?)(?!\\d)", U"\\1/\\2", U"over"},
      {U"(\\d+(?:\\.\\d+)?)\\s+dollars\\b", U"$\\1", U"dollars"},
      {U"(\\d+(?:\\.\\d+)?)\\s+per\\ cent\\b", U"\\1%", U"per cent"},
      {U"(?<!\\d)(\\d+(?:\\.\\d+)?)\\s+colon\\s+(\\d+(?:\\.\\d+)?)(?!\\d)", U"\\1:\\2", U"colon"},
      {U"(\\d+)\\s*colon\\s*(\\d+)", U"\\1:\\2", U"colon"},
      {U"(\\d+)\\s*to\\s*(\\d+)", U"\\1-\\2", U"to"},
  };
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    const auto& [pattern, replacement, command] = rules[i];
    EXPECT_EQ(pattern->pattern(), shapes[i].pattern) << i;
    EXPECT_EQ(replacement, shapes[i].replacement) << i;
    EXPECT_EQ(command.trigger_phrase(), shapes[i].trigger) << i;
  }
  // "to" sets only the between-numbers flag, so it is simple as well; the
  // prefix flag alone makes nothing number-bound.
  EXPECT_EQ(triggers_of(registry.simple_commands()), (Phrases{U"to", U"prefix only"}));

  struct Use {
    std::size_t rule;
    std::u32string text;
    bool found;
  };
  const std::vector<Use> uses{
      {0, U"100 over 50", true},          {0, U"since 2019 over 30 patients", false}, {2, U"50 per cent", true},
      {2, U"2.5 per cent", true},        {2, U"50per cent", false},                  {4, U"4 colon 30", true},
      {4, U"4colon30", true},            {3, U"4colon30", false},                    {3, U"12.5 COLON 30", true},
  };
  for (const Use& use : uses) {
    EXPECT_EQ(rules[use.rule].pattern->search(use.text).has_value(), use.found) << use.rule;
  }
  EXPECT_EQ(rules[0], rules[0]);
  EXPECT_FALSE(rules[3] == rules[4]);
}

TEST(CommandRegistry, ClientOwnedTriggers) {
  const CommandRegistry registry(
      std::vector<VoiceCommandDef>{replace_row(U"comma", U","), replace_row(U"New Line", U"\n", CommandCategory::WHITESPACE),
                                   VoiceCommandDef({.trigger_phrase = U"gone", .category = CommandCategory::EDITING,
                                                    .behavior = CommandBehavior::PASS_THROUGH, .enabled = false})},
      RegistryOptions{.colon_mode = ColonCommandMode::EXPLICIT,
                      .client_owned_triggers = {U"new line", U"Open Chart", U"gone", U"OPEN chart", U"comma."}});
  // "New Line" became pass-through in place; "gone" matched only a disabled
  // command; the two "open chart" spellings made one command where the first
  // stood, spelled like the last; "comma." is not "comma".
  EXPECT_EQ(triggers_of(registry.all_commands()), (Phrases{U"comma", U"New Line", U"OPEN chart", U"gone", U"comma."}));
  EXPECT_EQ(registry.all_commands()[1].behavior(), CommandBehavior::PASS_THROUGH);
  EXPECT_EQ(registry.all_commands()[1].replacement_text(), U"\n");
  for (std::size_t i = 2; i < 5; ++i) {
    EXPECT_EQ(registry.all_commands()[i].category(), CommandCategory::CLIENT_ACTION);
    EXPECT_EQ(registry.all_commands()[i].behavior(), CommandBehavior::PASS_THROUGH);
    EXPECT_FALSE(registry.all_commands()[i].replacement_text());
  }
  EXPECT_EQ(triggers_of(registry.replaceable_commands()), (Phrases{U"comma"}));
  EXPECT_EQ(registry.replacement_map().count(U"new line"), 0u);
  EXPECT_FALSE(registry.canonical_command_key({U"new", U"line"}));
  EXPECT_TRUE(registry.trigger_phrase_pattern().search(U"a new line here"));
  EXPECT_FALSE(registry.simple_pattern().search(U"a new line here"));
  EXPECT_TRUE(registry.is_voice_command_only(U"New line."));
  EXPECT_EQ(registry.get_multi_word_phrases(), (Phrases{U"New Line", U"OPEN chart"}));
  EXPECT_EQ(registry.get_pass_through_structural_phrases(), (Phrases{U"New Line", U"OPEN chart"}));
  EXPECT_EQ(registry.get_action_command_first_words(), (Words{U"new", U"open", U"gone", U"comma."}));
}

TEST(CommandRegistry, GivenCommandsIgnoreTheColonMode) {
  const std::vector<VoiceCommandDef> commands{replace_row(U"comma", U",")};
  const CommandRegistry standard(commands, {.colon_mode = ColonCommandMode::STANDARD});
  const CommandRegistry explicit_mode(commands, {.colon_mode = ColonCommandMode::EXPLICIT});
  EXPECT_EQ(standard.all_commands(), explicit_mode.all_commands());
  EXPECT_EQ(standard.all_commands().size(), 1u);
}

TEST(CommandRegistry, EdgeRowsOfThePartition) {
  const CommandRegistry registry(std::vector<VoiceCommandDef>{
      VoiceCommandDef({.trigger_phrase = U"mark", .category = CommandCategory::PUNCTUATION}),
      VoiceCommandDef({.trigger_phrase = U"stamp", .category = CommandCategory::FORMATTING,
                       .trigger_pattern = U"\\bstamp\\s+(\\d+)\\b"}),
      VoiceCommandDef({.trigger_phrase = U"blank", .category = CommandCategory::FORMATTING,
                       .replacement_text = U"_", .trigger_pattern = U""}),
      VoiceCommandDef({.trigger_phrase = U"jump <N>", .category = CommandCategory::NAVIGATION,
                       .behavior = CommandBehavior::PASS_THROUGH, .trigger_pattern = U"jump\\s+\\d+"}),
  });
  // No replacement text: matched, not mapped.
  EXPECT_TRUE(registry.simple_pattern().search(U"a mark here"));
  EXPECT_EQ(registry.replacement_map().count(U"mark"), 0u);
  // A pattern command without replacement text has no rule but still makes
  // its text a command on its own; an empty pattern counts as present yet
  // leaves the command simple.
  EXPECT_EQ(triggers_of(registry.pattern_commands()), (Phrases{U"stamp", U"blank"}));
  EXPECT_TRUE(registry.pattern_rules().empty());
  EXPECT_EQ(triggers_of(registry.simple_commands()), (Phrases{U"mark", U"blank"}));
  EXPECT_TRUE(registry.is_voice_command_only(U"  Stamp 12 "));
  EXPECT_TRUE(registry.is_voice_command_only(U"jump 4"));
  EXPECT_FALSE(registry.is_voice_command_only(U"stamp it"));
  EXPECT_FALSE(registry.trigger_phrase_pattern().search(U"jump"));
  EXPECT_EQ(registry.get_all_command_first_words(), (Words{U"mark", U"stamp", U"blank", U"jump"}));
}

TEST(CommandRegistry, EmptyAndDisabledListsAreValid) {
  base::log::Capture capture;
  const CommandRegistry empty(std::vector<VoiceCommandDef>{}, {.client_owned_triggers = {U"open chart"}});
  const CommandRegistry disabled(std::vector<VoiceCommandDef>{VoiceCommandDef(
      {.trigger_phrase = U"comma", .category = CommandCategory::PUNCTUATION, .replacement_text = U",", .enabled = false})});
  for (const CommandRegistry* r : {&empty, &disabled}) {
    EXPECT_FALSE(r->simple_pattern().search(U""));
    EXPECT_FALSE(r->simple_pattern().search(U"comma"));
    EXPECT_TRUE(r->replacement_map().empty());
    EXPECT_TRUE(r->number_context_rules().empty());
  }
  EXPECT_FALSE(disabled.trigger_phrase_pattern().search(U"comma"));
  EXPECT_TRUE(disabled.all_commands().empty());
  EXPECT_EQ(capture.messages("corvane.commands.registry"),
            (std::vector<std::string>{
                "CommandRegistry: 1 commands (0 replaceable, 1 pass-through, 0 simple patterns, 0 number-context "
                "rules, 0 pattern rules, 1 multi-word hold phrases)",
                "CommandRegistry: 0 commands (0 replaceable, 0 pass-through, 0 simple patterns, 0 number-context "
                "rules, 0 pattern rules, 0 multi-word hold phrases)"}));
}

TEST(CommandRegistry, BadPatternsFailConstruction) {
  base::log::Capture capture;
  EXPECT_THROW(CommandRegistry(std::vector<VoiceCommandDef>{VoiceCommandDef(
                   {.trigger_phrase = U"x", .category = CommandCategory::FORMATTING, .trigger_pattern = U"(unclosed"})}),
               base::RegexError);
  EXPECT_THROW(CommandRegistry(std::vector<VoiceCommandDef>{VoiceCommandDef(
                   {.trigger_phrase = U"x", .category = CommandCategory::MATH_LOGIC, .replacement_text = U"/",
                    .requires_surrounding_numbers = true, .surrounding_number_pattern = U"[0-9"})}),
               base::RegexError);
  EXPECT_TRUE(capture.messages("corvane.commands.registry").empty());
  // Trigger phrases are escaped, so any text is a valid trigger.
  EXPECT_NO_THROW(CommandRegistry(std::vector<VoiceCommandDef>{replace_row(U"(a|b", U"x"),
                                                               VoiceCommandDef({.trigger_phrase = U"[1-2",
                                                                                .category = CommandCategory::MATH_LOGIC,
                                                                                .replacement_text = U"/",
                                                                                .requires_preceding_number = true})}));
}

TEST(CommandRegistry, CanonicalCommandKey) {
  const auto& registry = *session_registry();
  EXPECT_EQ(registry.canonical_command_key({U"Close", U"parentheses."}), U")");
  EXPECT_EQ(registry.canonical_command_key({U"close", U"parenthesis"}), U")");
  EXPECT_EQ(registry.canonical_command_key({U"Semi-colon"}), U";");
  EXPECT_EQ(registry.canonical_command_key({U"c\u00F4mma"}), U",");
  EXPECT_FALSE(registry.canonical_command_key({U"select", U"that"}));  // pass-through
  EXPECT_FALSE(registry.canonical_command_key({U"percent"}));          // needs a number
  EXPECT_FALSE(registry.canonical_command_key({U"hello"}));
  EXPECT_FALSE(registry.canonical_command_key({}));
}

TEST(CommandRegistry, TriggerPhrasePatternIsLongestFirstAndPunctuationTolerant) {
  const auto& re = session_registry()->trigger_phrase_pattern();
  const auto m = re.search(U"then go to end of line");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->str(1), U"go to end of line");
  for (const std::u32string_view text : {U"Next, number", U"Next. number", U"Next.   number"}) {
    const auto found = re.search(text);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->str(), text);
  }
  for (const std::u32string_view text : {U"next-number", U"next,, number", U"nextnumber"}) {
    const auto found = re.search(text);
    EXPECT_TRUE(!found || found->str().size() < text.size());
  }
  EXPECT_FALSE(re.search(U"number <N>"));
}

struct OnlyCase {
  const char* name;
  std::optional<std::u32string> text;
  bool command_only;
  std::optional<Phrases> starter;
};

void PrintTo(const OnlyCase& c, std::ostream* os) { *os << c.name; }

class VoiceCommandOnly : public testing::TestWithParam<OnlyCase> {};

TEST_P(VoiceCommandOnly, ClassifiesTheText) {
  const auto& registry = *session_registry();
  const std::u32string text = GetParam().text.value_or(U"");
  EXPECT_EQ(registry.is_voice_command_only(text), GetParam().command_only);
  EXPECT_EQ(registry.parameterized_starter(text), GetParam().starter);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VoiceCommandOnly,
    testing::Values(
        OnlyCase{"absent", std::nullopt, false, std::nullopt}, OnlyCase{"empty", U"", false, std::nullopt},
        OnlyCase{"blank", U" \t ", false, std::nullopt},
        OnlyCase{"select_that", U"select that", true, std::nullopt},
        OnlyCase{"select_that_capitals", U"Select That", true, std::nullopt},
        OnlyCase{"select_that_comma", U"select, that", true, std::nullopt},
        OnlyCase{"select_that_stop", U"Select that.", true, std::nullopt},
        OnlyCase{"lone_comma", U"comma", true, std::nullopt},
        OnlyCase{"select_tylenol", U"Select Tylenol", true, Phrases{U"select"}},
        OnlyCase{"go_to_the_plan", U"go to the plan", true, Phrases{U"go", U"to"}},
        OnlyCase{"select_alone", U"select", true, std::nullopt},
        OnlyCase{"go_to_alone", U"go to", true, std::nullopt},
        OnlyCase{"go_to_end", U"go to end", true, std::nullopt},
        OnlyCase{"advice_sentence", U"Go to the pharmacy on Main Street tomorrow.", true, Phrases{U"go", U"to"}},
        OnlyCase{"selected_words", U"selected patients improved", false, std::nullopt},
        OnlyCase{"accented_go", U"g\u00F4 to the plan", true, Phrases{U"go", U"to"}},
        OnlyCase{"hyphenated_go_to", U"go-to the plan", true, Phrases{U"go", U"to"}},
        OnlyCase{"trigger_inside_sentence", U"the patient said new line twice", false, std::nullopt},
        OnlyCase{"pattern_next_number", U"next number", true, std::nullopt},
        OnlyCase{"pattern_paragraph", U"Plan. paragraph.", true, std::nullopt},
        OnlyCase{"overlong_item_number", U"number 1234567890123456789012345", true, std::nullopt},
        OnlyCase{"scratchpad", U"Open the scratchpad.", true, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RegistryPhraseSets, SessionRegistryAnswers) {
  const auto& r = *session_registry();
  EXPECT_EQ(r.get_pass_through_structural_phrases(),
            (Phrases{U"open the scratchpad", U"next line", U"next section", U"open scratchpad"}));
  EXPECT_EQ(r.get_parameterized_starter_phrases(), (Phrases{U"select", U"delete", U"capitalize", U"copy", U"go to"}));
  EXPECT_EQ(r.get_holdback_starter_phrases(), (Phrases{U"select", U"delete", U"go to"}));
  EXPECT_EQ(r.get_newline_command_phrases(),
            (Phrases{U"new line", U"new lines", U"newline", U"next line", U"new paragraph", U"paragraph",
                     U"new paragraphs", U"next paragraph", U"new section"}));
  EXPECT_EQ(r.get_gated_list_continuation_phrases(), (Words{U"next item", U"next bullet", U"next dash"}));
  EXPECT_EQ(r.get_punctuation_command_first_words(),
            (Words{U"comma", U"dot", U"ellipsis", U"ellipses", U"semicolon"}));

  const Phrases model = r.get_model_formatted_trigger_phrases();
  for (const auto* phrase : {U"quote", U"colon", U"period", U"space bar"}) EXPECT_TRUE(has(model, phrase));
  EXPECT_FALSE(has(model, U"point"));
  EXPECT_EQ(std::count(model.begin(), model.end(), U"colon"), 1);

  const Words action = r.get_action_command_first_words();
  for (const auto* word : {U"select", U"go", U"next", U"open", U"scratch", U"undo"}) EXPECT_EQ(action.count(word), 1u);
  for (const auto* word : {U"colon", U"period", U"quote"}) EXPECT_EQ(action.count(word), 0u);
  const Words first = r.get_all_command_first_words();
  for (const auto* word : {U"number", U"over"}) EXPECT_EQ(first.count(word), 1u);
  for (const auto* word : {U"colon", U"period", U"quote"}) EXPECT_EQ(first.count(word), 0u);

  const Phrases multi = r.get_multi_word_phrases();
  EXPECT_EQ(multi.size(), 139u);  // 137 table phrases and the two scratchpad ones
  EXPECT_EQ(multi.back(), U"open scratchpad");
  EXPECT_FALSE(has(multi, U"number <N>"));
}

// What the app leaves typed for a commit it carries out: a line start for
// a line command, nothing for a client action; other texts are typed.
TEST(RegistryPhraseSets, CarriedOutCommandsAndWhatTheyLeaveTyped) {
  const auto& r = *session_registry();
  const std::pair<std::u32string, std::optional<std::u32string>> rows[] = {
      {U"Next line", U"\n"},          {U" next line. ", U"\n"},      {U"Next section", U""},
      {U"Open the scratchpad.", U""}, {U"new line", std::nullopt},  {U"next line please", std::nullopt},
      {U"Continue", std::nullopt},     {U"", std::nullopt},          {U"...", std::nullopt},
  };
  for (const auto& [text, typed] : rows) EXPECT_EQ(r.carried_out_typed_text(text), typed) << base::u32_to_utf8(text);
}

TEST(RegistryPhraseSets, KeytermsPutMultiWordPhrasesFirst) {
  const Phrases keyterms = session_registry()->get_keyterm_phrases();
  ASSERT_EQ(keyterms.size(), 83u);
  const auto multi_end = std::find_if(keyterms.begin(), keyterms.end(),
                                      [](const std::u32string& p) { return p.find(U' ') == std::u32string::npos; });
  EXPECT_EQ(multi_end - keyterms.begin(), 64);
  EXPECT_EQ(Phrases(keyterms.begin(), keyterms.begin() + 3), (Phrases{U"insert period", U"full stop", U"question mark"}));
  EXPECT_EQ(Phrases(multi_end, keyterms.end()),
            (Phrases{U"period", U"dot", U"point", U"comma", U"colon", U"semicolon", U"ellipsis", U"ellipses",
                     U"hyphen", U"dash", U"newline", U"paragraph", U"undo", U"paste", U"select", U"delete",
                     U"capitalize", U"copy", U"bullet"}));
  for (const auto* absent : {U"next dash", U"open bracket", U"quote", U"number <N>", U"start dash list"}) {
    EXPECT_FALSE(has(keyterms, absent));
  }
  for (const auto* present : {U"space bar", U"number 1", U"open parentheses", U"open scratchpad"}) {
    EXPECT_TRUE(has(keyterms, present));
  }
}

TEST(RegistryPhraseSets, CaseVariantsDeduplicateToTheFirstSpelling) {
  const CommandRegistry registry(std::vector<VoiceCommandDef>{
      pass_row(U"Go To", CommandCategory::PARAMETERIZED), pass_row(U"go to", CommandCategory::PARAMETERIZED),
      pass_row(U"Next Box", CommandCategory::CLIENT_ACTION), pass_row(U"next box", CommandCategory::CLIENT_ACTION),
      pass_row(U"number <N>", CommandCategory::PARAMETERIZED), pass_row(U"   ", CommandCategory::PARAMETERIZED)});
  EXPECT_EQ(registry.get_parameterized_starter_phrases(), (Phrases{U"Go To"}));
  EXPECT_EQ(registry.get_keyterm_phrases(), (Phrases{U"Go To", U"Next Box"}));
  EXPECT_EQ(registry.get_multi_word_phrases(), (Phrases{U"Go To", U"go to", U"Next Box", U"next box"}));
  EXPECT_EQ(registry.get_pass_through_structural_phrases(), (Phrases{U"Next Box", U"next box"}));
  // A blank trigger contributes no first word; the placeholder contributes "number".
  EXPECT_EQ(registry.get_action_command_first_words(), (Words{U"go", U"next", U"number"}));
  EXPECT_EQ(registry.parameterized_starter(U"go to the plan"), (Phrases{U"go", U"to"}));
}

TEST(CommandRegistry, SharedAcrossThreadsGivesTheSameAnswers) {
  const std::shared_ptr<const CommandRegistry> registry = session_registry();
  const std::vector<std::u32string> texts{
      U"hello comma world", U"select that", U"Select Tylenol", U"go to the plan", U"open quote yes close quote",
      U"next number three", U"c\u00F4lon and new line", U"Plan. paragraph.", U"the patient is stable period",
      U"go to end of line", U"selected patients improved", U"100 over 50"};
  struct Answer {
    std::vector<std::pair<std::size_t, std::size_t>> simple;
    std::vector<std::pair<std::size_t, std::size_t>> triggers;
    bool only = false;
    bool operator==(const Answer&) const = default;
  };
  const auto answer_all = [&registry, &texts] {
    std::vector<Answer> answers;
    for (int round = 0; round < 50; ++round) {
      answers.clear();
      for (const auto& text : texts) {
        Answer a;
        for (const auto& m : registry->simple_pattern().find_all(text)) a.simple.emplace_back(m.start(), m.end());
        for (const auto& m : registry->trigger_phrase_pattern().find_all(text)) a.triggers.emplace_back(m.start(), m.end());
        a.only = registry->is_voice_command_only(text);
        answers.push_back(std::move(a));
      }
    }
    return answers;
  };
  const std::vector<Answer> expected = answer_all();
  std::vector<std::vector<Answer>> results(8);
  std::vector<std::thread> threads;
  for (auto& result : results) threads.emplace_back([&result, &answer_all] { result = answer_all(); });
  for (auto& thread : threads) thread.join();
  for (const auto& result : results) EXPECT_EQ(result, expected);
  EXPECT_TRUE(expected[1].only);
  EXPECT_FALSE(expected[0].only);
}

// Texts whose command words are hard to cut: lower-casing reads context (a
// final sigma, a capital dotted I that lowers to two characters), marks and
// accents sit at word edges, and blanks of several kinds separate; then the
// seeded dictations and the registry's own triggers, alone and with a
// target after them.
std::vector<std::u32string> word_split_texts(const CommandRegistry& registry) {
  std::vector<std::u32string> texts = {
      U"", U"  ...  ", U"ΟΔΟΣ ΟΔΟΣ", U"ΟΔΟΣ, ΟΔΟΣ",
      U"ΑΣ́Β x", U"Σ.Σ Σ", U"İSTANBUL İzmir", U"go-to the plan",
      U"a b　c d", U"Gô TO the École", U"select that.", U"snake_case 42 x"};
  for (const test::SeededDictation& dictation : test::seeded_dictations(41, 300)) {
    texts.push_back(dictation.text);
    if (!dictation.preceding_text.empty()) texts.push_back(dictation.preceding_text);
  }
  for (const VoiceCommandDef& command : registry.all_commands()) {
    texts.push_back(command.trigger_phrase());
    texts.push_back(command.trigger_phrase() + U" the left arm");
  }
  return texts;
}

TEST(RegistryHelpers, LeadingCommandWordsAreTheFirstWordsOfTheWholeSplit) {
  for (const std::u32string& text : word_split_texts(*session_registry())) {
    const Phrases all = command_words(text);
    for (std::size_t limit = 0; limit <= all.size() + 1; limit = limit < 10 ? limit + 1 : limit + 7) {
      const Phrases first(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(std::min(limit, all.size())));
      ASSERT_EQ(leading_command_words(text, limit), first) << base::u32_to_utf8(text) << " limit " << limit;
    }
  }
}

// The starter read from a text's leading words is the one its whole split
// gives: no trigger's words, and the first starter its words begin with.
TEST(CommandRegistry, StarterFromLeadingWordsMatchesTheWholeSplit) {
  const CommandRegistry& registry = *session_registry();
  const auto joined = [](const Phrases& words) {
    std::u32string out;
    for (const std::u32string& word : words) out += (out.empty() ? U"" : U" ") + word;
    return out;
  };
  std::set<std::u32string> trigger_keys;
  for (const VoiceCommandDef& command : registry.all_commands()) {
    if (is_speakable_command_trigger(command.trigger_phrase())) {
      trigger_keys.insert(joined(command_words(command.trigger_phrase())));
    }
  }
  std::vector<Phrases> starters;
  for (const std::u32string& phrase : registry.get_parameterized_starter_phrases()) {
    const std::u32string lowered = base::unicode::to_lower(phrase);
    Phrases words;
    for (const std::u32string_view word : split_whitespace(lowered)) words.emplace_back(word);
    if (!words.empty()) starters.push_back(std::move(words));
  }
  const auto whole_split_starter = [&](std::u32string_view text) -> std::optional<Phrases> {
    const Phrases words = command_words(fold_diacritics(text));
    if (trigger_keys.count(joined(words)) != 0) return std::nullopt;
    for (const Phrases& starter : starters) {
      if (words.size() > starter.size() && std::equal(starter.begin(), starter.end(), words.begin())) return starter;
    }
    return std::nullopt;
  };
  int with_starter = 0;
  for (const std::u32string& text : word_split_texts(registry)) {
    const std::optional<Phrases> expected = whole_split_starter(text);
    with_starter += expected ? 1 : 0;
    ASSERT_EQ(registry.parameterized_starter(text), expected) << base::u32_to_utf8(text);
  }
  EXPECT_GT(with_starter, 0);
}

}  // namespace
}  // namespace corvane::commands
