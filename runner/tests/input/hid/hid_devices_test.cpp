#include "runner/input/hid/hid_devices.h"

#include <atomic>
#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runner/input/hid/hid_backend.h"
#include "runner/tests/support/hid_replay_backend.h"
#include "runner/tests/fakes/captured_log.h"
#include "uiruntime/channel/channel_args.h"
#include "uiruntime/channel/method_channel.h"
#include "uiruntime/engine/engine.h"
#include "uiruntime/tasks/ui_task_queue.h"
#include "uiruntime/tests/support/event_wait.h"

namespace {

using namespace runner::input::hid;
using runner::testing::CapturedLog;
using uiruntime::testing::waitUntil;

// The module's end of "com.ovelin/ui_automation", recording the button
// events that arrive.
class RecordingModule {
 public:
  RecordingModule()
      : engine_(uiruntime::Engine::Options{"main", {}, nullptr}),
        host_(engine_.messenger(), uiruntime::MessengerSide::Host, "com.ovelin/ui_automation"),
        module_(engine_.messenger(), uiruntime::MessengerSide::Engine, "com.ovelin/ui_automation") {
    module_.setMethodCallHandler([this](uiruntime::MethodCall call, uiruntime::MethodReply reply) {
      if (call.method == "onHIDButtonEvent") {
        const uiruntime::ChannelMap* map = uiruntime::ArgumentMap(call.arguments);
        if (map != nullptr) events.push_back(*map);
      }
      reply.send(uiruntime::MethodResult::success());
    });
  }
  const uiruntime::MethodChannel& hostChannel() const { return host_; }

  std::string text(std::size_t i, const char* key) const { return uiruntime::ReadMapString(&events[i], key); }
  bool pressed(std::size_t i) const { return uiruntime::ReadMapBool(&events[i], "pressed"); }
  // "button pressed|released" of each event.
  std::vector<std::string> summary() const {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < events.size(); ++i) {
      lines.push_back(text(i, "buttonName") + (pressed(i) ? " pressed" : " released"));
    }
    return lines;
  }

  std::vector<uiruntime::ChannelMap> events;

 private:
  uiruntime::Engine engine_;
  uiruntime::MethodChannel host_;
  uiruntime::MethodChannel module_;
};

// The microphones of a fixture, read by the real reader threads, through
// the UI task queue and the channel to the recording module.
class HidDevicesTest : public ::testing::Test {
 protected:
  HidDevicesTest() : ui_tasks_(teardown_, [this](const char* line) { log_.log().NativeLogPrintf("%s", line); }) {
    ui_tasks_.attachWindow();
  }
  ~HidDevicesTest() override { devices_.reset(); }

  HidDevices& devices(const std::string& fixture) {
    std::string error;
    backend_ = makeReplayBackend(fixture, error);
    EXPECT_NE(backend_, nullptr) << error;
    devices_ = std::make_unique<HidDevices>(log_.log(), *backend_, [this](std::function<void()> task) {
      ui_tasks_.PostUiTask(std::move(task));
    });
    devices_->setChannel(&module_.hostChannel());
    return *devices_;
  }

  bool events(std::size_t count) {
    return waitUntil([&] { return module_.events.size() >= count; });
  }

  CapturedLog log_;
  std::atomic<bool> teardown_{false};
  uiruntime::UiTaskQueue ui_tasks_;
  RecordingModule module_;
  std::unique_ptr<HidBackend> backend_;
  std::unique_ptr<HidDevices> devices_;
};

TEST_F(HidDevicesTest, EnumerationChoosesEachReadersInterface) {
  struct Case {
    const char* name;
    const char* fixture;
    std::vector<std::string> paths;
    std::vector<const char*> logged;
  };
  const std::vector<Case> cases = {
      {"no microphone", "device /dev/hidraw0 046D C52B 0001 0002\n", {"", "", ""},
       {"[HID] Nuance PowerMic III not found, skipping reader", "[HID] Nuance PowerMic 4 not found, skipping reader",
        "[HID] Philips SpeechMike not found, skipping reader", "[HID] === Found 0 HID devices, 0 keyboards ==="}},
      // Its vendor alone names a keyboard's microphone: both of that vendor's
      // readers claim it (and keep nothing).
      {"a keyboard interface is every reader's of its vendor", "device /dev/hidraw1 0554 0064 0001 0006\n",
       {"", "", ""},
       {"[!!!] ^^^ This is a Nuance PowerMic III interface ^^^", "[!!!] ^^^ This is a Nuance PowerMic 4 interface ^^^"}},
      {"a PowerMic 4 with a keyboard, a consumer and a vendor interface",
       "device /dev/hidraw1 0554 0064 0001 0006\n"
       "device /dev/hidraw2 0554 0064 000C 0001\n"
       "device /dev/hidraw3 0554 0064 FF00 0001\n",
       {"", "/dev/hidraw3", ""},
       {"[KBD] Keyboard 1: VID=0x0554 PID=0x0064 UsagePage=0x0001 Usage=0x0006",
        "[PowerMic4] Saved device path (UsagePage=0x000C, vendorSpecific=0)",
        "[PowerMic4] Replacing with vendor-specific interface (UsagePage=0xFF00)",
        "[HID] === Found 2 HID devices, 1 keyboards ==="}},
      {"a PowerMic III keeps the first interface",
       "device /dev/hidraw1 0554 1001 0001 0006\n"
       "device /dev/hidraw2 0554 1001 000C 0001\n"
       "device /dev/hidraw3 0554 1001 FF00 0001\n",
       {"/dev/hidraw2", "", ""},
       {"[PowerMic3] Saved device path (UsagePage=0x000C, vendorSpecific=0)"}},
      {"any Philips product is a SpeechMike", "device /dev/hidraw4 0911 7777 FF00 0001\n",
       {"", "", "/dev/hidraw4"},
       {"[!!!] ^^^ This is a Philips SpeechMike interface ^^^", "[SpeechMike] Saved device path (UsagePage=0xFF00, vendorSpecific=1)"}},
      {"nothing at all", "", {"", "", ""}, {"[HID] No raw input devices found"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HidDevices& hid = devices(c.fixture);
    hid.RegisterHIDDevices(nullptr);
    EXPECT_TRUE(hid.hidRegistered());
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(hid.reader(i).devicePath, c.paths[i]) << i;
    for (const char* line : c.logged) EXPECT_TRUE(log_.contains(line)) << line;
    devices_.reset();
  }
  // Keyboard interfaces are never kept, and a mouse is not even listed.
  EXPECT_FALSE(log_.contains("Saved device path (UsagePage=0x0001"));
  EXPECT_FALSE(log_.contains("C52B"));
}

TEST_F(HidDevicesTest, ASecondRegistrationChangesNothing) {
  HidDevices& hid = devices("device /dev/hidraw3 0554 0064 FF00 0001\n");
  hid.RegisterHIDDevices(nullptr);
  hid.RegisterHIDDevices(nullptr);
  EXPECT_TRUE(log_.contains("[HID] Devices already registered"));
  EXPECT_FALSE(log_.contains("[PowerMic4] Reader already running"));
}

// Recorded presses of each family through the reader threads.
TEST_F(HidDevicesTest, EachFamilysRecordedPressesReachTheModule) {
  struct Case {
    const char* name;
    const char* fixture;
    std::vector<std::string> events;
    const char* device;
    std::int32_t product;
  };
  const std::vector<Case> cases = {
      {"PowerMic 4 Record",
       "device /dev/hidraw3 0554 0064 FF00 0001 ids\n"
       "0 01 80 00 00 00 00 00 00 00 00\n"
       "0 01 80 00 00 00 00 00 00 00 01\n"
       "0 01 80 00 00 00 00 00 00 00 00\n",
       {"Record pressed", "Record released"}, "Nuance PowerMic 4", 0x0064},
      {"PowerMic III Checkmark, without report ids",
       "device /dev/hidraw2 0554 1001 000C 0001 no-ids\n"
       "0 00 00 01\n"
       "0 00 00 00\n",
       {"Checkmark pressed", "Checkmark released"}, "Nuance PowerMic III", 0x1001},
      {"SpeechMike Record, F1, Record up",
       "device /dev/hidraw4 0911 149A FF00 0001 no-ids\n"
       "0 00 00 00 00 00 00 00 00 01\n"
       "0 00 00 00 00 00 00 00 02 01\n"
       "0 00 00 00 00 00 00 00 02 00\n"
       "0 00 00 00 00 00 00 00 00 00\n",
       {"Record pressed", "Record released", "F1 pressed", "F1 released"}, "Philips SpeechMike", 0x149A},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    module_.events.clear();
    devices(c.fixture).RegisterHIDDevices(nullptr);
    ASSERT_TRUE(events(c.events.size())) << log_.lines().back();
    EXPECT_EQ(module_.summary(), c.events);
    EXPECT_EQ(module_.text(0, "source"), "direct_reader");
    EXPECT_EQ(module_.text(0, "deviceName"), c.device);
    EXPECT_EQ(uiruntime::ReadMapInt(&module_.events[0], "productId", -1), c.product);
    EXPECT_EQ(module_.text(0, "hidEventId").rfind("hid_", 0), 0u);
    EXPECT_EQ(module_.text(0, "reportSignature").rfind("raw=", 0), 0u);
    EXPECT_EQ(module_.events[0].size(), 11u);
    devices_.reset();
  }
}

TEST_F(HidDevicesTest, UnpluggingAHeldMicrophoneReleasesItsButton) {
  HidDevices& hid = devices(
      "device /dev/hidraw3 0554 0064 FF00 0001 ids parent=/sys/devices/usb1/1-2/1-2:1.0\n"
      "0 01 80 00 00 00 00 00 00 00 01\n"
      "unplug\n");
  hid.RegisterHIDDevices(nullptr);
  ASSERT_TRUE(events(2));
  EXPECT_EQ(module_.summary(), (std::vector<std::string>{"Record pressed", "Record released"}));
  EXPECT_EQ(module_.text(1, "devicePathHash"), HashDevicePath("/sys/devices/usb1/1-2/1-2:1.0"));
  EXPECT_TRUE(log_.contains("[PowerMic4] ReadFile failed"));
  hid.RestartHIDReaders();
  EXPECT_TRUE(log_.contains("[DeviceChange] Nuance PowerMic 4 not present"));
  EXPECT_TRUE(hid.reader(1).devicePath.empty());
}

// A read that fails ends the reader; the next device change starts it again
// (the microphone is still there), and the held button is released in
// between.
TEST_F(HidDevicesTest, AFailingReadEndsTheReaderUntilTheNextDeviceChange) {
  HidDevices& hid = devices(
      "device /dev/hidraw2 0554 1001 000C 0001\n"
      "0 00 04\n"
      "fail\n"
      "0 00 08\n");
  hid.RegisterHIDDevices(nullptr);
  ASSERT_TRUE(events(2));
  ASSERT_TRUE(waitUntil([&] { return log_.contains("[PowerMic3] Reader thread exiting"); }));
  EXPECT_TRUE(log_.contains("[PowerMic3] ReadFile failed"));
  EXPECT_EQ(module_.summary(), (std::vector<std::string>{"Record pressed", "Record released"}));
  hid.RestartHIDReaders();
  EXPECT_TRUE(log_.contains("[DeviceChange] Nuance PowerMic III found \u2014 starting reader"));
  ASSERT_TRUE(events(3));
  EXPECT_EQ(module_.summary().back(), "NextField pressed");
}

TEST_F(HidDevicesTest, AFailedOpenNamesItsCause) {
  struct Case {
    int error;
    const char* logged;
  };
  for (const Case& c : {Case{EACCES, "[PowerMic4] Failed to open device: error=13 (ACCESS_DENIED)"},
                        Case{EBUSY, "[PowerMic4] Failed to open device: error=16 (SHARING_VIOLATION)"},
                        Case{EIO, "[PowerMic4] Failed to open device: error=5"}}) {
    devices("device /dev/hidraw3 0554 0064 FF00 0001 open-error=" + std::to_string(c.error) + "\n")
        .RegisterHIDDevices(nullptr);
    ASSERT_TRUE(waitUntil([&] { return log_.contains(c.logged); })) << c.logged;
    devices_.reset();
  }
  EXPECT_FALSE(log_.contains("error=5 ("));
}

TEST_F(HidDevicesTest, AnUnreadableDescriptorCountsAsNoReportIds) {
  devices("device /dev/hidraw4 0911 149A FF00 0001 unreadable\n"
          "0 00 00 00 00 00 00 00 00 01\n")
      .RegisterHIDDevices(nullptr);
  ASSERT_TRUE(events(1));
  EXPECT_EQ(module_.summary(), std::vector<std::string>{"Record pressed"});
  EXPECT_TRUE(log_.contains("[SpeechMike] Report descriptor unreadable; reports taken as without report id"));
}

// The SpeechMike Premium's consumer interface, not held by the direct
// reader, read in place of Raw Input.
TEST_F(HidDevicesTest, RawInputReportsOfAKnownMicrophoneAreDecodedOnTheGuiThread) {
  HidDevices& hid = devices(
      "device /dev/hidraw4 0911 149A FF00 0001\n"
      "device /dev/hidraw5 0911 149A 000C 0001 ids\n"
      "0 01 00\n0 01 01\n0 01 01\n0 01 00\n0 01 01\n"
      "unplug\n");
  hid.RegisterHIDDevices(nullptr);
  ASSERT_TRUE(events(4));
  EXPECT_EQ(module_.summary(),
            (std::vector<std::string>{"Record pressed", "Record released", "Record pressed", "Record released"}));
  EXPECT_EQ(module_.text(0, "source"), "raw_input");
  EXPECT_EQ(module_.text(0, "deviceName"), "Philips SpeechMike Premium");
  EXPECT_EQ(module_.text(0, "action"), "pressHold");
  EXPECT_EQ(module_.text(0, "nativeHint"), "");
  EXPECT_EQ(module_.text(0, "reportSignature"), "01 01 ");
  EXPECT_TRUE(log_.contains("[HID] Device VID=0x0911 PID=0x149A, Report[2]: 01 01 "));
}

TEST_F(HidDevicesTest, RawInputStateIsPerButtonOfAModelAndChecksItsInput) {
  HidDevices& hid = devices("");
  const auto report = [](const char* path, std::uint16_t product, std::vector<std::uint8_t> bytes) {
    return RawHidReport{path, path, 0x0911, product, std::move(bytes)};
  };
  hid.HandleRawInputHidReport(report("/dev/hidraw5", 0x149A, {0x00}));
  hid.HandleRawInputHidReport(report("/dev/hidraw5", 0x7777, {0x00, 0x01}));
  EXPECT_TRUE(log_.contains("[HID] Unknown device - add mapping for VID=0x0911 PID=0x7777 to enable"));
  // Two identical microphones share their buttons' state: the second's
  // press of a Record already down changes nothing, its release ends it.
  hid.HandleRawInputHidReport(report("/dev/hidraw5", 0x149A, {0x00, 0x01}));
  hid.HandleRawInputHidReport(report("/dev/hidraw6", 0x149A, {0x00, 0x01}));
  hid.HandleRawInputHidReport(report("/dev/hidraw6", 0x149A, {0x00, 0x00}));
  uiruntime::testing::drainEvents();
  ASSERT_TRUE(events(2));
  EXPECT_EQ(module_.summary(), (std::vector<std::string>{"Record pressed", "Record released"}));
  EXPECT_NE(module_.text(0, "devicePathHash"), module_.text(1, "devicePathHash"));
  const auto first = std::stoull(module_.text(0, "hidEventId").substr(4));
  EXPECT_EQ(std::stoull(module_.text(1, "hidEventId").substr(4)), first + 1);
  // The state outlives the microphone: a released Record stays released
  // when it goes, and its next press is one event.
  hid.RawInputDeviceRemoved("/dev/hidraw6", "/dev/hidraw6");
  hid.HandleRawInputHidReport(report("/dev/hidraw7", 0x149A, {0x00, 0x00}));
  hid.HandleRawInputHidReport(report("/dev/hidraw7", 0x149A, {0x00, 0x01}));
  uiruntime::testing::drainEvents();
  ASSERT_TRUE(events(3));
  EXPECT_EQ(module_.summary().back(), "Record pressed");
  // One that goes while its Record is down releases it.
  hid.RawInputDeviceRemoved("/dev/hidraw7", "/dev/hidraw7");
  uiruntime::testing::drainEvents();
  ASSERT_TRUE(events(4));
  EXPECT_EQ(module_.summary().back(), "Record released");

  hid.setChannel(nullptr);
  hid.HandleRawInputHidReport(report("/dev/hidraw5", 0x149A, {0x00, 0x01}));
  EXPECT_TRUE(log_.contains("dropped: channel not initialized"));
}

TEST(HashDevicePath, IsFnv1aInLowerCaseHex) {
  EXPECT_EQ(HashDevicePath(""), "cbf29ce484222325");
  EXPECT_EQ(HashDevicePath("a"), "af63dc4c8601ec8c");
}

}  // namespace
