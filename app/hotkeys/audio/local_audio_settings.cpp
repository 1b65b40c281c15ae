#include "app/hotkeys/audio/local_audio_settings.h"

#include <exception>
#include <stdexcept>
#include <string>

#include "app/core/logging/logging_service.h"
#include "app/hotkeys/audio/local_input_devices.h"
#include "app/store/db/secure_storage.h"
#include "base/failure.h"

namespace app {

namespace {

constexpr std::string_view kTag = "AudioSettings";

std::string currentErrorText() { return base::failure_message(std::current_exception()); }

LogDetails failureDetails(std::string_view code, std::string_view entity) {
  return {.code = std::string(code),
          .context = {},
          .data = {{"source", std::string("local")}, {"entity", std::string(entity)}},
          .error = std::current_exception(),
          .stackTrace = {}};
}

LogDetails errorOnly() {
  return {.code = {}, .context = {}, .data = {}, .error = std::current_exception(), .stackTrace = {}};
}

}  // namespace

LocalAudioSettings::LocalAudioSettings(SecureStorage& storage, const uiruntime::AudioRecorderFactory& recorders,
                                       LoggingService& logging)
    : storage_(storage), recorder_(recorders()), logging_(logging) {}

LocalAudioSettings::~LocalAudioSettings() {
  if (recorder_) recorder_->dispose();
}

QCoro::Task<Outcome<Unit>> LocalAudioSettings::savePreference(SelectedMicrophonePreference preference) {
  const std::string id = toUtf8(preference->localEndpointId->value);
  try {
    // Neither write may clear the other keys on its way to recovery: a
    // failed save must not sign the user out.
    storage_.writeKeepingOtherKeys(kLegacyDeviceKey, id);
    storage_.writeKeepingOtherKeys(kPreferenceKey, preferenceJsonText(preference));
  } catch (...) {
    const std::string error = currentErrorText();
    logging_.error("Failed to save microphone preference: " + error, kTag,
                   failureDetails("prefs_save_failed", "microphone_preference"));
    co_return Outcome<Unit>(makeFailure<StorageFailure>("Failed to save microphone preference: " + error));
  }
  logging_.info("Saved microphone preference: " + id, kTag);
  co_return Outcome<Unit>(Unit{});
}

std::optional<SelectedMicrophonePreference> LocalAudioSettings::readPreference() {
  if (const std::optional<std::string> json = storage_.read(kPreferenceKey);
      json && !isBlankText(toText(*json))) {
    // A text that is no JSON object fails the read; the older key is read
    // only when the newer form names no device.
    const auto preference = preferenceFromJsonText(*json);
    if (!preference) throw std::runtime_error("the stored microphone preference is not a JSON object");
    if (!isBlankText((*preference)->localEndpointId->value)) return preference;
  }
  if (const std::optional<std::string> legacy = storage_.read(kLegacyDeviceKey);
      legacy && !isBlankText(toText(*legacy))) {
    return preferenceFromLegacyId(toText(*legacy));
  }
  return std::nullopt;
}

QCoro::Task<MicResolution> LocalAudioSettings::getPreference() {
  try {
    std::optional<SelectedMicrophonePreference> preference = readPreference();
    logging_.debug("Retrieved microphone preference: " +
                       (preference ? toUtf8((*preference)->localEndpointId->value) : std::string("none")),
                   kTag);
    co_return MicResolution(std::move(preference));
  } catch (...) {
    const std::string error = currentErrorText();
    logging_.error("Failed to get microphone preference: " + error, kTag,
                   failureDetails("prefs_load_failed", "microphone_preference"));
    co_return MicResolution(makeFailure<StorageFailure>("Failed to load microphone preference: " + error));
  }
}

QCoro::Task<Outcome<std::optional<Text>>> LocalAudioSettings::getSelectedDeviceId() {
  try {
    std::optional<Text> id;
    if (const auto preference = readPreference()) {
      id = (*preference)->localEndpointId->value;
    } else if (const auto legacy = storage_.read(kLegacyDeviceKey)) {
      id = toText(*legacy);
    }
    if (id) logging_.debug("Retrieved selected device ID: " + toUtf8(*id), kTag);
    co_return Outcome<std::optional<Text>>(std::move(id));
  } catch (...) {
    const std::string error = currentErrorText();
    logging_.error("Failed to get selected device: " + error, kTag, failureDetails("prefs_load_failed", "audio_device"));
    co_return Outcome<std::optional<Text>>(makeFailure<StorageFailure>("Failed to load audio preference: " + error));
  }
}

QCoro::Task<Outcome<Unit>> LocalAudioSettings::clearPreference() {
  try {
    storage_.delete_(kLegacyDeviceKey);
    storage_.delete_(kPreferenceKey);
  } catch (...) {
    const std::string error = currentErrorText();
    logging_.error("Failed to clear selected device: " + error, kTag, errorOnly());
    co_return Outcome<Unit>(makeFailure<StorageFailure>("Failed to clear audio preference: " + error));
  }
  logging_.info("Cleared selected device", kTag);
  co_return Outcome<Unit>(Unit{});
}

QCoro::Task<Outcome<std::vector<LocalInputDevice>>> LocalAudioSettings::listDevices() {
  logging_.debug("Fetching available audio devices", kTag);
  try {
    std::vector<LocalInputDevice> devices = localInputDevices(recorder_->list_input_devices());
    logging_.debug("Found " + std::to_string(devices.size()) + " devices", kTag);
    co_return Outcome<std::vector<LocalInputDevice>>(std::move(devices));
  } catch (...) {
    const std::string error = currentErrorText();
    logging_.error("Failed to get devices: " + error, kTag, errorOnly());
    co_return Outcome<std::vector<LocalInputDevice>>(makeFailure<AudioFailure>("Failed to load audio devices: " + error));
  }
}

QCoro::Task<Outcome<bool>> LocalAudioSettings::checkPermission() {
  try {
    const bool granted = recorder_->has_permission();
    logging_.debug(std::string("Mic permission: ") + (granted ? "true" : "false"), kTag);
    co_return Outcome<bool>(granted);
  } catch (...) {
    logging_.error("Failed to check permission: " + currentErrorText(), kTag, errorOnly());
    co_return Outcome<bool>(makeFailure<PermissionFailure>("Failed to check microphone permission"));
  }
}

}  // namespace app
