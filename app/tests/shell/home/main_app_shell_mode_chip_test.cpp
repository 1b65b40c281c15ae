// The dictation panel's mode chip and its menu in the program's
// composition, over the EHR targets as the registry builds them on the
// desktop program's channels: the chip and the Citrix option follow the
// remote session, and choosing Citrix or Local connects or disconnects it.
#include "app/shell/home/main_app_shell.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include <QVariantMap>

#include "app/core/logging/logging_service.h"
#include "app/injection/datasources/local_text_datasource.h"
#include "app/shell/home/home_view_model.h"
#include "app/store/db/secure_storage.h"
#include "app/targets/citrix/citrix_channel.h"
#include "app/targets/ehr_target_world.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/shell/support/registration_world.h"
#include "app/tests/store/db/support/run_task.h"
#include "app/tests/targets/fakes/desktop_end.h"

namespace app::test {
namespace {

using uiruntime::ChannelMap;
using uiruntime::ChannelValue;
using uiruntime::MethodResult;
using uiruntime::testing::waitUntil;

// Runs the shell against two fake desktop ends on one messenger. The Citrix end answers from
// sessionPresent, so a test makes a session appear by setting that flag and then having the target
// refresh.
class ModeChipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here skips the test body but TearDown still runs, with shell null, so
    // TearDown may only use what the members' initializers built.
    ASSERT_EQ(world.registerAll(), nullptr);
    targets.registerService<EhrTargetWorld>(held);
    held->start();
    shell = std::make_unique<MainAppShell>(world.registry.get<SecureStorage>(), world.registry.get<LoggingService>(),
                                           world.scheduler, std::function<void()>{});
    shell->provideRemoteSessionBanners(targets, world.tasks);
  }
  // The shell goes first and its running tasks are waited out while the target world still exists.
  // The world is then let go by both the registry and held, since either could keep it alive.
  void TearDown() override {
    shell.reset();
    EXPECT_TRUE(waitUntil([&] { return world.tasks.running() == 0; }));
    targets.reset();
    held.reset();
    // The fixture still owns local after the world is gone, so it can be polled here until the
    // focus watch is no longer confirmed.
    EXPECT_TRUE(waitUntil([&] { return !local->focusWatchConfirmed(); }));
  }

  HomeViewModel& home() { return shell->models().homeModel(); }
  // Index 1 is the Citrix row, the same index chooseMode takes. The options are read anew at each
  // call, so polling this sees changes.
  QVariantMap citrixOption() { return home().modeOptions().at(1).toMap(); }

  RegistrationWorld world;
  // Declared ahead of the two ends and the datasource, which are built on it: members are
  // destroyed in reverse order, so the messenger outlives them.
  uiruntime::Messenger messenger;
  DesktopEnd automation{messenger, LocalTextDatasource::kChannel, [](const uiruntime::MethodCall& call) {
                          if (call.method == "getForegroundApp") {
                            return MethodResult::success(ChannelValue(ChannelMap{{"exe", "gtk_field"}}));
                          }
                          if (call.method == "setFocusWatchEnabled") return MethodResult::success(true);
                          return MethodResult::notImplemented();
                        }};
  // The remote session's bridge program, there once the test says so.
  bool sessionPresent = false;
  // The handler captures this and reads sessionPresent at each call, not once at construction.
  // With the flag false, connect is still a successful reply, carrying false. A disconnect leaves
  // the flag alone, so the session stays on offer afterwards.
  DesktopEnd citrix{messenger, CitrixChannel::kChannel, [this](const uiruntime::MethodCall& call) {
                      if (call.method == "isAvailable") return MethodResult::success(sessionPresent);
                      if (call.method == "connect" || call.method == "ping") return MethodResult::success(sessionPresent);
                      if (call.method == "getConnectionInfo") {
                        return MethodResult::success(ChannelValue(ChannelMap{{"connected", sessionPresent}}));
                      }
                      if (call.method == "disconnect") return MethodResult::success(true);
                      return MethodResult::notImplemented();
                    }};
  RecordedLogging targetLogs;
  std::shared_ptr<LocalTextDatasource> local = hostTextDatasource(messenger, &targetLogs.service);
  std::shared_ptr<EhrTargetWorld> held = std::make_shared<EhrTargetWorld>(EhrTargetWorldDeps{
      .messenger = &messenger, .scheduler = world.scheduler, .logging = targetLogs.service, .local = local});
  ServiceRegistry targets;
  std::unique_ptr<MainAppShell> shell;
};

TEST_F(ModeChipTest, TheChipFollowsTheRemoteSessionAndTheMenuConnectsAndDisconnectsIt) {
  EXPECT_EQ(home().modeChipLabel(), "Local");
  EXPECT_EQ(citrixOption().value("subtitle").toString(), "Not detected");
  EXPECT_FALSE(citrixOption().value("interactive").toBool());

  // A remote session shows up on the machine.
  sessionPresent = true;
  // Setting the flag notifies nobody; this refresh makes the target ask the channel again.
  runTask(held->target().refreshRemoteAvailability());
  ASSERT_TRUE(waitUntil([&] { return citrixOption().value("subtitle").toString() == "Available"; }))
      << citrixOption().value("subtitle").toString().toStdString();
  // Fatal, because choosing a row that is not interactive would make the steps below meaningless.
  ASSERT_TRUE(citrixOption().value("interactive").toBool());

  home().chooseMode(1);
  EXPECT_TRUE(waitUntil([&] { return home().modeChipLabel() == "Citrix"; }))
      << "choosing Citrix did not connect: " << home().modeChipLabel().toStdString();
  EXPECT_EQ(home().modeChipSemantics(), "Dareduziv mode: Citrix");
  EXPECT_EQ(citrixOption().value("subtitle").toString(), "Connected");

  // Local, while connected, goes back to this computer.
  home().chooseMode(0);
  // The fake still reports a session here, so the label must return to Local because of the
  // choice, not because the session vanished.
  EXPECT_TRUE(waitUntil([&] { return home().modeChipLabel() == "Local"; }))
      << "choosing Local did not disconnect: " << home().modeChipLabel().toStdString();
}

}  // namespace
}  // namespace app::test
