#include "app/tests/qml/hotkey_settings_fixture.h"

#include <QQmlEngine>

#include "app/core/logging/logging_service.h"
#include "app/hotkeys/hotkey_service.h"
#include "app/hotkeys/hotkey_settings_vm.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/hotkeys/fakes/hotkey_fakes.h"
#include "app/tests/store/db/support/run_task.h"
#include "uiruntime/plugins/hotkeys/fake_global_hotkeys.h"

struct HotkeySettingsFixture::World {
  app::test::FakeHotkeyRepo repo;
  uiruntime::FakeGlobalHotkeys facility;
  app::test::RecordedLogging logging;
  app::test::RecordingAnalytics analytics;
  app::HotkeyService service{repo, facility, logging.service};
  std::unique_ptr<app::HotkeySettingsVM> model;
};

HotkeySettingsFixture::HotkeySettingsFixture() = default;
HotkeySettingsFixture::~HotkeySettingsFixture() = default;

QObject* HotkeySettingsFixture::newModel() {
  world_ = std::make_unique<World>();
  app::test::runTask(world_->service.initialize());
  world_->model = std::make_unique<app::HotkeySettingsVM>(world_->repo, world_->service, world_->logging.service,
                                                          world_->analytics);
  app::test::waitUntil([this] { return !world_->model->isLoading() && world_->model->state()->bindings.size() == 9; });
  QQmlEngine::setObjectOwnership(world_->model.get(), QQmlEngine::CppOwnership);
  return world_->model.get();
}

bool HotkeySettingsFixture::hotkeysPaused() const { return world_ && world_->service.isPaused(); }

int HotkeySettingsFixture::registeredHotkeys() const {
  return world_ ? static_cast<int>(world_->facility.registered().size()) : 0;
}

bool HotkeySettingsFixture::settled() { return !world_ || world_->model->tasks().running() == 0; }

void HotkeySettingsFixture::failSaves(bool fail) {
  if (world_) world_->repo.failSaves = fail;
}
