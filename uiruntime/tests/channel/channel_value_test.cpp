#include "uiruntime/channel/channel_value.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using uiruntime::ChannelCustom;
using uiruntime::ChannelList;
using uiruntime::ChannelMap;
using uiruntime::ChannelValue;
using uiruntime::ValueKind;

struct KindCase {
  ChannelValue value;
  int kind_number;
};

TEST(ChannelValues, EveryKindCarriesTheCodecsKindNumber) {
  const std::array cases{
      KindCase{ChannelValue(), 0},
      KindCase{ChannelValue(true), 1},
      KindCase{ChannelValue(std::int32_t{1}), 2},
      KindCase{ChannelValue(std::int64_t{1}), 3},
      KindCase{ChannelValue(1.0), 4},
      KindCase{ChannelValue("text"), 5},
      KindCase{ChannelValue(std::vector<std::uint8_t>{1}), 6},
      KindCase{ChannelValue(std::vector<std::int32_t>{1}), 7},
      KindCase{ChannelValue(std::vector<std::int64_t>{1}), 8},
      KindCase{ChannelValue(std::vector<double>{1.0}), 9},
      KindCase{ChannelValue(ChannelList{}), 10},
      KindCase{ChannelValue(ChannelMap{}), 11},
      KindCase{ChannelValue(ChannelCustom{}), 12},
      KindCase{ChannelValue(std::vector<float>{1.0f}), 13},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(static_cast<int>(c.value.kind()), c.kind_number) << uiruntime::describe(c.value);
  }
}

TEST(ChannelValues, ACopyIsIndependentAllTheWayDown) {
  ChannelValue original = ChannelMap{{"list", ChannelList{ChannelMap{{"x", std::int32_t{1}}}}}};
  ChannelValue copy = original;
  auto* inner = copy.get<ChannelMap>()->find("list")->get<ChannelList>()->at(0).get<ChannelMap>();
  inner->set("x", std::int32_t{2});
  EXPECT_EQ(uiruntime::describe(original), R"({"list": [{"x": 1}]})");
  EXPECT_EQ(uiruntime::describe(copy), R"({"list": [{"x": 2}]})");
}

TEST(ChannelValues, MapKeepsFirstOrderAndReplacesInPlace) {
  ChannelMap map{{"b", std::int32_t{1}}, {"a", std::int32_t{2}}};
  map.set("b", "again");
  map.set(std::int64_t{5}, true);
  EXPECT_EQ(uiruntime::describe(map), R"({"b": "again", "a": 2, 5L: true})");
  EXPECT_EQ(map.size(), 3u);
}

TEST(ChannelValues, EqualityTellsKindsApart) {
  EXPECT_NE(ChannelValue(std::int32_t{1}), ChannelValue(std::int64_t{1}));
  EXPECT_NE(ChannelValue(1.0), ChannelValue(std::int32_t{1}));
  EXPECT_NE(ChannelValue(ChannelMap{{"a", 1}, {"b", 2}}), ChannelValue(ChannelMap{{"b", 2}, {"a", 1}}));
  EXPECT_EQ(ChannelValue(ChannelMap{{"a", ChannelList{1, "x"}}}), ChannelValue(ChannelMap{{"a", ChannelList{1, "x"}}}));
}

}  // namespace
