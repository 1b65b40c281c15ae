/*
 * Pins the spoken command table and the text rewriting built from it. The table tests count rows
 * by list, category and behaviour, so adding or removing a command means changing the numbers
 * here. The rule tests send dictated text through apply_rules, which runs the registry's three
 * rule groups in order, and compare the result with plain text or list sentinels. The last tests
 * try trigger patterns on their own and carry item numbers on to detect_commands, which reads the
 * sentinels back.
 */
#include "corvane/commands/definitions.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "base/regex.h"
#include "base/unicode.h"
#include "corvane/commands/list_sentinels.h"
#include "corvane/commands/registry.h"

namespace corvane::commands {
namespace {

// The registry's rules applied the way the command processor orders them:
// number-context rules, then the simple triggers, then the pattern rules.
std::u32string apply_rules(const CommandRegistry& registry, std::u32string text) {
  // Each group works on the output of the one before, so a phrase rewritten here is gone when the
  // simple triggers and pattern rules run. Swapping the steps could change the results.
  for (const auto& rule : registry.number_context_rules()) text = rule.pattern->replace(text, rule.replacement);
  text = registry.simple_pattern().replace(text, [&registry](const base::Match& m) {
    // The lookup uses the lower-cased first group, so a capitalised trigger can find its entry. If
    // it misses, the whole match goes back unchanged.
    const auto it = registry.replacement_map().find(base::unicode::to_lower(m.str(1)));
    return it == registry.replacement_map().end() ? std::u32string(m.str()) : it->second;
  });
  for (const auto& rule : registry.pattern_rules()) text = rule.pattern->replace(text, rule.replacement);
  return text;
}

// Built on first use and then shared between tests, which works because it is handed out as const.
const CommandRegistry& builtin_registry() {
  static const CommandRegistry registry;
  return registry;
}

TEST(CommandTable, RowCountsByListCategoryAndBehavior) {
  const auto& table = all_commands();
  EXPECT_EQ(table.size(), 179u);

  // The sizes add up to the 179 rows checked above. Order counts too: the lists are compared by
  // position, and their concatenation must equal the table row for row.
  const std::vector<std::pair<std::string_view, std::size_t>> expected_lists{
      {"PUNCTUATION", 16}, {"QUOTES", 14},     {"BRACKETS", 39},  {"SLASHES_DASHES", 10},
      {"MATH_LOGIC", 10},  {"CURRENCY", 6},    {"SPECIAL_SYMBOLS", 13}, {"EMOTICONS", 3},
      {"WHITESPACE", 10},  {"EDITING", 28},    {"NAVIGATION", 4}, {"ASSISTANT", 3},
      {"PARAMETERIZED_STARTERS", 5}, {"FORMATTING", 18}};
  const auto& lists = detail::command_lists();
  ASSERT_EQ(lists.size(), expected_lists.size());
  std::vector<VoiceCommandDef> concatenated;
  for (std::size_t i = 0; i < lists.size(); ++i) {
    EXPECT_EQ(lists[i].first, expected_lists[i].first);
    EXPECT_EQ(lists[i].second.size(), expected_lists[i].second) << lists[i].first;
    concatenated.insert(concatenated.end(), lists[i].second.begin(), lists[i].second.end());
  }
  EXPECT_EQ(concatenated, table);

  std::map<CommandCategory, int> by_category;
  int replace = 0;
  int pass = 0;
  std::map<std::u32string, int> by_trigger;
  for (const VoiceCommandDef& row : table) {
    ++by_category[row.category()];
    (row.behavior() == CommandBehavior::REPLACE_TEXT ? replace : pass) += 1;
    ++by_trigger[row.trigger_phrase()];
    EXPECT_TRUE(row.enabled());
    // A row passes through exactly when it has no replacement text; the 135 replacing and 44
    // passing rows below make up the 179.
    EXPECT_EQ(row.behavior() == CommandBehavior::PASS_THROUGH, !row.replacement_text().has_value());
  }
  // These counts equal the list sizes except for navigation: its list has 4 rows, but 3 are
  // counted as NAVIGATION and one row is a CLIENT_ACTION.
  const std::map<CommandCategory, int> expected_categories{
      {CommandCategory::PUNCTUATION, 16}, {CommandCategory::QUOTES, 14},     {CommandCategory::BRACKETS, 39},
      {CommandCategory::SLASHES_DASHES, 10}, {CommandCategory::MATH_LOGIC, 10}, {CommandCategory::CURRENCY, 6},
      {CommandCategory::SPECIAL_SYMBOLS, 13}, {CommandCategory::EMOTICONS, 3}, {CommandCategory::WHITESPACE, 10},
      {CommandCategory::EDITING, 28},     {CommandCategory::NAVIGATION, 3}, {CommandCategory::CLIENT_ACTION, 1},
      {CommandCategory::ASSISTANT, 3},    {CommandCategory::PARAMETERIZED, 5}, {CommandCategory::FORMATTING, 18}};
  EXPECT_EQ(by_category, expected_categories);
  EXPECT_EQ(replace, 135);
  EXPECT_EQ(pass, 44);
  std::vector<std::u32string> repeated;
  for (const auto& [trigger, count] : by_trigger) {
    if (count > 1) repeated.push_back(trigger);
  }
  // colon is the one trigger allowed on two rows; another repeated phrase would show up in this
  // list.
  EXPECT_EQ(repeated, std::vector<std::u32string>{U"colon"});
  EXPECT_EQ(by_trigger[U"colon"], 2);
}

TEST(CommandTable, ColonModeGivesTheSameFreshList) {
  auto standard = commands_for_colon_mode(ColonCommandMode::STANDARD);
  const auto explicit_mode = commands_for_colon_mode(ColonCommandMode::EXPLICIT);
  EXPECT_EQ(standard.size(), 179u);
  EXPECT_EQ(standard, explicit_mode);
  standard.clear();
  EXPECT_EQ(all_commands().size(), 179u);
}

TEST(CommandTable, ClosingQuotesAndClientPhraseSets) {
  EXPECT_EQ(builtin_registry().closing_quote_spellings(),
            (std::set<std::u32string>{U"close quote", U"end quote", U"unquote"}));
  // Opening and closing spellings share one replacement, so the output cannot tell them apart; the
  // set checked above names the three that close.
  for (const std::u32string_view trigger : {U"open quote", U"begin quote", U"close quote", U"end quote", U"unquote"}) {
    EXPECT_EQ(builtin_registry().replacement_map().at(std::u32string(trigger)), U"\"");
  }
  EXPECT_EQ(SCRATCHPAD_CLIENT_TRIGGERS[0], U"open the scratchpad");
  EXPECT_EQ(CERNER_SECTION_DEMO_TRIGGERS.front(), U"open the h and p note");
  EXPECT_EQ(CERNER_SECTION_DEMO_TRIGGERS.back(), U"go to review of system");
}

TEST(CommandTable, ListReplacementsAreALineFeedAndASentinel) {
  const ListReplacements& list = list_replacements();
  EXPECT_EQ(list.start_numbered, U"\n" + std::u32string(SENTINEL_START));
  EXPECT_EQ(list.start_bullet_dot, U"\n" + std::u32string(SENTINEL_START_BULLET_DOT));
  EXPECT_EQ(list.start_bullet_dash, U"\n" + std::u32string(SENTINEL_START_BULLET_DASH));
  EXPECT_EQ(list.bullet_smart, U"\n" + std::u32string(SENTINEL_BULLET_SMART));
  EXPECT_EQ(list.next, U"\n" + std::u32string(SENTINEL_NEXT));
  EXPECT_EQ(list.end, U"\n" + std::u32string(SENTINEL_END));
  // The ordinal reference is not literal output: replacing fills it with the number as spoken, so
  // number five ends in the sentinel for five, not for 5.
  EXPECT_EQ(list.spoken_item, U"\n" + item_sentinel(U"\\g<ordinal>"));
}

struct RuleCase {
  const char* name;
  std::u32string text;
  std::u32string expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RuleCase. A failure then shows the case name instead of a dump of the object.
void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

class TableRules : public testing::TestWithParam<RuleCase> {};

TEST_P(TableRules, RewriteAsTheTableSays) { EXPECT_EQ(apply_rules(builtin_registry(), GetParam().text), GetParam().expected); }

const std::u32string kLS = U"\n" + std::u32string(SENTINEL_START);
const std::u32string kLN = U"\n" + std::u32string(SENTINEL_NEXT);
const std::u32string kLB = U"\n" + std::u32string(SENTINEL_BULLET_SMART);

// Many cases sit on either side of a boundary. 100 over 50 becomes a ratio, while 2019 over 30
// stays because 2019 reads as a year. A lone paragraph at the end of the text takes the full stops
// around it along: "Plan. paragraph." gives Plan and two line feeds. Number one starts a list,
// number five makes an item. The names become test names, so they must be unique and keep to
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, TableRules,
    testing::Values(
        RuleCase{"bare_colon_stays", U"the colon was clear", U"the colon was clear"},
        RuleCase{"bare_period_stays", U"a period of time", U"a period of time"},
        RuleCase{"colon_between_numbers", U"4 colon 30", U"4:30"},
        RuleCase{"colon_between_digits", U"4colon30", U"4:30"},
        RuleCase{"insert_colon", U"plan insert colon", U"plan :"},
        RuleCase{"insert_period", U"done insert period", U"done ."},
        RuleCase{"full_stop", U"done full stop", U"done ."},
        RuleCase{"dot", U"done dot", U"done ."},
        RuleCase{"point_between_numbers", U"3 point 5", U"3.5"},
        RuleCase{"point_between_words", U"the point is", U"the point is"},
        RuleCase{"over_ratio", U"100 over 50", U"100/50"},
        RuleCase{"over_year_left_alone", U"since 2019 over 30 patients", U"since 2019 over 30 patients"},
        RuleCase{"percent", U"50 percent", U"50%"},
        RuleCase{"percent_decimal", U"2.5 percent", U"2.5%"},
        RuleCase{"percent_word", U"what percent", U"what percent"},
        RuleCase{"percent_touching_number", U"50percent", U"50percent"},
        RuleCase{"dollars_prefix", U"50 dollars", U"$50"},
        RuleCase{"euros_prefix", U"20 euros", U"\u20AC" U"20"},
        RuleCase{"dollar_word", U"the dollar fell", U"the dollar fell"},
        RuleCase{"euros_word", U"in euros", U"in euros"},
        RuleCase{"paragraph_at_end", U"Plan. paragraph.", U"Plan\n\n"},
        RuleCase{"the_paragraph", U"read the paragraph", U"read the paragraph"},
        RuleCase{"The_paragraph", U"The paragraph", U"The paragraph"},
        RuleCase{"go_paragraph", U"go paragraph", U"go paragraph"},
        RuleCase{"paragraph_mid_text", U"history paragraph and more", U"history paragraph and more"},
        RuleCase{"number_one", U"number one", kLS},
        RuleCase{"next_number_1", U"next number 1", kLS},
        RuleCase{"number_five", U"number five", U"\n" + item_sentinel(U"five")},
        RuleCase{"next_number_12", U"next number 12", U"\n" + item_sentinel(U"12")},
        RuleCase{"next_number_alone", U"next number", kLN},
        RuleCase{"next_number_before_word", U"next number aspirin", kLN + U" aspirin"},
        RuleCase{"bullet_alone", U"bullet", kLB},
        RuleCase{"bullets", U"bullets", U"bullets"},
        RuleCase{"open_close_quote", U"open quote yes close quote", U"\" yes \""},
        RuleCase{"unquote", U"unquote", U"\""},
        RuleCase{"start_numbered_list", U"start numbered list", kLS},
        RuleCase{"next_item", U"next item", kLN}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TriggerPatterns, ShapesAndRejections) {
  const TriggerPatterns& p = trigger_patterns();
  struct Case {
    const std::u32string* pattern;
    std::u32string text;
    bool found;
  };
  // number_next refuses 1 and one, which start a list, but takes 07, so it goes by spelling and
  // not by value. A bullet is refused after start even with two spaces, and after next with a
  // comma, whereas aspirin bullet is found.
  const std::vector<Case> cases{
      {&p.paragraph, U"new paragraph", false},
      {&p.paragraph, U"Plan, paragraphs", true},
      {&p.paragraph, U"Each paragraph", false},
      {&p.standalone_bullet, U"insert bullet", false},
      {&p.standalone_bullet, U"next, bullet", false},
      {&p.standalone_bullet, U"start  bullet", false},
      {&p.standalone_bullet, U"START bullet", false},
      {&p.standalone_bullet, U"aspirin bullet", true},
      {&p.number_next, U"number 1", false},
      {&p.number_next, U"number one", false},
      {&p.number_next, U"number 07", true},
      {&p.next_number, U"Next, number three", false},
      {&p.next_number, U"next number numbers", true},
  };
  for (const Case& c : cases) {
    const base::Regex re(*c.pattern, base::RegexFlags::case_insensitive);
    EXPECT_EQ(re.search(c.text).has_value(), c.found) << "case " << (&c - cases.data());
  }
}

TEST(TriggerPatterns, NumberOneNeverMakesAnItemSentinel) {
  for (const std::u32string_view text : {U"number 1", U"next number one", U"Number One"}) {
    const std::u32string out = apply_rules(builtin_registry(), std::u32string(text));
    EXPECT_EQ(out, kLS);
    // Given the equality above, this also shows that the start sentinel does not itself contain
    // the item prefix.
    EXPECT_EQ(out.find(SENTINEL_ITEM_PREFIX), std::u32string::npos);
  }
}

TEST(TriggerPatterns, AnOverlongSpokenItemNumberIsAPlainNext) {
  // Twenty-five nines exceed a 64-bit integer, whose largest unsigned value has 20 digits. The
  // rewriting still copies them into the sentinel as text; detect_commands must then give NEXT
  // without a number instead of throwing, while 12 comes back as 12.
  const std::u32string digits(25, U'9');
  const std::u32string formatted = apply_rules(builtin_registry(), U"number " + digits);
  EXPECT_EQ(formatted, U"\n" + item_sentinel(digits));
  // Declared outside because ASSERT_NO_THROW runs its statement in a block of its own.
  std::vector<ListCommand> commands;
  ASSERT_NO_THROW(commands = detect_commands(formatted));
  EXPECT_EQ(commands, (std::vector<ListCommand>{{ListAction::NEXT, std::nullopt}}));
  EXPECT_EQ(detect_commands(apply_rules(builtin_registry(), U"number 12")),
            (std::vector<ListCommand>{{ListAction::NEXT, 12}}));
}

}  // namespace
}  // namespace corvane::commands
