// The HID service's decoding of "onHIDButtonEvent": defaults for absent
// arguments, wrong types refused with INVALID_ARGS naming the key, unknown
// actions, long texts cut, arguments that are not a map dropped with the
// warning; the handler before the listeners, and a handler cleared only by
// the one who set it.
#include "app/hotkeys/handheld/hid_service.h"

#include <gtest/gtest.h>

#include "app/tests/core/fakes/recording_sink.h"

namespace app {
namespace {

using uiruntime::ChannelMap;
using uiruntime::ChannelValue;
using uiruntime::MethodCall;

class HIDServiceTest : public ::testing::Test {
 protected:
  uiruntime::MethodResult call(ChannelValue arguments, std::string method = "onHIDButtonEvent") {
    return service.handleMethodCall(MethodCall{std::move(method), std::move(arguments)});
  }
  std::vector<std::string> lines(LogLevel level) const { return logging.messages("HIDService", level); }

  test::RecordedLogging logging;
  HIDService service{logging.service};
  std::vector<std::string> heard;
};

TEST_F(HIDServiceTest, AFullCallIsDecodedLoggedHandledAndPublished) {
  service.setButtonHandler([&](const HIDButtonEvent& event) { heard.push_back("handler " + event.toString()); });
  service.listenEvents([&](const HIDButtonEvent& event) { heard.push_back("listener " + toUtf8(event->button)); });
  const uiruntime::MethodResult answer = call(ChannelValue(ChannelMap{{"action", ChannelValue("pressHold")},
                                                                      {"pressed", ChannelValue(true)},
                                                                      {"deviceName", ChannelValue("SpeechMike")},
                                                                      {"buttonName", ChannelValue("Record")},
                                                                      {"source", ChannelValue("direct_reader")},
                                                                      {"vendorId", ChannelValue(std::int32_t{2321})},
                                                                      {"productId", ChannelValue(std::int64_t{3100})},
                                                                      {"devicePathHash", ChannelValue("ab12")},
                                                                      {"reportSignature", ChannelValue("raw=01 ")},
                                                                      {"nativeHint", ChannelValue("button_only")},
                                                                      {"hidEventId", ChannelValue("hid_1")}}));
  EXPECT_TRUE(answer.isSuccess());
  ASSERT_EQ(heard.size(), 2U);
  EXPECT_EQ(heard[0],
            "handler HIDButtonEvent(action: HIDButtonAction.pressHold, pressed: true, device: SpeechMike, button: "
            "Record, hidEventId: hid_1, source: direct_reader, vendorId: 2321, productId: 3100, devicePathHash: ab12, "
            "reportSignature: raw=01 , nativeHint: button_only)");
  EXPECT_EQ(heard[1], "listener Record");
  EXPECT_EQ(lines(LogLevel::info),
            std::vector<std::string>{"HID button event: action=pressHold, pressed=true, device=SpeechMike, "
                                     "button=Record, hidEventId=hid_1, source=direct_reader, vendorId=2321, "
                                     "productId=3100, devicePathHash=ab12, reportSignature=raw=01 , "
                                     "nativeHint=button_only"});
}

TEST_F(HIDServiceTest, AbsentArgumentsTakeTheirDefaults) {
  std::optional<HIDButtonEvent> got;
  service.setButtonHandler([&](const HIDButtonEvent& event) { got = event; });
  ASSERT_TRUE(call(ChannelValue(ChannelMap{{"action", ChannelValue("launchRocket")}, {"vendorId", ChannelValue()}}))
                  .isSuccess());
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ((*got)->action, HIDButtonAction::unknown);
  EXPECT_FALSE((*got)->pressed);
  EXPECT_EQ((*got)->device, U"Unknown Device");
  EXPECT_EQ((*got)->button, U"Unknown Button");
  EXPECT_EQ((*got)->vendorId, std::nullopt);
  EXPECT_EQ(lines(LogLevel::info),
            std::vector<std::string>{"HID button event: action=unknown, pressed=false, device=Unknown Device, "
                                     "button=Unknown Button, hidEventId=none, source=unknown, vendorId=unknown, "
                                     "productId=unknown, devicePathHash=none, reportSignature=none, nativeHint=none"});
}

TEST_F(HIDServiceTest, BadArgumentsActOnNothing) {
  int handled = 0;
  int published = 0;
  service.setButtonHandler([&](const HIDButtonEvent&) { ++handled; });
  service.listenEvents([&](const HIDButtonEvent&) { ++published; });
  const std::vector<std::pair<const char*, ChannelValue>> wrong{
      {"action", ChannelValue(std::int32_t{3})},       {"pressed", ChannelValue("yes")},
      {"deviceName", ChannelValue(true)},              {"buttonName", ChannelValue(1.5)},
      {"vendorId", ChannelValue("0x0911")},            {"productId", ChannelValue(false)},
      {"reportSignature", ChannelValue(ChannelMap{})}, {"hidEventId", ChannelValue(std::int64_t{1})},
  };
  for (const auto& [key, value] : wrong) {
    SCOPED_TRACE(key);
    const uiruntime::MethodResult answer =
        call(ChannelValue(ChannelMap{{"buttonName", ChannelValue("Record")}, {key, value}}));
    ASSERT_TRUE(answer.isError());
    EXPECT_EQ(answer.errorCode(), "INVALID_ARGS");
    EXPECT_NE(answer.errorMessage().find(key), std::string::npos);
  }
  for (const ChannelValue& none : {ChannelValue(), ChannelValue("Record"), ChannelValue(uiruntime::ChannelList{})}) {
    EXPECT_TRUE(call(none).isSuccess());
  }
  EXPECT_EQ(lines(LogLevel::warning).size(), wrong.size() + 3);
  EXPECT_EQ(lines(LogLevel::warning).back(), "HID button event with null arguments");
  EXPECT_TRUE(call(ChannelValue(ChannelMap{}), "onSomethingElse").isSuccess());
  EXPECT_EQ(handled, 0);
  EXPECT_EQ(published, 0);
}

TEST_F(HIDServiceTest, TextsReachTheHandlerAsTheyCame) {
  std::optional<HIDButtonEvent> got;
  service.setButtonHandler([&](const HIDButtonEvent& event) { got = event; });
  const std::string longName(300, 'x');
  const std::string wide = std::string(255, 'a') + "\xC3\xA9\xC3\xA9";
  ASSERT_TRUE(call(ChannelValue(ChannelMap{{"buttonName", ChannelValue(longName)}, {"deviceName", ChannelValue(wide)}}))
                  .isSuccess());
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ((*got)->button, toText(longName));
  EXPECT_EQ((*got)->device, toText(wide));
  EXPECT_NE(lines(LogLevel::info).front().find(longName), std::string::npos);
}

TEST_F(HIDServiceTest, WithoutAHandlerEventsArePublishedOnly) {
  int published = 0;
  service.listenEvents([&](const HIDButtonEvent&) { ++published; });
  const uiruntime::ListenerId first = service.setButtonHandler([](const HIDButtonEvent&) {});
  const uiruntime::ListenerId second = service.setButtonHandler([](const HIDButtonEvent&) {});
  service.clearButtonHandler(first);
  EXPECT_TRUE(service.hasButtonHandler()) << "the older registration leaves the newer handler";
  service.clearButtonHandler(second);
  EXPECT_FALSE(service.hasButtonHandler());
  EXPECT_TRUE(call(ChannelValue(ChannelMap{})).isSuccess());
  EXPECT_EQ(published, 1);
  EXPECT_EQ(logging.messages("HIDService", LogLevel::fine),
            (std::vector<std::string>{"HID button handler registered", "HID button handler registered",
                                      "HID button handler unregistered"}));
}

}  // namespace
}  // namespace app
