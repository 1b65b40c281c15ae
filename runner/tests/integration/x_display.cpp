#include "runner/tests/integration/x_display.h"

#include <QSet>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace runner::testing {

namespace {

template <class T>
std::unique_ptr<T, decltype(&std::free)> owned(T* reply) {
  return std::unique_ptr<T, decltype(&std::free)>(reply, &std::free);
}

}  // namespace

int distinctColours(const QImage& image) {
  QSet<QRgb> colours;
  for (int y = 0; y < image.height(); y += 2) {
    for (int x = 0; x < image.width(); x += 2) colours.insert(image.pixel(x, y));
  }
  return static_cast<int>(colours.size());
}

bool samePicture(const QImage& a, const QImage& b) {
  constexpr int kSteps = 8;
  if (a.isNull() || b.isNull() || a.size() != b.size()) return false;
  const QImage left = a.convertToFormat(QImage::Format_RGB32);
  const QImage right = b.convertToFormat(QImage::Format_RGB32);
  for (int y = 0; y < left.height(); ++y) {
    const auto* l = reinterpret_cast<const QRgb*>(left.constScanLine(y));
    const auto* r = reinterpret_cast<const QRgb*>(right.constScanLine(y));
    for (int x = 0; x < left.width(); ++x) {
      if (std::abs(qRed(l[x]) - qRed(r[x])) > kSteps || std::abs(qGreen(l[x]) - qGreen(r[x])) > kSteps ||
          std::abs(qBlue(l[x]) - qBlue(r[x])) > kSteps) {
        return false;
      }
    }
  }
  return true;
}

XDisplay::XDisplay() {
  int screen_number = 0;
  xcb_connection_t* connection = xcb_connect(nullptr, &screen_number);
  if (xcb_connection_has_error(connection) != 0) {
    xcb_disconnect(connection);
    return;
  }
  connection_ = connection;
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
  for (int i = 0; i < screen_number; ++i) xcb_screen_next(&screens);
  root_ = screens.data->root;
}

XDisplay::~XDisplay() {
  if (connection_ != nullptr) xcb_disconnect(connection_);
}

std::uint32_t XDisplay::atom(const char* name) {
  auto reply = owned(xcb_intern_atom_reply(
      connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
  return reply ? reply->atom : 0;
}

std::string XDisplay::title(std::uint32_t window) {
  for (std::uint32_t property : {atom("_NET_WM_NAME"), static_cast<std::uint32_t>(XCB_ATOM_WM_NAME)}) {
    auto reply = owned(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
        nullptr));
    if (!reply || xcb_get_property_value_length(reply.get()) <= 0) continue;
    return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                       static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
  }
  return {};
}

std::optional<std::uint32_t> XDisplay::findWindow(const std::string& wanted) {
  if (!connected()) return std::nullopt;
  std::vector<std::uint32_t> pending{root_};
  while (!pending.empty()) {
    const std::uint32_t window = pending.back();
    pending.pop_back();
    if (window != root_ && title(window) == wanted) return window;
    auto tree = owned(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr));
    if (!tree) continue;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    pending.insert(pending.end(), children, children + xcb_query_tree_children_length(tree.get()));
  }
  return std::nullopt;
}

bool XDisplay::isViewable(std::uint32_t window) {
  auto attributes = owned(
      xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window), nullptr));
  return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

std::optional<std::pair<int, int>> XDisplay::size(std::uint32_t window) {
  auto geometry = owned(xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr));
  if (!geometry) return std::nullopt;
  return std::make_pair(static_cast<int>(geometry->width), static_cast<int>(geometry->height));
}

std::uint32_t XDisplay::inputFocus() {
  auto focus = owned(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
  return focus ? focus->focus : 0;
}

std::uint32_t XDisplay::topLevelAt(int x, int y) {
  auto at = owned(xcb_translate_coordinates_reply(
      connection_,
      xcb_translate_coordinates(connection_, root_, root_, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)),
      nullptr));
  return at ? at->child : 0;
}

bool XDisplay::within(std::uint32_t window, std::uint32_t ancestor) {
  while (window != 0 && window != root_) {
    if (window == ancestor) return true;
    auto tree = owned(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr));
    if (!tree) return false;
    window = tree->parent;
  }
  return false;
}

void XDisplay::requestClose(std::uint32_t window) {
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = window;
  message.type = atom("WM_PROTOCOLS");
  message.data.data32[0] = atom("WM_DELETE_WINDOW");
  message.data.data32[1] = XCB_CURRENT_TIME;
  xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
  xcb_flush(connection_);
}

QImage XDisplay::grab(std::uint32_t window) {
  const auto extent = size(window);
  if (!extent) return {};
  auto image = owned(xcb_get_image_reply(
      connection_,
      xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, static_cast<std::uint16_t>(extent->first),
                    static_cast<std::uint16_t>(extent->second), ~0U),
      nullptr));
  if (!image || image->depth != 24) return {};
  const int length = xcb_get_image_data_length(image.get());
  if (length < extent->first * extent->second * 4) return {};
  return QImage(xcb_get_image_data(image.get()), extent->first, extent->second, extent->first * 4,
                QImage::Format_RGB32)
      .copy();
}

std::vector<std::uint32_t> XDisplay::cardinals(std::uint32_t window, const char* property) {
  auto reply = owned(xcb_get_property_reply(
      connection_, xcb_get_property(connection_, 0, window, atom(property), XCB_ATOM_CARDINAL, 0, 64), nullptr));
  if (!reply || reply->format != 32) return {};
  const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
  return std::vector<std::uint32_t>(values, values + xcb_get_property_value_length(reply.get()) / 4);
}

std::vector<std::uint32_t> XDisplay::viewableWindowsOf(std::int64_t pid) {
  std::vector<std::uint32_t> found;
  if (!connected()) return found;
  std::vector<std::uint32_t> pending{root_};
  while (!pending.empty()) {
    const std::uint32_t window = pending.back();
    pending.pop_back();
    const std::vector<std::uint32_t> owner = cardinals(window, "_NET_WM_PID");
    if (window != root_ && !owner.empty() && owner.front() == pid && isViewable(window)) found.push_back(window);
    auto tree = owned(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr));
    if (!tree) continue;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    pending.insert(pending.end(), children, children + xcb_query_tree_children_length(tree.get()));
  }
  return found;
}

std::optional<QRect> XDisplay::screenRect(std::uint32_t window) {
  const auto extent = size(window);
  auto at = owned(xcb_translate_coordinates_reply(
      connection_, xcb_translate_coordinates(connection_, window, root_, 0, 0), nullptr));
  if (!extent || !at) return std::nullopt;
  return QRect(at->dst_x, at->dst_y, extent->first, extent->second);
}

std::vector<std::uint32_t> XDisplay::frameExtents(std::uint32_t window) {
  std::vector<std::uint32_t> extents = cardinals(window, "_NET_FRAME_EXTENTS");
  if (extents.size() != 4) extents.clear();
  return extents;
}

std::optional<QRect> XDisplay::workArea() {
  const std::vector<std::uint32_t> area = cardinals(root_, "_NET_WORKAREA");
  if (area.size() < 4) return std::nullopt;
  return QRect(static_cast<int>(area[0]), static_cast<int>(area[1]), static_cast<int>(area[2]),
               static_cast<int>(area[3]));
}

std::optional<std::uint32_t> XDisplay::findPopup() {
  const std::vector<std::uint32_t> shown = popups();
  if (shown.empty()) return std::nullopt;
  return shown.front();
}

std::vector<std::uint32_t> XDisplay::popups() {
  std::vector<std::uint32_t> shown;
  if (!connected()) return shown;
  auto tree = owned(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr));
  if (!tree) return shown;
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
    auto attributes = owned(xcb_get_window_attributes_reply(
        connection_, xcb_get_window_attributes(connection_, children[i]), nullptr));
    if (attributes && attributes->override_redirect != 0 && attributes->map_state == XCB_MAP_STATE_VIEWABLE) {
      shown.push_back(children[i]);
    }
  }
  return shown;
}

}  // namespace runner::testing
