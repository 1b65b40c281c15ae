// The system check's connection step failing where the machine, not the
// proxy, is at fault, end to end: the real program on the test desktop as
// in the system check's other end to ends (signed in against the
// development proxy, its engine child hearing a private PulseAudio), each
// run's DIAGNOSTIC_RUN event read at the proxy.
//
// A program whose sound configuration names no capture device finds no
// microphone, though the sound server it would reach has a source. A
// program whose accessibility bus (one of the test's own) is killed after
// its page was drawn fails the desktop text channel's check. A program
// whose speech socket address names a TLS listener with a certificate no
// one signed fails the speech socket's check: the handshake reached the
// listener, and nothing passed over it. With no remote session and no
// MEDITECH extension on the machine, or a session that never answers, the
// profiles that need them fail their checks. A program of another user
// holding the MEDITECH extension's port fails the MEDITECH check at once,
// its row naming that user.
#include <QFile>
#include <QJsonArray>
#include <QHostAddress>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>

#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "corvane/tests/support/test_certificates.h"
#include "runner/tests/integration/own_accessibility_bus.h"
#include "runner/tests/integration/system_check_on_x_fixture.h"
#include "runner/tests/support/fake_remote_bridge.h"
#include "runner/tests/support/foreign_user.h"

namespace runner::testing {
namespace {

// The fixture with the check's page opened from the account page's
// "System check" row.
class SystemCheckFaults : public SystemCheckOnX {
 public:
  // The connection checks every profile runs, all passing.
  static std::vector<std::string> commonChecks() {
    std::vector<std::string> checks = connectionChecks();
    checks.pop_back();  // the desktop text channel's, the local profile's own
    return checks;
  }

 protected:
  bool openTheCheck() {
    return clickNamed("Account", true) && press("Setup") && press("Run check") &&
           showsAll({"Can I connect?", "Full check"});
  }
};

// ---------------------------------------------------------------------------
// No capture device.

// The sound configuration the program reads names no card and no device,
// so the sound server's plug-in is not among them either: the program's
// input list is empty while the private PulseAudio still has its source.
class NoCaptureDeviceSystemCheckFaultsOnX : public SystemCheckFaults {
 protected:
  void adjustEnvironment(QProcessEnvironment& environment) override {
    const QString config = folders_.path("tmp") + "/asound.conf";
    QFile file(config);
    written_ = file.open(QIODevice::WriteOnly) && file.write("# No card and no device.\n") > 0;
    environment.insert("ALSA_CONFIG_PATH", config);
  }
  bool written_ = false;
};

TEST_F(NoCaptureDeviceSystemCheckFaultsOnX, TheMicrophoneCheckFailsWithNoCaptureDevice) {
  ASSERT_TRUE(written_);
  ASSERT_TRUE(openTheCheck()) << output().toStdString();
  EXPECT_EQ(checkSetup(), connectionChecks("app_health:fail:mic_missing")) << output().toStdString();
  EXPECT_EQ(lastVerdict(), "notReady");
}

// ---------------------------------------------------------------------------
// The accessibility bus killed: the program's bus is one of the test's own.

class KilledAccessibilityBusSystemCheckFaultsOnX : public SystemCheckFaults {
 protected:
  std::string accessibilityBusAddress() override { return bus_.address(); }
  QProcessEnvironment readerEnvironment() const override {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DBUS_SESSION_BUS_ADDRESS", bus_.sessionAddress());
    return environment;
  }
  void SetUp() override {
    ASSERT_EQ(bus_.problem(), "");
    SystemCheckFaults::SetUp();
  }

  OwnAccessibilityBus bus_;
};

TEST_F(KilledAccessibilityBusSystemCheckFaultsOnX, TheLocalChannelCheckFailsOnceTheAccessibilityBusIsGone) {
  ASSERT_TRUE(openTheCheck()) << output().toStdString();
  // The page's tree is on the bus about to go: "Check setup" is found
  // before, and pressed where it was found.
  const std::optional<Shown> button = scrolledTo("Check setup");
  ASSERT_TRUE(button) << output().toStdString();
  const QPoint at = button->box.center();
  ASSERT_TRUE(bus_.kill());
  EXPECT_EQ(reportedChecksAfter([&] { return pointer_.moveTo(display_.root(), at.x(), at.y()) && pointer_.click(); },
                                "no click at \"Check setup\""),
            connectionChecks("local_channel:fail:local_channel_failed"))
      << output().toStdString();
  EXPECT_EQ(lastVerdict(), "notReady");
}

// ---------------------------------------------------------------------------
// An untrusted TLS listener for the speech socket.

// A TLS listener on loopback whose certificate signs itself: it counts the
// handshakes begun with it and the connections that came through one.
class UntrustedTlsListener {
 public:
  UntrustedTlsListener() {
    const corvane::test::Issued self = corvane::test::issue("127.0.0.1", nullptr, false, "IP:127.0.0.1");
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(QSslCertificate(QByteArray::fromStdString(corvane::test::pem_of(self.cert.get()))));
    config.setPrivateKey(QSslKey(QByteArray::fromStdString(corvane::test::key_pem_of(self.key.get())), QSsl::Ec));
    server_.setSslConfiguration(config);
    QObject::connect(&server_, &QSslServer::startedEncryptionHandshake, [this](QSslSocket*) { ++handshakes_; });
    QObject::connect(&server_, &QTcpServer::pendingConnectionAvailable, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        ++encrypted_;
        socket->deleteLater();
      }
    });
    server_.listen(QHostAddress::LocalHost);
  }
  // The speech socket's address on this listener.
  QString address() const {
    return QStringLiteral("wss://127.0.0.1:%1/v1/tarvik/dareduziv/ws/stt").arg(server_.serverPort());
  }
  bool listening() const { return server_.isListening(); }
  int handshakes() const { return handshakes_; }
  int encrypted() const { return encrypted_; }

 private:
  QSslServer server_;
  int handshakes_ = 0;
  int encrypted_ = 0;
};

class UntrustedSpeechSocketSystemCheckFaultsOnX : public SystemCheckFaults {
 protected:
  void adjustEnvironment(QProcessEnvironment& environment) override {
    environment.insert("VESTREL_STT_WS_URL", listener_.address());
  }
  UntrustedTlsListener listener_;
};

TEST_F(UntrustedSpeechSocketSystemCheckFaultsOnX, TheSpeechSocketCheckFailsAtAnUntrustedCertificate) {
  ASSERT_TRUE(listener_.listening());
  ASSERT_TRUE(openTheCheck()) << output().toStdString();
  const int before = listener_.handshakes();
  EXPECT_EQ(checkSetup(), connectionChecks("vestrel_ws:fail:vestrel_ws_unreachable")) << output().toStdString();
  EXPECT_EQ(lastVerdict(), "notReady");
  // The check's upgrade began a handshake here, and none came through.
  EXPECT_GT(listener_.handshakes(), before);
  EXPECT_EQ(listener_.encrypted(), 0);
}

// ---------------------------------------------------------------------------
// The remote-session and MEDITECH profiles without their peers.

// The connection checks every profile runs, all passing, then `rest`.
std::vector<std::string> commonChecksThen(const std::vector<std::string>& rest) {
  std::vector<std::string> checks = SystemCheckFaults::commonChecks();
  checks.insert(checks.end(), rest.begin(), rest.end());
  return checks;
}

using NoPeerSystemCheckFaultsOnX = SystemCheckFaults;

// More pings than a check's connection attempts and the link's own
// heartbeat send while it runs.
constexpr int kDroppedPings = 40;

// No remote session answers on this machine: the session link is missing
// and its ping, which needs it, is blocked; a link whose session never
// answers fails the ping. No MEDITECH extension ever connects: after the
// check's wait, the bridge is down.
TEST_F(NoPeerSystemCheckFaultsOnX, TheRemoteSessionAndMeditechChecksFailWithoutTheirPeersOrTheirAnswers) {
  ASSERT_TRUE(openTheCheck()) << output().toStdString();
  ASSERT_TRUE(press("Citrix remote desktop")) << output().toStdString();
  EXPECT_EQ(checkSetup(), commonChecksThen({"citrix_pipe:fail:citrix_pipe_missing",
                                             "citrix_ping:blocked:citrix_pipe_missing"}))
      << output().toStdString();
  EXPECT_EQ(lastVerdict(), "notReady");
  {
    // A session link whose bridge drops every ping: the link is there, the
    // session does not answer.
    FakeRemoteBridge bridge(std::filesystem::path(folders_.path("runtime").toStdString()) / "OvelinDareduziv");
    for (int ping = 0; ping < kDroppedPings; ++ping) bridge.script("PING", {BridgeAction::close()});
    EXPECT_EQ(checkSetup(), commonChecksThen({"citrix_pipe:pass", "citrix_ping:fail:citrix_ping_failed"}))
        << output().toStdString();
    EXPECT_EQ(lastVerdict(), "notReady");
    EXPECT_GT(bridge.requests("PING").size(), 0u);
  }
  // The session gone, its banner above the page goes too and moves the
  // page up: a press while it moves would miss.
  ASSERT_TRUE(waitUntil([&] { return output().contains("Remote session no longer available"); }, kDesktopDeadline))
      << output().toStdString();

  ASSERT_TRUE(press("Apps on this computer")) << output().toStdString();
  ASSERT_TRUE(press("I\u2019m using the Meditech EHR")) << output().toStdString();
  // The MEDITECH note is written through its extension, not the desktop's
  // text channel.
  EXPECT_EQ(checkSetup(), commonChecksThen({"meditech_bridge:fail:meditech_bridge_down"}))
      << output().toStdString();
  EXPECT_EQ(lastVerdict(), "notReady");
}

// ---------------------------------------------------------------------------
// The MEDITECH extension's port held by another user's program.

// Another user's program (uid 65534) listens on the port first. The
// program, laid out as an install whose secrets.json names that port and an
// extension origin, cannot listen there.
class HeldExtensionPortSystemCheckFaultsOnX : public SystemCheckFaults {
 protected:
  void SetUp() override {
    if (const auto reason = ForeignUser::Unavailable()) GTEST_SKIP() << *reason;
    holder_ = ForeignUser::Listen(0);
    ASSERT_GE(holder_, 0);
    port_ = BoundPort(holder_);
    install_ = std::make_unique<ProgramInstall>(folders_.path("install"));
    ASSERT_TRUE(install_->valid() && install_->linkEngine());
    ASSERT_TRUE(writeDevelopmentProxySecrets(
        install_->folder(), QJsonObject{{"MEDITECH_WS_PORT", port_},
                                        {"MEDITECH_EXTENSION_ORIGINS", QJsonArray{"chrome-extension://a"}}}));
    SystemCheckFaults::SetUp();
  }
  void TearDown() override {
    SystemCheckFaults::TearDown();
    if (holder_ >= 0) ::close(holder_);
  }
  std::unique_ptr<HostProgram> launch() override { return install_->start(environment_, RUNNER_SOURCE_DIR); }

  int holder_ = -1;
  int port_ = 0;
  std::unique_ptr<ProgramInstall> install_;
};

TEST_F(HeldExtensionPortSystemCheckFaultsOnX, TheMeditechCheckWaitsForAnExtensionThatCannotReachTheProgram) {
  const std::string port = std::to_string(port_);
  EXPECT_TRUE(output().contains(QByteArray::fromStdString(
      "[MeditechWs] Port " + port + " is held by another program, of another user (uid 65534)")))
      << output().toStdString();
  ASSERT_TRUE(openTheCheck()) << output().toStdString();
  ASSERT_TRUE(press("I\u2019m using the Meditech EHR")) << output().toStdString();
  EXPECT_EQ(checkSetup(), commonChecksThen({"meditech_bridge:fail:meditech_bridge_down"})) << output().toStdString();
  // The failed row, as a screen reader finds it; the copied results say why.
  EXPECT_TRUE(scrolledTo("Meditech browser extension: Setup & connection \u00b7 Failed")) << output().toStdString();
  const std::string why =
      "Meditech extension not connected yet. Open Meditech in your browser, click into a note field (so the Orbisk "
      "extension can talk to Ovelin), then run Check setup again.";
  EXPECT_TRUE(waitUntil([&] {
    if (!press("Copy results")) return false;
    const std::optional<std::string> report = clipboard_.text();
    return report && report->find("meditech_bridge_down msg=" + why) !=
                         std::string::npos;
  })) << clipboard_.text().value_or("(nothing copied)");
}

}  // namespace
}  // namespace runner::testing
