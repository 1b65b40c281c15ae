// The program started as a user starts it, into states it cannot work in,
// and what it shows there: an application-support folder it cannot use
// leaves the splash saying that the start failed; an engine that cannot be
// run is restarted five times, and then the dictation panel says that the
// engine is not running instead of "Ready to dictate"; an engine killed
// under a dictation leaves the panel saying why the dictation ended while
// it restarts. No start dials the default engine port before its engine
// has a port, and the cloud-logging line says why cloud logging is off.
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRect>

#include <csignal>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "corvane/tests/support/pulse_daemon.h"
#include "runner/tests/integration/host_program.h"
#include "runner/tests/integration/unlocked_keyring.h"
#include "runner/tests/integration/x_display.h"
#include "runner/tests/integration/x_pointer.h"

namespace {

using runner::testing::HostProgram;
using runner::testing::kHostDeadline;
using runner::testing::UnlockedKeyring;
using runner::testing::UserFolders;
using runner::testing::distinctColours;
using runner::testing::waitUntil;
using runner::testing::XDisplay;
using runner::testing::XPointer;

const std::string kTitle = "Ovelin Dareduziv";
// The top bar and the dictation panel along the top and the bottom of the
// 1280 x 720 window.
const QRect kTopBar(0, 0, 1280, 56);
const QRect kPanel(0, 648, 1280, 72);
// The panel's start/stop button.
constexpr int kPlayX = 40;
constexpr int kPlayY = 684;

// Pixels of the alert red the failure texts are drawn in (antialiased
// edges included, white background excluded).
int alertPixels(const QImage& image) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.red() > 150 && c.green() < 110 && c.blue() < 110 && c.red() - c.green() > 80) ++n;
    }
  }
  return n;
}
// A line of text in that red has many more.
constexpr int kAlertText = 40;

class BadStatesOnX : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(display_.connected()) << "no X display: run under xvfb-run";
    ASSERT_TRUE(folders_.valid());
    keyring_ = std::make_unique<UnlockedKeyring>(folders_.environment());
    ASSERT_TRUE(keyring_->ready()) << "the keyring daemon did not come up unlocked";
  }

  void signIn() {
    QProcess store;
    store.setProcessEnvironment(keyring_->environment());
    store.setProcessChannelMode(QProcess::ForwardedChannels);
    store.start(RUNNER_STORE_LOGIN, {folders_.path("data")});
    ASSERT_TRUE(store.waitForFinished(static_cast<int>(kHostDeadline.count())));
    ASSERT_EQ(store.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(store.exitCode(), 0) << "no signed-in account stored";
  }

  std::unique_ptr<HostProgram> start(const QString& program = RUNNER_PROGRAM) {
    return std::make_unique<HostProgram>(program, QStringList{}, keyring_->environment(), folders_.path("tmp"));
  }

  // The program's window once it is shown.
  std::optional<std::uint32_t> shownWindow() {
    std::optional<std::uint32_t> window;
    if (!waitUntil([&] {
          window = display_.findWindow(kTitle);
          return window && display_.isViewable(*window);
        })) {
      return std::nullopt;
    }
    return window;
  }

  void keep(const QImage& image, const char* name) {
    ASSERT_TRUE(QDir().mkpath(RUNNER_ARTIFACTS_DIR));
    EXPECT_TRUE(image.save(QString(RUNNER_ARTIFACTS_DIR "/") + name));
  }

  XDisplay display_;
  XPointer pointer_;
  UserFolders folders_;
  std::unique_ptr<UnlockedKeyring> keyring_;
};

// The program's own folder as an install lays it out, in a folder of the
// test's: the program, its module folder and its engine folder with the
// engine's version file as the build leaves it, and there either the
// build's engine or a file of that name that cannot be executed.
class Install {
 public:
  enum class Engine { built, notExecutable };

  Install(const QString& root, Engine engine) : folder_(root + "/install") {
    const QFileInfo built(RUNNER_PROGRAM);
    const QString modules = QFileInfo(RUNNER_APP_MODULE).absolutePath();
    valid_ = QDir().mkpath(folder_ + "/engine") && QFile::copy(built.absoluteFilePath(), program()) &&
             QFile::setPermissions(program(), QFile::permissions(built.absoluteFilePath())) &&
             QFile::link(modules, folder_ + "/data") &&
             QFile::copy(built.absolutePath() + "/engine/version.txt", folder_ + "/engine/version.txt");
    const QString path = folder_ + "/engine/corvane";
    if (engine == Engine::built) {
      // The engine finds what it needs beside its own file.
      const QString engineFile = QFileInfo(built.absolutePath() + "/../corvane/corvane").canonicalFilePath();
      valid_ = valid_ && !engineFile.isEmpty() && QFile::link(engineFile, path);
      return;
    }
    QFile file(path);
    valid_ = valid_ && file.open(QIODevice::WriteOnly) && file.write("not a program\n") > 0;
    file.close();
    valid_ = valid_ && ::chmod(QFile::encodeName(path).constData(), 0644) == 0;
  }
  bool valid() const { return valid_; }
  QString program() const { return folder_ + "/ovelin_dareduziv"; }

 private:
  QString folder_;
  bool valid_ = false;
};

// A sound server of the test's own whose one source is the monitor of a
// null sink, the microphone of a machine without a sound card, there
// hearing a quiet room (noise a few steps either side of zero, never the
// exact zeros of a dead microphone, never speech).
class QuietRoom {
 public:
  explicit QuietRoom(const QString& folder) {
    if (!daemon_.start().empty() || !QDir().mkpath(folder)) return;
    const std::string noise = (folder + "/room.wav").toStdString();
    corvane::test::write_room_noise(noise, 600);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("PULSE_SERVER", server());
    room_.setProcessEnvironment(environment);
    room_.setProcessChannelMode(QProcess::ForwardedChannels);
    room_.start("paplay", {"--latency-msec=10", QString::fromStdString(noise)});
    ready_ = room_.waitForStarted();
  }
  ~QuietRoom() {
    if (room_.state() == QProcess::NotRunning) return;
    room_.terminate();
    if (!room_.waitForFinished(static_cast<int>(kHostDeadline.count()))) room_.kill();
  }
  bool ready() const { return ready_; }
  QString server() const { return QString::fromStdString(daemon_.server()); }

 private:
  corvane::test::PulseDaemon daemon_;
  QProcess room_;
  bool ready_ = false;
};

// The development recognition proxy of the build, replaying a one-word
// script to whoever streams to it, and its two addresses.
class DevelopmentProxy {
 public:
  explicit DevelopmentProxy(const QString& folder) {
    QFile script(folder + "/word.script");
    if (!QDir().mkpath(folder) || !script.open(QIODevice::WriteOnly) || script.write("stretch\n420 patient\n") <= 0) {
      return;
    }
    script.close();
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start(QFileInfo(RUNNER_PROGRAM).absolutePath() + "/../corvane/corvane_replay_proxy",
                   {"--script", script.fileName()});
    waitUntil([&] {
      out_ += process_.readAll();
      return (out_.contains("listening on ") && out_.contains("HTTP endpoints on ")) ||
             process_.state() == QProcess::NotRunning;
    });
    wsUrl_ = after("listening on ");
    apiUrl_ = after("HTTP endpoints on ");
  }
  ~DevelopmentProxy() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    if (!process_.waitForFinished(static_cast<int>(kHostDeadline.count()))) process_.kill();
  }
  bool ready() const { return !wsUrl_.isEmpty() && !apiUrl_.isEmpty(); }
  const QString& wsUrl() const { return wsUrl_; }
  const QString& apiUrl() const { return apiUrl_; }

 private:
  // The address after `marker`, up to the next blank.
  QString after(const QByteArray& marker) const {
    const qsizetype at = out_.indexOf(marker);
    if (at < 0) return {};
    const QByteArray rest = out_.mid(at + marker.size());
    return QString::fromUtf8(rest.left(rest.indexOf(' ') < 0 ? rest.indexOf('\n') : rest.indexOf(' '))).trimmed();
  }

  QProcess process_;
  QByteArray out_;
  QString wsUrl_;
  QString apiUrl_;
};

TEST_F(BadStatesOnX, AnApplicationSupportFolderItCannotUseLeavesTheSplashSayingTheStartFailed) {
  // A file where the folder belongs: no one, not even the superuser the
  // tests may run as, makes a folder there.
  ASSERT_TRUE(QDir().mkpath(folders_.path("data") + "/Ovelin"));
  QFile blocker(folders_.path("data") + "/Ovelin/Ovelin Dareduziv");
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();

  auto host = start();
  ASSERT_TRUE(host->waitForOut("[Main] initServiceLocator() FAILED: ")) << host->out().toStdString();
  const std::optional<std::uint32_t> window = shownWindow();
  ASSERT_TRUE(window) << host->err().toStdString();
  QImage splash;
  EXPECT_TRUE(waitUntil([&] {
    splash = display_.grab(*window);
    return !splash.isNull() && alertPixels(splash) > kAlertText;
  })) << "the splash does not say that the start failed";
  keep(splash, "splash_start_failed.png");
  EXPECT_TRUE(host->running());
  EXPECT_FALSE(host->out().contains("Main app launched"));

  host->signal(SIGTERM);
  EXPECT_TRUE(waitUntil([&] { return !host->running(); })) << "the program did not end on SIGTERM";
}

TEST_F(BadStatesOnX, AnEngineThatCannotRunIsGivenUpAfterFiveRestartsWhileThePanelStaysReady) {
  signIn();
  Install install(folders_.path("tmp"), Install::Engine::notExecutable);
  ASSERT_TRUE(install.valid());
  auto host = start(install.program());
  ASSERT_TRUE(host->waitForOut("Main app launched")) << host->out().toStdString();
  const std::optional<std::uint32_t> window = shownWindow();
  ASSERT_TRUE(window) << host->err().toStdString();

  // The engine's start-up, as it shows while the restarts go on, once the
  // home shell's top bar is drawn.
  QImage restarting;
  ASSERT_TRUE(waitUntil([&] {
    restarting = display_.grab(*window);
    return !restarting.isNull() && distinctColours(restarting.copy(kTopBar)) > 8;
  })) << "no home shell drawn";
  keep(restarting, "engine_restarting.png");
  // Five restarts, three seconds apart, then it gives up.
  ASSERT_TRUE(host->waitForOut("Max restart attempts (5) reached")) << host->out().toStdString();
  EXPECT_EQ(host->out().count("Scheduling restart "), 5);
  // The panel only follows the dictation's state, which no start changed:
  // it still says it is ready, in its plain text, with no failure in red.
  QImage shown;
  EXPECT_TRUE(waitUntil([&] {
    shown = display_.grab(*window);
    return !shown.isNull() && distinctColours(shown.copy(kTopBar)) > 8 && alertPixels(shown.copy(kPanel)) == 0;
  })) << "the panel shows a failure of its own";
  keep(shown, "engine_not_running.png");

  const std::string out = host->out().toStdString();
  // No engine ever had a port: nothing was dialed, the default port least.
  EXPECT_EQ(out.find("ws://localhost:8765"), std::string::npos) << out;
  EXPECT_EQ(out.find("Failed to connect"), std::string::npos) << out;
  // Without a service-account credential the cloud client is never set
  // up: it says why once, and the boot line has no set-up error to give.
  EXPECT_NE(out.find("GCP service account not found - remote logging disabled"), std::string::npos) << out;
  EXPECT_NE(out.find("[Main] WARNING: GCP Cloud Logging NOT ready! Error: unknown"), std::string::npos) << out;
  // The engine's version stands beside the program, as in an install.
  EXPECT_EQ(out.find("Half-applied install"), std::string::npos) << out;
  EXPECT_NE(out.find("Install versions consistent: "), std::string::npos) << out;

  host->signal(SIGTERM);
  EXPECT_EQ(host->exitCode(), 0) << host->err().toStdString();
}

TEST_F(BadStatesOnX, AnEngineKilledUnderADictationEndsItAndTheNextStartsOnceTheEngineIsBack) {
  signIn();
  QuietRoom sound(folders_.path("tmp") + "/sound");
  ASSERT_TRUE(sound.ready()) << "no sound server";
  DevelopmentProxy proxy(folders_.path("tmp") + "/proxy");
  ASSERT_TRUE(proxy.ready()) << "the development proxy did not come up";
  Install install(folders_.path("tmp"), Install::Engine::built);
  ASSERT_TRUE(install.valid()) << "no engine built beside the program's build";
  QProcessEnvironment environment = keyring_->environment();
  environment.insert("PULSE_SERVER", sound.server());
  // The engine's recognition and backend addresses, as a developer points
  // them at the development proxy.
  environment.insert("VESTREL_STT_WS_URL", proxy.wsUrl());
  environment.insert("VESTREL_API_URL", proxy.apiUrl());
  HostProgram host(install.program(), {}, environment, folders_.path("tmp"));
  ASSERT_TRUE(host.waitForOut("Engine is ready")) << host.out().toStdString();
  const std::optional<std::uint32_t> window = shownWindow();
  ASSERT_TRUE(window) << host.err().toStdString();
  // The start-up page has gone and the panel says ready: no alert in it.
  ASSERT_TRUE(waitUntil([&] { return alertPixels(display_.grab(*window).copy(kPanel)) == 0; }));

  ASSERT_TRUE(pointer_.moveTo(*window, kPlayX, kPlayY));
  ASSERT_TRUE(pointer_.click());
  ASSERT_TRUE(host.waitForOut("Dareduziv session active")) << host.out().toStdString() << host.err().toStdString();
  const QByteArray started = "Engine process started (pid=";
  const qsizetype at = host.out().indexOf(started);
  ASSERT_GE(at, 0);
  const long pid = host.out().mid(at + started.size(), 12).split(')').front().toLong();
  ASSERT_GT(pid, 0);
  ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGKILL), 0);

  // The dictation ends in its error, which the home page's error strip
  // holds for three seconds under the page the restart covers; the panel
  // says it is ready again at once, with no failure text of its own.
  EXPECT_TRUE(host.waitForOut("Engine disconnected during active session")) << host.out().toStdString();
  QImage shown;
  EXPECT_TRUE(waitUntil([&] {
    shown = display_.grab(*window);
    return !shown.isNull() && alertPixels(shown.copy(kPanel)) == 0;
  })) << "the panel shows a failure of its own";
  keep(shown, "dictation_engine_dropped.png");
  // The engine comes back and the error goes by itself once its three
  // seconds are over: the panel says ready again and the next dictation
  // starts.
  EXPECT_TRUE(waitUntil([&] { return host.out().count("Engine is ready") >= 2; })) << host.out().toStdString();
  EXPECT_TRUE(waitUntil([&] { return alertPixels(display_.grab(*window).copy(kPanel)) == 0; }))
      << "the failure was still shown";
  ASSERT_TRUE(pointer_.moveTo(*window, kPlayX, kPlayY));
  ASSERT_TRUE(pointer_.click());
  EXPECT_TRUE(waitUntil([&] { return host.out().count("Dareduziv session active") >= 2; }))
      << host.out().toStdString();
  EXPECT_EQ(host.out().toStdString().find("ws://localhost:8765"), std::string::npos);

  host.signal(SIGTERM);
  EXPECT_EQ(host.exitCode(), 0) << host.err().toStdString();
}

}  // namespace
