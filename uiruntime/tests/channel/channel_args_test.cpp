#include "uiruntime/channel/channel_args.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using uiruntime::ArgumentMap;
using uiruntime::ChannelList;
using uiruntime::ChannelMap;
using uiruntime::ChannelValue;

constexpr std::int32_t kIntDefault = 77;
constexpr double kDoubleDefault = 7.25;
constexpr std::int32_t kIndefinite = std::numeric_limits<std::int32_t>::min();

// One stored value (or none) under the key "k", and what every reader gives
// for it. "No map" rows carry a non-map argument.
struct ReaderCase {
  const char* name;
  ChannelValue argument;
  bool read_bool;
  bool optional_present;
  bool optional_value;  // what the optional read leaves in a value that started as true
  std::int32_t read_int;
  double read_double;
  std::string read_string;
  bool has_key;
};

ChannelValue withKey(ChannelValue value) { return ChannelMap{{"k", std::move(value)}}; }

TEST(ArgumentReaders, EveryReaderOnEveryKindOfStoredValue) {
  const std::array cases{
      ReaderCase{"no key", ChannelMap{{"other", true}}, false, false, true, kIntDefault, kDoubleDefault, "", false},
      ReaderCase{"null value", withKey(nullptr), false, false, true, kIntDefault, kDoubleDefault, "", true},
      ReaderCase{"true", withKey(true), true, true, true, kIntDefault, kDoubleDefault, "", true},
      ReaderCase{"false", withKey(false), false, true, false, kIntDefault, kDoubleDefault, "", true},
      ReaderCase{"int32", withKey(std::int32_t{-12}), false, false, true, -12, -12.0, "", true},
      ReaderCase{"int64 reads as the defaults", withKey(std::int64_t{12}), false, false, true, kIntDefault,
                 kDoubleDefault, "", true},
      ReaderCase{"double", withKey(300.9), false, false, true, 300, 300.9, "", true},
      ReaderCase{"negative double truncates toward zero", withKey(-300.9), false, false, true, -300, -300.9, "",
                 true},
      ReaderCase{"string", withKey("text"), false, false, true, kIntDefault, kDoubleDefault, "text", true},
      ReaderCase{"the string true is no boolean", withKey("true"), false, false, true, kIntDefault, kDoubleDefault,
                 "true", true},
      ReaderCase{"a numeric string is no number", withKey("12"), false, false, true, kIntDefault, kDoubleDefault,
                 "12", true},
      ReaderCase{"list", withKey(ChannelList{true}), false, false, true, kIntDefault, kDoubleDefault, "", true},
      ReaderCase{"map", withKey(ChannelMap{{"k", true}}), false, false, true, kIntDefault, kDoubleDefault, "",
                 true},
      ReaderCase{"no map: null argument", ChannelValue(), false, false, true, kIntDefault, kDoubleDefault, "",
                 false},
      ReaderCase{"no map: a list behaves as no arguments", ChannelList{ChannelMap{{"k", true}}}, false, false, true,
                 kIntDefault, kDoubleDefault, "", false},
      ReaderCase{"no map: a string", ChannelValue("k"), false, false, true, kIntDefault, kDoubleDefault, "", false},
  };
  for (const auto& c : cases) {
    const ChannelMap* map = ArgumentMap(c.argument);
    EXPECT_EQ(uiruntime::ReadMapBool(map, "k"), c.read_bool) << c.name;
    bool value = true;
    bool present = false;
    uiruntime::ReadOptionalMapBool(map, "k", value, present);
    EXPECT_EQ(present, c.optional_present) << c.name;
    EXPECT_EQ(value, c.optional_value) << c.name;
    EXPECT_EQ(uiruntime::ReadMapInt(map, "k", kIntDefault), c.read_int) << c.name;
    EXPECT_EQ(uiruntime::ReadMapDouble(map, "k", kDoubleDefault), c.read_double) << c.name;
    EXPECT_EQ(uiruntime::ReadMapString(map, "k"), c.read_string) << c.name;
    EXPECT_EQ(uiruntime::HasMapKey(map, "k"), c.has_key) << c.name;
  }
}

TEST(ArgumentReaders, OptionalBoolLeavesAPresentFlagAlone) {
  // A reader fills "present" only with true: an earlier true stays.
  const ChannelMap map{{"k", "true"}};
  bool value = false;
  bool present = true;
  uiruntime::ReadOptionalMapBool(&map, "k", value, present);
  EXPECT_TRUE(present);
  EXPECT_FALSE(value);
}

struct IntCase {
  const char* name;
  double stored;
  std::int32_t expected;
};

TEST(ArgumentReaders, DoublesTruncateTowardZeroAndOutOfRangeIsIndefinite) {
  const std::array cases{
      IntCase{"fraction", 0.99, 0},
      IntCase{"negative fraction", -0.99, 0},
      IntCase{"largest", 2147483647.0, 2147483647},
      IntCase{"just below the top bound", 2147483647.75, 2147483647},
      IntCase{"smallest", -2147483648.0, kIndefinite},
      IntCase{"truncates up to the smallest", -2147483648.75, kIndefinite},
      IntCase{"above the range", 2147483648.0, kIndefinite},
      IntCase{"below the range", -2147483649.0, kIndefinite},
      IntCase{"far above", 3e9, kIndefinite},
      IntCase{"NaN", std::nan(""), kIndefinite},
      IntCase{"infinity", std::numeric_limits<double>::infinity(), kIndefinite},
      IntCase{"minus infinity", -std::numeric_limits<double>::infinity(), kIndefinite},
  };
  for (const auto& c : cases) {
    const ChannelMap map{{"k", c.stored}};
    EXPECT_EQ(uiruntime::ReadMapInt(&map, "k", kIntDefault), c.expected) << c.name;
  }
}

TEST(ArgumentReaders, KeysAreExactAndCaseSensitive) {
  const ChannelMap map{{"width", std::int32_t{300}}, {"Flag", true}};
  EXPECT_EQ(uiruntime::ReadMapInt(&map, "Width", kIntDefault), kIntDefault);
  EXPECT_EQ(uiruntime::ReadMapInt(&map, "width ", kIntDefault), kIntDefault);
  EXPECT_EQ(uiruntime::ReadMapInt(&map, "width", kIntDefault), 300);
  EXPECT_FALSE(uiruntime::ReadMapBool(&map, "flag"));
  EXPECT_TRUE(uiruntime::ReadMapBool(&map, "Flag"));
}

TEST(ArgumentReaders, AMapWithANonStringKeyIsNotFoundByText) {
  ChannelMap map;
  map.set(std::int32_t{1}, "one");
  EXPECT_FALSE(uiruntime::HasMapKey(&map, "1"));
}

struct StringListCase {
  const char* name;
  ChannelValue value;
  std::vector<std::string> expected;
};

TEST(ArgumentReaders, StringListKeepsStringsLowerCased) {
  const std::array cases{
      StringListCase{"mixed list", ChannelList{"Chrome.EXE", std::int32_t{5}, "msedge.exe"},
                     {"chrome.exe", "msedge.exe"}},
      StringListCase{"only ASCII letters change", ChannelList{"\xC3\x89" "DITEUR.exe"}, {"\xC3\x89" "diteur.exe"}},
      StringListCase{"nested lists are dropped", ChannelList{ChannelList{"a"}, "B"}, {"b"}},
      StringListCase{"empty list", ChannelList{}, {}},
      StringListCase{"a string is no list", ChannelValue("chrome.exe"), {}},
      StringListCase{"null", ChannelValue(), {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(uiruntime::ToStringList(c.value), c.expected) << c.name;
  }
}

}  // namespace
