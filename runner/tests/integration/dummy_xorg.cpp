/*
 * Starts a private Xorg server and lays out its two monitors, recording the first failure as text.
 * The constructor does the work in order: preconditions, configuration file, a free display
 * number, then the layout through run(), which needs display_ set. Each failing step fills
 * problem_, so an empty problem_ is what marks success. display_ can be set even when problem_ is
 * not empty, if only the layout failed.
 */
#include "runner/tests/integration/dummy_xorg.h"

#include <unistd.h>

#include <QFile>
#include <QProcessEnvironment>

#include "runner/tests/integration/test_desktop.h"
#include "uiruntime/tests/support/event_wait.h"

namespace runner::testing {

DummyXorg::DummyXorg() {
  if (::geteuid() != 0) {
    problem_ = "Xorg with the dummy driver starts as root only";
    return;
  }
  if (!QFile::exists("/usr/lib/xorg/modules/drivers/dummy_drv.so")) {
    problem_ = "no dummy video driver (xserver-xorg-video-dummy)";
    return;
  }
  QFile config(dir_.filePath("xorg.conf"));
  if (!dir_.isValid() || !config.open(QIODevice::WriteOnly)) {
    problem_ = "no folder for the server's configuration";
    return;
  }
  // The virtual screen bounds the later layout: 1920 + 1280 = 3200 fits in 3840, and the taller
  // monitor needs exactly 1080.
  config.write(
      "Section \"Device\"\n Identifier \"dummy\"\n Driver \"dummy\"\n VideoRam 256000\nEndSection\n"
      "Section \"Monitor\"\n Identifier \"m0\"\n HorizSync 5.0-1000.0\n VertRefresh 5.0-200.0\nEndSection\n"
      "Section \"Screen\"\n Identifier \"s0\"\n Device \"dummy\"\n Monitor \"m0\"\n DefaultDepth 24\n"
      " SubSection \"Display\"\n  Depth 24\n  Virtual 3840 1080\n EndSubSection\nEndSection\n");
  // Closing flushes the buffered text, so Xorg reads a complete file.
  config.close();
  for (int number = 380; number < 420 && display_.isEmpty(); ++number) {
    if (QFile::exists(QString("/tmp/.X%1-lock").arg(number))) continue;
    const QString name = QString(":%1").arg(number);
    server_.start("Xorg", {name, "-noreset", "-nolisten", "tcp", "-config", config.fileName(), "-logfile",
                           dir_.filePath("xorg.log")});
    const QString socket = QString("/tmp/.X11-unix/X%1").arg(number);
    // The wait also ends when the server exits, so a failed start moves on to the next number
    // without using up the deadline; the state check then tells the two outcomes apart.
    if (uiruntime::testing::waitUntil(
            [&] { return QFile::exists(socket) || server_.state() == QProcess::NotRunning; }, kDesktopDeadline) &&
        server_.state() == QProcess::Running) {
      display_ = name;
    } else {
      server_.kill();
      // The same QProcess is started again for the next number, which requires the old process to
      // have ended.
      server_.waitForFinished();
    }
  }
  if (display_.isEmpty()) {
    problem_ = "Xorg did not start: " + server_.readAllStandardError().right(400).toStdString();
    return;
  }
  // The order matters: DUMMY1 can only be switched to 1280x1024 once that mode is added to it, and
  // || stops at the first failure.
  if (!run("xrandr", {"--addmode", "DUMMY1", "1280x1024"}) ||
      !run("xrandr", {"--output", "DUMMY0", "--mode", "1920x1080", "--pos", "0x0", "--primary", "--output", "DUMMY1",
                      "--mode", "1280x1024", "--pos", "1920x0"}) ||
      !run("xprop", {"-root", "-f", "_NET_WORKAREA", "32c", "-set", "_NET_WORKAREA", "0, 0, 3200, 1040"})) {
    problem_ = "the monitors could not be arranged";
  }
}

DummyXorg::~DummyXorg() {
  // Runs before the members are destroyed, so the server ends while its folder in dir_ still
  // exists.
  if (server_.state() != QProcess::NotRunning) {
    server_.terminate();
    if (!server_.waitForFinished(kDesktopDeadline.count())) server_.kill();
  }
}


bool DummyXorg::run(const QString& program, const QStringList& arguments) {
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // Set for the child only; the calling process keeps its own DISPLAY.
  environment.insert("DISPLAY", display_);
  process.setProcessEnvironment(environment);
  process.start(program, arguments);
  // A program that cannot start, outlasts the deadline or crashes counts as failed, like a nonzero
  // exit code.
  return process.waitForFinished(kDesktopDeadline.count()) && process.exitStatus() == QProcess::NormalExit &&
         process.exitCode() == 0;
}

}  // namespace runner::testing
