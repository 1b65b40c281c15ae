#include "runner/overlay/overlay_window_group.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <QGuiApplication>

namespace runner {

namespace {

// WM_HINTS as ICCCM lays it out: nine 32-bit fields, the group last.
constexpr std::size_t kHintFields = 9;
constexpr std::size_t kGroupField = 8;
constexpr std::uint32_t kWindowGroupHint = 1u << 6;

}  // namespace

void GiveWindowItsOwnGroup(std::uint32_t window) {
  auto* x11 = qGuiApp == nullptr ? nullptr : qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* connection = x11 == nullptr ? nullptr : x11->connection();
  if (connection == nullptr || window == 0) return;
  // The hints Qt wrote (input, initial state) are kept; only the group
  // changes, and Qt's later writes read them back first.
  std::array<std::uint32_t, kHintFields> hints{};
  const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
      xcb_get_property_reply(connection,
                             xcb_get_property(connection, 0, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 0,
                                              static_cast<std::uint32_t>(kHintFields)),
                             nullptr),
      &std::free);
  if (reply) {
    const int length = xcb_get_property_value_length(reply.get());
    std::memcpy(hints.data(), xcb_get_property_value(reply.get()),
                std::min<std::size_t>(static_cast<std::size_t>(std::max(length, 0)), sizeof hints));
  }
  hints[0] |= kWindowGroupHint;
  hints[kGroupField] = window;
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32,
                      static_cast<std::uint32_t>(kHintFields), hints.data());
  xcb_flush(connection);
}

}  // namespace runner
