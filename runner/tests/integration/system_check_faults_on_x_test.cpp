// The system check's connection step failing where the machine, not the
// proxy, is at fault, end to end: the real program on the test desktop as
// in the system check's other end to ends (signed in against the
// development proxy, its engine child hearing a private PulseAudio), each
// run's DIAGNOSTIC_RUN event read at the proxy.
//
// A program whose sound configuration names no capture device finds no
// microphone, though the sound server it would reach has a source.
#include <QFile>
#include <QProcessEnvironment>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runner/tests/integration/system_check_on_x_fixture.h"

namespace runner::testing {
namespace {

// The fixture with the check's page opened from the account page's
// "System check" row.
class SystemCheckFaults : public SystemCheckOnX {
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

}  // namespace
}  // namespace runner::testing
