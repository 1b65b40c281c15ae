/*
 * Builds the audio services, view model, screen model and picker menu in one World over scripted
 * recorders and a clock moved by hand. A new world gets its devices, permission and saved
 * preference first, then the monitor starts, and the models are built last. After that a test
 * steers it by changing the script, the clock or the phone, and reads back what the recorder and
 * the store hold.
 */
#include "app/tests/qml/audio_settings_fixture.h"

#include <QQmlEngine>

#include "app/hotkeys/audio/audio_device_monitor.h"
#include "app/hotkeys/audio/audio_settings_screen_model.h"
#include "app/hotkeys/audio/audio_settings_view_model.h"
#include "app/hotkeys/audio/local_audio_settings.h"
#include "app/hotkeys/audio/local_input_devices.h"
#include "app/hotkeys/audio/mic_selection_coordinator.h"
#include "app/hotkeys/audio/microphone_picker_owner.h"
#include "app/shell/controls/microphone_picker_model.h"
#include "app/tests/core/fakes/fake_scheduler.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/hotkeys/audio/fakes/fake_phone_mic_source.h"
#include "app/tests/store/db/support/signed_in_store.h"
#include "uiruntime/plugins/audio_recorder/fake_audio_recorder.h"

namespace {

// A missing element reads as an empty string, so ["mic-1"] gives the id "mic-1" with an empty
// label.
std::vector<uiruntime::AudioInputDevice> devicesOf(const QVariantList& list) {
  std::vector<uiruntime::AudioInputDevice> out;
  for (const QVariant& entry : list) {
    const QVariantList pair = entry.toList();
    out.push_back({pair.value(0).toString(), pair.value(1).toString()});
  }
  return out;
}

}  // namespace

// The order of the members matters: each service takes references to ones above it, and
// destruction runs backwards, so the owner goes before the menu, screen and view model it was
// built with.
struct AudioSettingsFixture::World {
  app::test::SignedInStore store;
  uiruntime::FakeAudioRecorders recorders;
  app::test::RecordedLogging logging;
  app::test::FakeScheduler clock;
  app::LocalAudioSettings settings{store.secure, recorders.factory(), logging.service};
  // The time source captures `this`, so a World must keep its address; it is held by pointer and
  // not moved.
  app::LocalAudioDeviceMonitor monitor{settings, recorders.factory(), clock, logging.service,
                                       [this] { return clock.now(); }};
  app::MicSelectionCoordinator coordinator{settings, monitor};
  app::test::FakePhoneMicSource phone;
  std::unique_ptr<app::AudioSettingsViewModel> vm;
  std::unique_ptr<app::AudioSettingsScreenModel> screen;
  app::MicrophonePickerModel menu;
  std::unique_ptr<app::MicrophonePickerOwner> owner;

  // The recorder the view model holds (the third one the factory made).
  uiruntime::FakeAudioRecorder& testRecorder() { return *recorders.made().at(2); }
};

AudioSettingsFixture::AudioSettingsFixture() = default;
AudioSettingsFixture::~AudioSettingsFixture() = default;

void AudioSettingsFixture::newWorld(const QVariantList& devices, const QString& savedId, bool permission) {
  // The assignment below makes the new world while the old one still exists. The old models are
  // ended before that, users first: the owner, then the screen, then the view model.
  if (world_) {
    world_->owner.reset();
    world_->screen.reset();
    world_->vm.reset();
  }
  world_ = std::make_unique<World>();
  World& w = *world_;
  w.store.init();
  w.recorders.script().devices = devicesOf(devices);
  w.recorders.script().permission = permission;
  // Saved before the monitor starts, so the preference is already in the store by then. With an
  // empty id nothing is written.
  if (!savedId.isEmpty()) {
    app::test::runTask(w.settings.savePreference(app::preferenceFromLegacyId(savedId.toStdU32String())));
  }
  app::test::runTask(w.monitor.start());
  // The settings and the monitor were handed the same factory earlier; another user of it ahead of
  // the view model could shift the index that testRecorder() reads.
  w.vm = std::make_unique<app::AudioSettingsViewModel>(w.settings, w.monitor, w.coordinator, w.recorders.factory(),
                                                       w.clock);
  w.screen = std::make_unique<app::AudioSettingsScreenModel>(*w.vm);
  w.owner = std::make_unique<app::MicrophonePickerOwner>(*w.vm, w.menu, &w.phone);
  // A parentless QObject returned from an invokable call would otherwise belong to the QML engine,
  // whose garbage collector could delete it. The world owns both, and the menu is a plain member.
  QQmlEngine::setObjectOwnership(w.screen.get(), QQmlEngine::CppOwnership);
  QQmlEngine::setObjectOwnership(&w.menu, QQmlEngine::CppOwnership);
}

QObject* AudioSettingsFixture::screenModel() { return world_ ? world_->screen.get() : nullptr; }
QObject* AudioSettingsFixture::picker() { return world_ ? &world_->menu : nullptr; }

void AudioSettingsFixture::initialize() {
  if (!world_) return;
  world_->screen->initialize();
  // Returns once no screen task is running, so the test sees the state after the load and not
  // during it.
  app::test::waitUntil([this] { return settled(); });
}

void AudioSettingsFixture::setDevices(const QVariantList& devices) {
  world_->recorders.script().devices = devicesOf(devices);
}

void AudioSettingsFixture::setAmplitude(double dbfs) { world_->recorders.script().amplitude_dbfs = dbfs; }
void AudioSettingsFixture::advance(int ms) { world_->clock.advance(std::chrono::milliseconds(ms)); }
bool AudioSettingsFixture::streaming() const { return world_ && world_->testRecorder().streaming(); }

QString AudioSettingsFixture::streamingDevice() const {
  // Checked first so that a stream no longer running is not reported with its device.
  if (!world_ || !world_->testRecorder().streaming()) return {};
  const auto& config = world_->testRecorder().last_config();
  return config ? config->device_id : QString();
}

void AudioSettingsFixture::failStream(const QString& error) { world_->testRecorder().fail_stream(error); }

QString AudioSettingsFixture::savedId() const {
  if (!world_) return {};
  // Read straight from the store under the legacy key, past the settings object, so it shows what
  // was really persisted.
  const auto id = world_->store.secure.read(app::kLegacyDeviceKey);
  return id ? QString::fromStdString(*id) : QString();
}

void AudioSettingsFixture::setPhone(bool attached, bool preferred, bool streaming) {
  world_->phone.set({.peerConnected = attached, .phoneMicPreferred = preferred, .streaming = streaming});
}

bool AudioSettingsFixture::phonePreferred() const { return world_ && world_->phone.state.phoneMicPreferred; }

// Having no world counts as settled, so a wait on this ends at once.
bool AudioSettingsFixture::settled() {
  if (!world_) return true;
  return world_->screen->tasks().running() == 0;
}

QObject* AudioSettingsFixture::switchingPicker(const QVariantList& devices, const QString& selectedId,
                                               const QString& switchingId) {
  auto menu = std::make_unique<app::MicrophonePickerModel>();
  std::vector<app::MicrophoneDeviceEntry> entries;
  for (const auto& d : devicesOf(devices)) entries.push_back({d.id, d.label});
  menu->setDevices(std::move(entries));
  menu->setSelected(selectedId);
  menu->setSwitching(switchingId);
  menu->setPanel({.switching = true, .testing = false, .level = 0.7, .selectedLabel = QString()});
  QQmlEngine::setObjectOwnership(menu.get(), QQmlEngine::CppOwnership);
  // The former menu is destroyed here, once the new one is complete, so a pointer from an earlier
  // call ends with this one.
  switching_ = std::move(menu);
  return switching_.get();
}
