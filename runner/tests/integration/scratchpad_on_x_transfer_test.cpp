// The scratchpad's clipboard and transfer on the test desktop: the
// program's own automation (the X clipboard through Qt, the guard's watch on
// the input extension, XTest) answering the channel's calls. Another X
// client reads what the rich-text write published; a click into gtk_field
// chooses it as the destination; a guarded Tab moves its focus and a key of
// the test's own breaks the transfer. Runs on the xcb platform, as the host
// does.
#include <gtest/gtest.h>

#include <QGuiApplication>

#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "runner/tests/integration/desktop_automation.h"
#include "runner/tests/integration/test_desktop.h"
#include "runner/tests/integration/x_clipboard_reader.h"
#include "runner/tests/integration/x_display.h"
#include "runner/tests/integration/x_keyboard.h"
#include "runner/tests/integration/x_pointer.h"
#include "runner/text_automation/x11/xtest_keyboard.h"
#include "uiruntime/tests/support/event_wait.h"

namespace runner::testing {
namespace {

using uiruntime::ChannelList;
using uiruntime::ChannelMap;
using uiruntime::ChannelValue;
using uiruntime::MethodResult;
using uiruntime::testing::waitUntil;

// A master device pair plugged in for the test's length, as a hot-plugged
// device changes the input hierarchy.
class PluggedMaster {
 public:
  explicit PluggedMaster(std::string name) : connection_(xcb_connect(nullptr, nullptr)), name_(std::move(name)) {
    struct {
      xcb_input_add_master_t head;
      char name[32];
    } add{};
    add.head.type = XCB_INPUT_HIERARCHY_CHANGE_TYPE_ADD_MASTER;
    add.head.name_len = static_cast<std::uint16_t>(name_.size());
    add.head.send_core = 1;
    add.head.enable = 1;
    add.head.len = static_cast<std::uint16_t>((sizeof add.head + (name_.size() + 3) / 4 * 4) / 4);
    std::memcpy(add.name, name_.data(), std::min(name_.size(), sizeof add.name));
    const xcb_void_cookie_t cookie = xcb_input_xi_change_hierarchy_checked(
        connection_, 1, reinterpret_cast<const xcb_input_hierarchy_change_t*>(&add));
    xcb_generic_error_t* error = xcb_request_check(connection_, cookie);
    plugged_ = error == nullptr;
    std::free(error);
  }
  ~PluggedMaster() {
    if (const std::optional<xcb_input_device_id_t> pointer = masterPointer()) {
      xcb_input_remove_master_t remove{};
      remove.type = XCB_INPUT_HIERARCHY_CHANGE_TYPE_REMOVE_MASTER;
      remove.len = sizeof remove / 4;
      remove.deviceid = *pointer;
      remove.return_mode = XCB_INPUT_CHANGE_MODE_FLOAT;
      xcb_input_xi_change_hierarchy(connection_, 1, reinterpret_cast<const xcb_input_hierarchy_change_t*>(&remove));
      xcb_flush(connection_);
    }
    xcb_disconnect(connection_);
  }
  bool plugged() const { return plugged_; }

 private:
  std::optional<xcb_input_device_id_t> masterPointer() {
    xcb_input_xi_query_device_reply_t* reply = xcb_input_xi_query_device_reply(
        connection_, xcb_input_xi_query_device(connection_, XCB_INPUT_DEVICE_ALL_MASTER), nullptr);
    std::optional<xcb_input_device_id_t> found;
    if (reply == nullptr) return found;
    for (auto it = xcb_input_xi_query_device_infos_iterator(reply); it.rem > 0; xcb_input_xi_device_info_next(&it)) {
      const std::string name(xcb_input_xi_device_info_name(it.data), it.data->name_len);
      if (it.data->type == XCB_INPUT_DEVICE_TYPE_MASTER_POINTER && name.rfind(name_, 0) == 0) {
        found = it.data->deviceid;
      }
    }
    std::free(reply);
    return found;
  }

  xcb_connection_t* connection_;
  std::string name_;
  bool plugged_ = false;
};

class ScratchpadOnXTransfer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    desktop = new TestDesktop;
    automation = new DesktopAutomation;
  }
  static void TearDownTestSuite() {
    delete automation;
    delete desktop;
  }
  void SetUp() override { ASSERT_TRUE(desktop->ready()) << desktop->problem(); }

  std::optional<MethodResult> call(const char* method, ChannelValue argument = {}) {
    return automation->call(method, std::move(argument));
  }
  std::optional<MethodResult> callUntil(const char* method, const MethodResult& wanted) {
    return automation->callUntil(method, {}, [&](const MethodResult& result) { return result == wanted; });
  }
  std::int64_t sequence() {
    const auto answer = call("getScratchpadClipboardSequence");
    const std::int64_t* value = answer ? answer->value().get<std::int64_t>() : nullptr;
    return value != nullptr ? *value : -1;
  }

  static TestDesktop* desktop;
  static DesktopAutomation* automation;
};

TestDesktop* ScratchpadOnXTransfer::desktop = nullptr;
DesktopAutomation* ScratchpadOnXTransfer::automation = nullptr;

TEST_F(ScratchpadOnXTransfer, RichTextIsWhatAnotherClientReadsAndTheMethodsAgree) {
  ClipboardReader reader;
  ASSERT_TRUE(reader.connected());
  const std::string rtf = R"({\rtf1\ansi\deff0 {\b Hello} rich}})";
  const std::vector<std::uint8_t> rtf_bytes(rtf.begin(), rtf.end());
  const std::int64_t before = sequence();
  ASSERT_GE(before, 0);
  ASSERT_EQ(call("writeScratchpadRtf", ChannelMap{{"rtf", rtf_bytes}, {"text", "Hello rich"}}),
            MethodResult::success(nullptr))
      << automation->logText();

  const std::vector<std::string> targets = reader.targets();
  EXPECT_NE(std::find(targets.begin(), targets.end(), "text/rtf"), targets.end());
  EXPECT_NE(std::find(targets.begin(), targets.end(), "text/plain;charset=utf-8"), targets.end());
  EXPECT_EQ(reader.read(reader.atom("text/rtf")), rtf_bytes);
  const std::string text = "Hello rich";
  EXPECT_EQ(reader.read(reader.atom("text/plain;charset=utf-8")), std::vector<std::uint8_t>(text.begin(), text.end()));

  EXPECT_GT(sequence(), before);
  EXPECT_EQ(call("readScratchpadRtf"), MethodResult::success(rtf_bytes));
  EXPECT_EQ(call("readScratchpadText"), MethodResult::success(text));
  EXPECT_EQ(call("readScratchpadTextFast"), MethodResult::success(text));
  const auto described = call("describeScratchpadClipboard");
  ASSERT_TRUE(described && described->isSuccess()) << automation->logText();
  const ChannelList* formats = described->value().get<ChannelList>();
  ASSERT_NE(formats, nullptr);
  const ChannelValue rtf_entry(
      ChannelMap{{"id", static_cast<std::int32_t>(reader.atom("text/rtf"))}, {"name", "text/rtf"}});
  EXPECT_NE(std::find(formats->begin(), formats->end(), rtf_entry), formats->end());

  // Another client takes the clipboard and never answers: a change seen,
  // and the clipboard busy.
  const std::int64_t written = sequence();
  reader.takeAndKeepSilent();
  ASSERT_TRUE(waitUntil([&] { return sequence() > written; }, kDesktopDeadline));
  EXPECT_EQ(call("readScratchpadTextFast"), MethodResult::error("Clipboard error", "Clipboard is busy"));
}

TEST_F(ScratchpadOnXTransfer, AClickChoosesTheDestinationAndAGuardedTabMovesItsFocusUntilAKeyBreaksIt) {
  GtkField field{"scratchpad destination", "entry text", "view text"};
  ASSERT_TRUE(field.waitReady()) << field.errors().toStdString();
  XDisplay display;
  std::optional<std::uint32_t> window;
  ASSERT_TRUE(waitUntil([&] { return (window = display.findWindow(field.title())).has_value(); }, kDesktopDeadline));
  ASSERT_TRUE(TestDesktop::activateWindow(field.title()));

  ASSERT_EQ(call("scratchpadTransferDestination"), MethodResult::success(std::int32_t{3}));
  ASSERT_EQ(call("beginScratchpadDestinationTracking"), MethodResult::success(true)) << automation->logText();
  EXPECT_EQ(call("scratchpadTransferDestination"), MethodResult::success(std::int32_t{0}));
  XPointer pointer;
  ASSERT_TRUE(pointer.connected());
  ASSERT_TRUE(pointer.moveTo(*window, 30, 10));
  ASSERT_TRUE(pointer.click());
  EXPECT_EQ(callUntil("scratchpadTransferDestination", MethodResult::success(std::int32_t{1})),
            MethodResult::success(std::int32_t{1}))
      << automation->logText();

  // Not while the user holds Ctrl (read from the server's keymap).
  text_automation::XTestKeyboard held;
  ASSERT_TRUE(held.sendVirtualKey(0xA2, true));
  EXPECT_EQ(call("beginChosenScratchpadTransfer"), MethodResult::success(false));
  ASSERT_TRUE(held.sendVirtualKey(0xA2, false));

  // The Tab starts from the entry, wherever the click landed.
  ASSERT_TRUE(field.focus(GtkPart::Entry));
  // The click's release may reach the guard after the first begin.
  ASSERT_EQ(callUntil("beginChosenScratchpadTransfer", MethodResult::success(true)), MethodResult::success(true));
  ASSERT_EQ(call("checkScratchpadTransfer"), MethodResult::success(true));
  // A device plugged in now: the guard's watch looks its devices up and
  // selects its events again, and still tells its own keys from the user's.
  PluggedMaster plugged("scratchpad plug");
  ASSERT_TRUE(plugged.plugged());
  EXPECT_EQ(call("simulateKeyPressBatch", ChannelMap{{"vkCode", std::int32_t{0x09}}, {"count", std::int32_t{1}}}),
            MethodResult::success(true));
  EXPECT_EQ(call("checkScratchpadTransfer"), MethodResult::success(true));
  EXPECT_EQ(call("scratchpadTransferTimedOut"), MethodResult::success(false));

  // The test's own key is the user's: it lands in the text view, which the
  // Tab focused, and breaks the transfer.
  XKeyboard keys;
  ASSERT_TRUE(keys.connected());
  ASSERT_TRUE(keys.press(XK_x));
  EXPECT_TRUE(waitUntil([&] { return field.text(GtkPart::View).value_or("").find('x') != std::string::npos; },
                        kDesktopDeadline))
      << field.text(GtkPart::View).value_or("?");
  EXPECT_EQ(field.text(GtkPart::Entry), "entry text");
  EXPECT_EQ(callUntil("checkScratchpadTransfer", MethodResult::success(false)), MethodResult::success(false));
  EXPECT_EQ(call("simulateKeyPress", ChannelMap{{"vkCode", std::int32_t{0x09}}}), MethodResult::success(false));
  EXPECT_EQ(call("endScratchpadTransfer"), MethodResult::success(true));

  // Another program's window comes to the front.
  GtkField other{"scratchpad elsewhere", "other entry", "other view"};
  ASSERT_TRUE(other.waitReady()) << other.errors().toStdString();
  ASSERT_TRUE(TestDesktop::activateWindow(other.title()));
  EXPECT_EQ(callUntil("scratchpadTransferDestination", MethodResult::success(std::int32_t{2})),
            MethodResult::success(std::int32_t{2}));
  EXPECT_EQ(call("endScratchpadDestinationTracking"), MethodResult::success(true));
  EXPECT_EQ(call("scratchpadTransferDestination"), MethodResult::success(std::int32_t{3}));
}

}  // namespace
}  // namespace runner::testing
