#include "runner/overlay/overlay_monitors.h"

#include <xcb/xcb.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include <QGuiApplication>
#include <QScreen>

#include "uiruntime/plugins/screen_info/qt_screen_info.h"

namespace runner {

namespace {

using PropertyReply = std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)>;

xcb_atom_t intern(xcb_connection_t* connection, const char* name) {
  std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
      xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(std::strlen(name)), name),
                            nullptr),
      &std::free);
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

std::vector<std::uint32_t> cardinals(xcb_connection_t* connection, xcb_window_t root, const char* name) {
  const xcb_atom_t atom = intern(connection, name);
  if (atom == XCB_ATOM_NONE) return {};
  PropertyReply reply(
      xcb_get_property_reply(connection, xcb_get_property(connection, 0, root, atom, XCB_ATOM_CARDINAL, 0, 1024), nullptr),
      &std::free);
  if (!reply || reply->type != XCB_ATOM_CARDINAL || reply->format != 32) return {};
  const auto count = static_cast<std::size_t>(xcb_get_property_value_length(reply.get())) / 4;
  const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
  return {data, data + count};
}

PixelRect rounded(const uiruntime::ScreenRect& r) {
  return {static_cast<std::int32_t>(std::lround(r.left)), static_cast<std::int32_t>(std::lround(r.top)),
          static_cast<std::int32_t>(std::lround(r.right)), static_cast<std::int32_t>(std::lround(r.bottom))};
}

// The application's X connection and its root window, none without X11.
std::optional<std::pair<xcb_connection_t*, xcb_window_t>> application_root() {
  auto* x11 = qGuiApp == nullptr ? nullptr : qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* connection = x11 == nullptr ? nullptr : x11->connection();
  if (connection == nullptr) return std::nullopt;
  const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
  if (screens.rem == 0) return std::nullopt;
  return std::pair{connection, screens.data->root};
}

}  // namespace

std::optional<std::optional<std::uint32_t>> ReadNetActiveWindow() {
  const auto root = application_root();
  if (!root) return std::nullopt;
  const auto [connection, window] = *root;
  // One result, returned as it stands: copies of a disengaged inner value
  // are what g++ 12 takes for a read of uninitialised memory.
  std::optional<std::optional<std::uint32_t>> read(std::in_place);
  const xcb_atom_t atom = intern(connection, "_NET_ACTIVE_WINDOW");
  if (atom == XCB_ATOM_NONE) return read;
  PropertyReply reply(
      xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, atom, XCB_ATOM_WINDOW, 0, 1), nullptr),
      &std::free);
  if (reply && reply->type == XCB_ATOM_WINDOW && reply->format == 32 && xcb_get_property_value_length(reply.get()) >= 4) {
    read->emplace(*static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get())));
  }
  return read;
}

NetWorkArea ReadNetWorkArea() {
  NetWorkArea out;
  const auto root_window = application_root();
  if (!root_window) return out;
  const auto [connection, root] = *root_window;
  out.words = cardinals(connection, root, "_NET_WORKAREA");
  const std::vector<std::uint32_t> desktop = cardinals(connection, root, "_NET_CURRENT_DESKTOP");
  if (!desktop.empty()) out.current_desktop = desktop.front();
  return out;
}

namespace {

MonitorRecord describe(const QScreen& screen, const NetWorkArea& net) {
  const double scale = screen.devicePixelRatio();
  const PixelRect monitor = rounded(uiruntime::to_physical(screen.geometry(), screen.geometry().topLeft(), scale));
  return MonitorRecord{screen.name().toStdString(), WorkAreaOnMonitor(net.words, net.current_desktop, monitor),
                       monitor, static_cast<std::uint32_t>(std::lround(96.0 * scale))};
}

}  // namespace

std::vector<MonitorRecord> ListMonitors() {
  std::vector<MonitorRecord> out;
  const NetWorkArea net = ReadNetWorkArea();
  for (const QScreen* screen : QGuiApplication::screens()) out.push_back(describe(*screen, net));
  if (out.empty()) out.push_back(MonitorRecord{{}, {0, 0, 1, 1}, {0, 0, 1, 1}, 96});
  return out;
}

std::optional<MonitorRecord> PrimaryMonitor() {
  const QScreen* primary = QGuiApplication::primaryScreen();
  if (primary == nullptr) return std::nullopt;
  return describe(*primary, ReadNetWorkArea());
}

}  // namespace runner
