#include "corvane/commands/list_sentinels.h"

#include <array>
#include <optional>
#include <string>
#include <unordered_set>

#include <gtest/gtest.h>

#include "base/regex.h"

namespace corvane {
namespace {

const std::u32string kStart(SENTINEL_START);
const std::u32string kNext(SENTINEL_NEXT);
const std::u32string kEnd(SENTINEL_END);

TEST(ListSentinels, FixedSentinelsHaveTheirFramesAndLengths) {
  struct Case {
    std::u32string_view sentinel;
    std::u32string_view tag;
    ListAction action;
  };
  const std::array<Case, 6> cases{{
      {SENTINEL_START, U"LSTART", ListAction::START_NUMBERED},
      {SENTINEL_START_BULLET_DOT, U"LSTART_B", ListAction::START_BULLET_DOT},
      {SENTINEL_START_BULLET_DASH, U"LSTART_BD", ListAction::START_BULLET_DASH},
      {SENTINEL_BULLET_SMART, U"LBULLET", ListAction::ENSURE_BULLET_DOT},
      {SENTINEL_NEXT, U"LNEXT", ListAction::NEXT},
      {SENTINEL_END, U"LEND", ListAction::END},
  }};
  for (const Case& c : cases) {
    EXPECT_EQ(c.sentinel, U"\x02" + std::u32string(c.tag) + U"\x03");
    EXPECT_EQ(c.sentinel.size(), c.tag.size() + 2);
    EXPECT_EQ(ListCommand::from_sentinel(c.sentinel), (ListCommand{c.action, std::nullopt}));
  }
  EXPECT_EQ(SENTINEL_START_NUMBERED, SENTINEL_START);
  EXPECT_EQ(SENTINEL_ITEM_PREFIX, U"\x02LITEM\x1f");
}

TEST(ListSentinels, PatternMatchesEachSentinelWholeWithThePayloadAsItsOnlyGroup) {
  const base::Regex re(SENTINEL_PATTERN);
  EXPECT_EQ(re.group_count(), 1u);
  for (const std::u32string_view s : {SENTINEL_START, SENTINEL_START_BULLET_DOT, SENTINEL_START_BULLET_DASH,
                                      SENTINEL_BULLET_SMART, SENTINEL_NEXT, SENTINEL_END}) {
    EXPECT_TRUE(re.full_match(s));
  }
  const std::u32string item = item_sentinel(U"seven");
  const auto m = re.full_match(item);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->str(1), U"seven");
  // A start-bullet sentinel is not read as a shorter one.
  const std::u32string dash_list = U"x" + std::u32string(SENTINEL_START_BULLET_DASH);
  const auto bullet = re.search(dash_list);
  ASSERT_TRUE(bullet);
  EXPECT_EQ(bullet->str(), SENTINEL_START_BULLET_DASH);
}

TEST(ListSentinels, ItemSentinelKeepsAnyOrdinalTextUnchanged) {
  EXPECT_EQ(item_sentinel(U"7"), U"\x02LITEM\x1f" U"7\x03");
  EXPECT_EQ(item_sentinel(U""), U"\x02LITEM\x1f\x03");
  EXPECT_EQ(item_sentinel(U"\\g<ordinal>"), U"\x02LITEM\x1f\\g<ordinal>\x03");
}

TEST(ListSentinels, ContinuationIsNextOrItemOnly) {
  EXPECT_TRUE(is_list_continuation(U"\n" + kNext));
  EXPECT_TRUE(is_list_continuation(U"\n" + item_sentinel(U"\\g<ordinal>")));
  for (const std::u32string_view s :
       {SENTINEL_START, SENTINEL_START_BULLET_DOT, SENTINEL_START_BULLET_DASH, SENTINEL_BULLET_SMART, SENTINEL_END}) {
    EXPECT_FALSE(is_list_continuation(s));
  }
  EXPECT_FALSE(is_list_continuation(U"next item"));
}

struct OrdinalCase {
  const char* name;
  std::u32string raw;
  std::optional<int> expected;
};

void PrintTo(const OrdinalCase& c, std::ostream* os) { *os << c.name; }

class SpokenOrdinal : public testing::TestWithParam<OrdinalCase> {};

TEST_P(SpokenOrdinal, Parses) { EXPECT_EQ(parse_spoken_ordinal(GetParam().raw), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Cases, SpokenOrdinal,
    testing::Values(OrdinalCase{"digits", U"7", 7}, OrdinalCase{"word_any_case_spaced", U"  SeVeN ", 7},
                    OrdinalCase{"hundred", U"hundred", 100}, OrdinalCase{"thousand_digits", U"1000", 1000},
                    OrdinalCase{"forty", U"forty", 40}, OrdinalCase{"leading_zero", U"07", 7},
                    OrdinalCase{"twelve_digits", U"12", 12}, OrdinalCase{"upper_bound", U"9999", 9999},
                    OrdinalCase{"upper_bound_with_zeros", U"0009999", 9999},
                    OrdinalCase{"zero", U"0", std::nullopt}, OrdinalCase{"zeros", U"000", std::nullopt},
                    OrdinalCase{"past_bound", U"10000", std::nullopt},
                    OrdinalCase{"twenty_five_digits", U"1234567890123456789012345", std::nullopt},
                    OrdinalCase{"empty", U"", std::nullopt}, OrdinalCase{"blank", U"  ", std::nullopt},
                    OrdinalCase{"two_words", U"twenty one", std::nullopt},
                    OrdinalCase{"ordinal_word", U"first", std::nullopt},
                    OrdinalCase{"zero_word", U"zero", std::nullopt}, OrdinalCase{"signed", U"-3", std::nullopt},
                    OrdinalCase{"letters", U"abc", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ListCommand, FromItemSentinelReadsThePayload) {
  struct Case {
    std::u32string payload;
    std::optional<int> number;
  };
  const std::array<Case, 7> cases{{
      {U"7", 7},
      {U" Seven ", 7},
      {U"0", std::nullopt},
      {U"", std::nullopt},
      {U"abc", std::nullopt},
      {U"two three", std::nullopt},
      {U"99999999999999999999", std::nullopt},
  }};
  for (const Case& c : cases) {
    EXPECT_EQ(ListCommand::from_sentinel(item_sentinel(c.payload)), (ListCommand{ListAction::NEXT, c.number}));
  }
}

TEST(ListCommand, FromSentinelNeedsExactlyOneSentinel) {
  EXPECT_FALSE(ListCommand::from_sentinel(kStart + U" "));
  EXPECT_FALSE(ListCommand::from_sentinel(U" " + item_sentinel(U"3")));
  EXPECT_FALSE(ListCommand::from_sentinel(kStart + kNext));
  EXPECT_FALSE(ListCommand::from_sentinel(U""));
}

TEST(ListCommand, StagedFormRoundTrips) {
  const ListCommand numbered{ListAction::NEXT, 7};
  const ListCommand start{ListAction::START_NUMBERED, std::nullopt};
  EXPECT_EQ(numbered.staged(), "next:7");
  EXPECT_EQ(start.staged(), "start_numbered");
  EXPECT_EQ(ListCommand::parse_staged(numbered.staged()), numbered);
  EXPECT_EQ(ListCommand::parse_staged(start.staged()), start);
  for (const ListAction action : {ListAction::START_BULLET_DOT, ListAction::START_BULLET_DASH,
                                  ListAction::ENSURE_BULLET_DOT, ListAction::END}) {
    const ListCommand command{action, std::nullopt};
    EXPECT_EQ(ListCommand::parse_staged(command.staged()), command);
  }
}

TEST(ListCommand, ParseStagedIsStrictOnTheActionAndLenientOnTheNumber) {
  struct Case {
    const char* staged;
    std::optional<ListCommand> expected;
  };
  const std::array<Case, 9> cases{{
      {"next:seven", ListCommand{ListAction::NEXT, 7}},
      {"next:", ListCommand{ListAction::NEXT, std::nullopt}},
      {"next:zebra", ListCommand{ListAction::NEXT, std::nullopt}},
      {"next:123456789012345678901234", ListCommand{ListAction::NEXT, std::nullopt}},
      {"end:4", ListCommand{ListAction::END, 4}},
      {"Next", std::nullopt},
      {"next ", std::nullopt},
      {"", std::nullopt},
      {"start_numbered:1:2", ListCommand{ListAction::START_NUMBERED, std::nullopt}},
  }};
  for (const Case& c : cases) EXPECT_EQ(ListCommand::parse_staged(c.staged), c.expected) << c.staged;
}

TEST(ListCommand, EqualCommandsHashAlike) {
  std::unordered_set<ListCommand> set{{ListAction::NEXT, 7}, {ListAction::NEXT, 7}, {ListAction::NEXT, std::nullopt}};
  EXPECT_EQ(set.size(), 2u);
}

TEST(ListDetection, CommandsComeInTextOrder) {
  const std::u32string text = U"\n" + kStart + U"aspirin\n" + kNext + U"statin\n" + item_sentinel(U"five");
  EXPECT_EQ(detect_commands(text), (std::vector<ListCommand>{{ListAction::START_NUMBERED, std::nullopt},
                                                             {ListAction::NEXT, std::nullopt},
                                                             {ListAction::NEXT, 5}}));
  EXPECT_EQ(detect_actions(text), (std::vector<ListAction>{ListAction::START_NUMBERED, ListAction::NEXT, ListAction::NEXT}));
  EXPECT_EQ(detect_action(text), ListAction::START_NUMBERED);
  EXPECT_TRUE(detect_commands(U"plain text").empty());
  EXPECT_FALSE(detect_action(U"plain text"));
}

TEST(ListDetection, SingleActionPrefersStartsThenBulletThenContinuationThenEnd) {
  struct Case {
    std::u32string text;
    ListAction expected;
  };
  const std::array<Case, 6> cases{{
      {kEnd + std::u32string(SENTINEL_START_BULLET_DOT) + std::u32string(SENTINEL_START_BULLET_DASH),
       ListAction::START_BULLET_DASH},
      {kStart + std::u32string(SENTINEL_START_BULLET_DOT), ListAction::START_BULLET_DOT},
      {kNext + kStart, ListAction::START_NUMBERED},
      {kNext + std::u32string(SENTINEL_BULLET_SMART), ListAction::ENSURE_BULLET_DOT},
      {kEnd + item_sentinel(U"3"), ListAction::NEXT},
      {U"x" + kEnd, ListAction::END},
  }};
  for (const Case& c : cases) EXPECT_EQ(detect_action(c.text), c.expected);
}

TEST(ListDetection, StripRemovesSentinelsAndPayloadsButKeepsLineFeeds) {
  const std::u32string text = U"a\n" + kStart + U"b\n" + item_sentinel(U"twelve") + U"c\n" + kEnd;
  EXPECT_EQ(strip_sentinels(text), U"a\nb\nc\n");
  EXPECT_EQ(strip_sentinels(U"no sentinels"), U"no sentinels");
}

}  // namespace
}  // namespace corvane
