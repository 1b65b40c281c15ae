#include "uiruntime/plugins/tray/x11_tray_announcements.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <utility>

#include <QSocketNotifier>

namespace uiruntime {
namespace {

xcb_atom_t intern(xcb_connection_t* xcb, const std::string& name) {
  xcb_intern_atom_reply_t* reply =
      xcb_intern_atom_reply(xcb, xcb_intern_atom(xcb, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr);
  if (reply == nullptr) return XCB_ATOM_NONE;
  const xcb_atom_t atom = reply->atom;
  std::free(reply);
  return atom;
}

}  // namespace

struct X11TrayAnnouncements::Watch {
  xcb_connection_t* xcb = nullptr;
  xcb_atom_t manager = XCB_ATOM_NONE;
  xcb_atom_t selection = XCB_ATOM_NONE;
  std::function<void()> announced;
  std::unique_ptr<QSocketNotifier> readable;

  ~Watch() {
    readable.reset();
    if (xcb != nullptr) xcb_disconnect(xcb);
  }

  void drain() {
    bool heard = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(xcb)) {
      if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
        const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
        heard = heard || (message->type == manager && message->format == 32 && message->data.data32[1] == selection);
      }
      std::free(event);
    }
    if (heard) announced();
  }
};

X11TrayAnnouncements::X11TrayAnnouncements(std::string display_name, std::function<void()> announced) {
  auto watch = std::make_unique<Watch>();
  int screen_number = 0;
  watch->xcb = xcb_connect(display_name.empty() ? nullptr : display_name.c_str(), &screen_number);
  if (xcb_connection_has_error(watch->xcb) != 0) return;
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(watch->xcb));
  for (int i = 0; i < screen_number && screens.rem > 0; ++i) xcb_screen_next(&screens);
  if (screens.rem == 0) return;
  watch->manager = intern(watch->xcb, "MANAGER");
  watch->selection = intern(watch->xcb, "_NET_SYSTEM_TRAY_S" + std::to_string(screen_number));
  if (watch->manager == XCB_ATOM_NONE || watch->selection == XCB_ATOM_NONE) return;
  // The announcement goes to the root window's structure listeners; this
  // connection's own mask on the root, no other client's, is set.
  const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  xcb_change_window_attributes(watch->xcb, screens.data->root, XCB_CW_EVENT_MASK, &mask);
  xcb_flush(watch->xcb);
  watch->announced = std::move(announced);
  watch->readable = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(watch->xcb), QSocketNotifier::Read);
  Watch* raw = watch.get();
  QObject::connect(watch->readable.get(), &QSocketNotifier::activated, watch->readable.get(), [raw] { raw->drain(); });
  watch_ = std::move(watch);
}

X11TrayAnnouncements::~X11TrayAnnouncements() = default;

bool X11TrayAnnouncements::tray_owned() const {
  if (!watch_) return false;
  xcb_get_selection_owner_reply_t* reply =
      xcb_get_selection_owner_reply(watch_->xcb, xcb_get_selection_owner(watch_->xcb, watch_->selection), nullptr);
  const bool owned = reply != nullptr && reply->owner != XCB_WINDOW_NONE;
  std::free(reply);
  return owned;
}

}  // namespace uiruntime
