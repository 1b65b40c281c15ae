#include "app/tests/qml/handheld_mic_fixture.h"

#include <QQmlEngine>

#include "app/core/time/detached_tasks.h"
#include "app/hotkeys/handheld/handheld_mic_button_config.h"
#include "app/hotkeys/handheld/handheld_mic_customization_vm.h"
#include "app/hotkeys/handheld/hid_service.h"
#include "app/tests/core/fakes/fake_scheduler.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/hotkeys/handheld/handheld_fakes.h"

struct HandheldMicFixture::World {
  explicit World(std::string name) : currentName(std::move(name)) {}
  std::string currentName;
  app::test::RecordedLogging logging;
  app::test::MemoryPreferenceTexts local;
  app::test::CachedServerPreferences cached;
  app::DetachedTasks tasks;
  app::HandheldMicButtonConfig config{app::HandheldMicButtonConfigDeps{
      .local = local, .cachedServer = cached, .repo = nullptr, .detached = tasks, .logging = logging.service}};
  app::PreferredLegacyPowerMic preferred{&local, logging.service};
  app::MicCustomizationActive customizing;
  app::HIDService hid{logging.service};
  app::test::FakeScheduler scheduler;
  std::unique_ptr<app::HandheldMicCustomizationVM> screen;
  std::unique_ptr<app::HandheldMicrophoneCardVM> card;
  int helpOpens = 0;
};

HandheldMicFixture::HandheldMicFixture() = default;
HandheldMicFixture::~HandheldMicFixture() = default;

QObject* HandheldMicFixture::newScreen(const QString& currentName) {
  world_.reset();
  world_ = std::make_unique<World>(currentName.toStdString());
  World* world = world_.get();
  world->screen = std::make_unique<app::HandheldMicCustomizationVM>(app::HandheldMicScreenDeps{
      .config = world->config,
      .preferred = world->preferred,
      .customizing = world->customizing,
      .hid = world->hid,
      .scheduler = world->scheduler,
      .detached = world->tasks,
      .logging = world->logging.service,
      .currentMicrophone = [world]() -> std::optional<app::CurrentMicrophone> {
        if (world->currentName.empty()) return std::nullopt;
        return app::CurrentMicrophone{world->currentName, true};
      },
      .warn = {},
      .openHelp = [world] { ++world->helpOpens; }});
  QQmlEngine::setObjectOwnership(world->screen.get(), QQmlEngine::CppOwnership);
  return world->screen.get();
}

QObject* HandheldMicFixture::newCard(const QString& currentName, bool detected) {
  if (!world_) world_ = std::make_unique<World>("");
  const std::string name = currentName.toStdString();
  world_->card = std::make_unique<app::HandheldMicrophoneCardVM>([name, detected]() -> std::optional<app::CurrentMicrophone> {
    if (name.empty()) return std::nullopt;
    return app::CurrentMicrophone{name, detected};
  });
  QQmlEngine::setObjectOwnership(world_->card.get(), QQmlEngine::CppOwnership);
  return world_->card.get();
}

void HandheldMicFixture::press(const QString& device, int vendorId, const QString& button) {
  if (!world_) return;
  [[maybe_unused]] const uiruntime::MethodResult answer = world_->hid.handleMethodCall(
      {"onHIDButtonEvent", uiruntime::ChannelValue(uiruntime::ChannelMap{
                               {"pressed", uiruntime::ChannelValue(true)},
                               {"deviceName", uiruntime::ChannelValue(device.toStdString())},
                               {"buttonName", uiruntime::ChannelValue(button.toStdString())},
                               {"vendorId", uiruntime::ChannelValue(std::int32_t{vendorId})}})});
}

void HandheldMicFixture::advance(int ms) {
  if (world_) world_->scheduler.advance(std::chrono::milliseconds(ms));
}

bool HandheldMicFixture::customizing() const { return world_ && world_->customizing.value(); }

int HandheldMicFixture::helpOpens() const { return world_ ? world_->helpOpens : 0; }
