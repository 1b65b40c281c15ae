#include "runner/tests/integration/x_clipboard_reader.h"

#include <cstdlib>
#include <cstring>

#include "runner/tests/integration/test_desktop.h"
#include "uiruntime/tests/support/event_wait.h"

namespace runner::testing {

ClipboardReader::ClipboardReader() : connection_(xcb_connect(nullptr, nullptr)) {
  if (xcb_connection_has_error(connection_) != 0) return;
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
  window_ = xcb_generate_id(connection_);
  xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, screen->root_visual, 0, nullptr);
  clipboard_ = atom("CLIPBOARD");
  property_ = atom("RUNNER_CLIPBOARD_TEST_READ");
  xcb_flush(connection_);
}

ClipboardReader::~ClipboardReader() { xcb_disconnect(connection_); }

xcb_atom_t ClipboardReader::atom(const std::string& name) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr);
  const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(reply);
  return atom;
}

std::string ClipboardReader::atomName(xcb_atom_t atom) {
  xcb_get_atom_name_reply_t* reply = xcb_get_atom_name_reply(connection_, xcb_get_atom_name(connection_, atom), nullptr);
  if (reply == nullptr) return {};
  std::string name(xcb_get_atom_name_name(reply), xcb_get_atom_name_name_length(reply));
  std::free(reply);
  return name;
}

std::optional<std::vector<std::uint8_t>> ClipboardReader::read(xcb_atom_t target) {
  xcb_convert_selection(connection_, window_, clipboard_, target, property_, XCB_CURRENT_TIME);
  xcb_flush(connection_);
  std::optional<bool> converted;
  uiruntime::testing::waitUntil(
      [&] {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
          if ((event->response_type & 0x7f) == XCB_SELECTION_NOTIFY) {
            converted = reinterpret_cast<xcb_selection_notify_event_t*>(event)->property != XCB_ATOM_NONE;
          }
          std::free(event);
        }
        return converted.has_value();
      },
      kDesktopDeadline);
  if (!converted.value_or(false)) return std::nullopt;
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      connection_, xcb_get_property(connection_, 1, window_, property_, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 20),
      nullptr);
  if (reply == nullptr) return std::nullopt;
  const auto* bytes = static_cast<const std::uint8_t*>(xcb_get_property_value(reply));
  const int length = xcb_get_property_value_length(reply);
  std::vector<std::uint8_t> data(bytes, bytes + length);
  std::free(reply);
  return data;
}

std::optional<std::string> ClipboardReader::text() {
  const std::optional<std::vector<std::uint8_t>> data = read(atom("UTF8_STRING"));
  if (!data) return std::nullopt;
  return std::string(data->begin(), data->end());
}

std::vector<std::string> ClipboardReader::targets() {
  std::vector<std::string> names;
  const auto data = read(atom("TARGETS"));
  if (!data) return names;
  for (std::size_t i = 0; i + 4 <= data->size(); i += 4) {
    xcb_atom_t target = 0;
    std::memcpy(&target, data->data() + i, 4);
    names.push_back(atomName(target));
  }
  return names;
}

void ClipboardReader::takeAndKeepSilent() {
  xcb_set_selection_owner(connection_, window_, clipboard_, XCB_CURRENT_TIME);
  xcb_flush(connection_);
}

}  // namespace runner::testing
