#include "uiruntime/plugins/connectivity/connectivity.h"

#include "uiruntime/plugins/enum_names.h"

namespace uiruntime {
namespace {

constexpr EnumNames<ConnectivityKind, 8> kNames{{
    {ConnectivityKind::bluetooth, "bluetooth"},
    {ConnectivityKind::wifi, "wifi"},
    {ConnectivityKind::ethernet, "ethernet"},
    {ConnectivityKind::mobile, "mobile"},
    {ConnectivityKind::vpn, "vpn"},
    {ConnectivityKind::satellite, "satellite"},
    {ConnectivityKind::other, "other"},
    {ConnectivityKind::none, "none"},
}};

}  // namespace

std::string_view wire_value(ConnectivityKind kind) { return name_of(kNames, kind); }

std::optional<ConnectivityKind> parse_connectivity_kind(std::string_view text) { return member_named(kNames, text); }

}  // namespace uiruntime
