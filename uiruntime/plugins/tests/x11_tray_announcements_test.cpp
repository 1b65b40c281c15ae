// An X11 tray started after the program, on a private X server: its
// announcement (the tray selection taken, then MANAGER sent to the root
// window) is heard and the selection found owned; an announcement of
// another selection is not heard.
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "uiruntime/plugins/tests/support/xvfb_server.h"
#include "uiruntime/plugins/tray/x11_tray_announcements.h"
#include "uiruntime/tests/support/event_wait.h"

namespace uiruntime {
namespace {

// A tray manager as the freedesktop system tray protocol has one start: a
// window of its own owns the selection, and the root window is told.
class StandInTray {
 public:
  explicit StandInTray(const std::string& display) {
    xcb_ = xcb_connect(display.c_str(), &screen_number_);
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(xcb_));
    for (int i = 0; i < screen_number_; ++i) xcb_screen_next(&screens);
    root_ = screens.data->root;
    window_ = xcb_generate_id(xcb_);
    xcb_create_window(xcb_, XCB_COPY_FROM_PARENT, window_, root_, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
  }
  ~StandInTray() { xcb_disconnect(xcb_); }

  bool connected() const { return xcb_connection_has_error(xcb_) == 0; }

  void announce(const std::string& selection_name) {
    const xcb_atom_t selection = atom(selection_name);
    xcb_set_selection_owner(xcb_, window_, selection, XCB_CURRENT_TIME);
    xcb_client_message_event_t message;
    std::memset(&message, 0, sizeof message);
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = root_;
    message.type = atom("MANAGER");
    message.data.data32[0] = XCB_CURRENT_TIME;
    message.data.data32[1] = selection;
    message.data.data32[2] = window_;
    xcb_send_event(xcb_, 0, root_, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char*>(&message));
    xcb_flush(xcb_);
  }
  std::string tray_selection() const { return "_NET_SYSTEM_TRAY_S" + std::to_string(screen_number_); }

 private:
  xcb_atom_t atom(const std::string& name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        xcb_, xcb_intern_atom(xcb_, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr);
    const xcb_atom_t value = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return value;
  }

  xcb_connection_t* xcb_ = nullptr;
  int screen_number_ = 0;
  xcb_window_t root_ = 0;
  xcb_window_t window_ = 0;
};

TEST(X11TrayAnnouncements, ATrayTakingTheSelectionLaterIsHeardAndAnotherSelectionIsNot) {
  test::XvfbServer server;
  int heard = 0;
  X11TrayAnnouncements announcements(server.display_name(), [&] { ++heard; });
  ASSERT_TRUE(announcements.watching());
  StandInTray tray(server.display_name());
  ASSERT_TRUE(tray.connected());
  EXPECT_FALSE(announcements.tray_owned());

  // Another manager's announcement (a clipboard manager's, say) first: the
  // tray's, sent after it, is the one counted.
  tray.announce("CLIPBOARD_MANAGER");
  tray.announce(tray.tray_selection());
  ASSERT_TRUE(testing::waitUntil([&] { return heard > 0; }));
  testing::drainEvents();
  EXPECT_EQ(heard, 1);
  EXPECT_TRUE(announcements.tray_owned());
}

TEST(X11TrayAnnouncements, NoDisplayWatchesNothing) {
  X11TrayAnnouncements announcements(":65000", [] {});
  EXPECT_FALSE(announcements.watching());
}

}  // namespace
}  // namespace uiruntime
