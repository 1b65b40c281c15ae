// What the network-information readings become, the kind names, the live
// back end, and the fake.
#include <gtest/gtest.h>

#include "uiruntime/plugins/connectivity/fake_connectivity.h"
#include "uiruntime/plugins/connectivity/qt_connectivity.h"
#include "uiruntime/plugins/plugin_error.h"

namespace uiruntime {
namespace {

using Reachability = QNetworkInformation::Reachability;
using Medium = QNetworkInformation::TransportMedium;

TEST(ConnectivityKinds, ReadingsBecomeLinkKinds) {
  struct Case {
    Reachability reachability;
    Medium medium;
    std::optional<ConnectivityKinds> expected;
  };
  const std::array<Case, 9> cases{{
      {Reachability::Unknown, Medium::Ethernet, std::nullopt},
      {Reachability::Disconnected, Medium::Ethernet, ConnectivityKinds{ConnectivityKind::none}},
      {Reachability::Disconnected, Medium::Unknown, ConnectivityKinds{ConnectivityKind::none}},
      {Reachability::Online, Medium::Ethernet, ConnectivityKinds{ConnectivityKind::ethernet}},
      {Reachability::Online, Medium::WiFi, ConnectivityKinds{ConnectivityKind::wifi}},
      {Reachability::Online, Medium::Cellular, ConnectivityKinds{ConnectivityKind::mobile}},
      {Reachability::Site, Medium::Bluetooth, ConnectivityKinds{ConnectivityKind::bluetooth}},
      // A link without a route to the internet is still a link.
      {Reachability::Local, Medium::WiFi, ConnectivityKinds{ConnectivityKind::wifi}},
      {Reachability::Online, Medium::Unknown, ConnectivityKinds{ConnectivityKind::other}},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "reachability " << static_cast<int>(c.reachability) << ", medium "
                                    << static_cast<int>(c.medium));
    EXPECT_EQ(connectivity_kinds(c.reachability, c.medium), c.expected);
  }
}

TEST(ConnectivityKind, NamesReadBackAsTheirKind) {
  const std::array<ConnectivityKind, 8> kinds{ConnectivityKind::bluetooth, ConnectivityKind::wifi,
                                              ConnectivityKind::ethernet,  ConnectivityKind::mobile,
                                              ConnectivityKind::vpn,       ConnectivityKind::satellite,
                                              ConnectivityKind::other,     ConnectivityKind::none};
  for (ConnectivityKind kind : kinds) EXPECT_EQ(parse_connectivity_kind(wire_value(kind)), kind);
  EXPECT_EQ(wire_value(ConnectivityKind::wifi), "wifi");
  EXPECT_EQ(parse_connectivity_kind("WiFi"), std::nullopt);
}

TEST(QtConnectivity, TheLiveCheckAnswersSomeKindOrThrows) {
  QtConnectivity connectivity;
  try {
    EXPECT_FALSE(connectivity.check().empty());
  } catch (const PluginError& e) {
    EXPECT_FALSE(e.message().isEmpty());
  }
}

TEST(FakeConnectivity, ChangesReachListenersAndCheckCanFail) {
  FakeConnectivity connectivity;
  std::vector<ConnectivityKinds> reports;
  const ListenerId id = connectivity.add_listener([&](const ConnectivityKinds& k) { reports.push_back(k); });
  connectivity.change_to({ConnectivityKind::none});
  EXPECT_EQ(connectivity.check(), ConnectivityKinds{ConnectivityKind::none});
  connectivity.remove_listener(id);
  connectivity.change_to({ConnectivityKind::wifi});
  EXPECT_EQ(reports, (std::vector<ConnectivityKinds>{{ConnectivityKind::none}}));
  connectivity.script().fail("check", "back end gone");
  EXPECT_THROW(connectivity.check(), PluginError);
}

}  // namespace
}  // namespace uiruntime
