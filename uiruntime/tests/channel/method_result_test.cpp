#include "uiruntime/channel/method_result.h"

#include <array>
#include <string>

#include <gtest/gtest.h>

namespace {

using uiruntime::ChannelMap;
using uiruntime::ChannelValue;
using uiruntime::MethodResult;

struct ResultCase {
  const char* name;
  MethodResult result;
  MethodResult::Kind kind;
  ChannelValue value;
  std::string code;
  std::string message;
  ChannelValue details;
};

TEST(MethodResults, EachResultCarriesOnlyItsOwnParts) {
  const std::array cases{
      ResultCase{"success without a value is null", MethodResult::success(), MethodResult::Kind::Success, {}, "",
                 "", {}},
      ResultCase{"success with a map", MethodResult::success(ChannelMap{{"width", 1.5}}), MethodResult::Kind::Success,
                 ChannelMap{{"width", 1.5}}, "", "", {}},
      ResultCase{"error with null details", MethodResult::error("NO_WINDOW", "No overlay window"),
                 MethodResult::Kind::Error, {}, "NO_WINDOW", "No overlay window", {}},
      ResultCase{"error with details", MethodResult::error("INVALID_ARGS", "bad", "why"), MethodResult::Kind::Error,
                 {}, "INVALID_ARGS", "bad", "why"},
      ResultCase{"not implemented", MethodResult::notImplemented(), MethodResult::Kind::NotImplemented, {}, "", "",
                 {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.result.kind(), c.kind) << c.name;
    EXPECT_EQ(c.result.isSuccess(), c.kind == MethodResult::Kind::Success) << c.name;
    EXPECT_EQ(c.result.isError(), c.kind == MethodResult::Kind::Error) << c.name;
    EXPECT_EQ(c.result.isNotImplemented(), c.kind == MethodResult::Kind::NotImplemented) << c.name;
    EXPECT_EQ(c.result.value(), c.value) << c.name;
    EXPECT_EQ(c.result.errorCode(), c.code) << c.name;
    EXPECT_EQ(c.result.errorMessage(), c.message) << c.name;
    EXPECT_EQ(c.result.errorDetails(), c.details) << c.name;
  }
  EXPECT_NE(MethodResult::success(), MethodResult::notImplemented());
  EXPECT_NE(MethodResult::error("A", "m"), MethodResult::error("B", "m"));
}

}  // namespace
