/*
 * Keeps the handheld microphones' storage and output in memory, so a test can preset what is read
 * and check what was written, pushed or typed. Attempts are recorded before a scripted failure is
 * returned, which means that a failed write, push or key press still shows up. Failures stay in
 * force until the test clears them. Voice commands and keys write into a list the test passes by
 * reference; giving both the same list shows their order, and the list must outlive them.
 */
#pragma once
// Scripted stores and seams of the handheld microphones' tests: local
// preference texts in memory (a read or a write can be made to fail), the
// cached server preferences, the server's preference writes, the voice
// commands and the keys of the focused field (each call a short line in a
// shared list: "voice undo", "key 13", "text \t").
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/hotkeys/handheld/handheld_mic_button_config.h"
#include "app/hotkeys/handheld/hid_button_rules.h"
#include "app/voice_actions/execution/voice_command_actions.h"
#include "app/shell/registration/pending_services.h"

namespace app::test {

class MemoryPreferenceTexts final : public LocalPreferenceTexts {
 public:
  std::optional<std::string> read(std::string_view key) override {
    // A failing read throws, whereas a failing write returns a failure outcome, so callers are
    // tested against both forms.
    if (readThrows) throw std::runtime_error("store closed");
    const auto found = values.find(std::string(key));
    // A missing key gives no value, which differs from a key stored with an empty text.
    if (found == values.end()) return std::nullopt;
    return found->second;
  }
  QCoro::Task<Outcome<Unit>> write(std::string key, std::string value) override {
    // Counted per key, failed attempts included; after a failure the count has grown while the
    // stored value is still the old one.
    ++writes[key];
    if (writeFailure) co_return makeFailure<StorageFailure>(*writeFailure);
    values[key] = value;
    co_return Unit{};
  }

  std::map<std::string, std::string> values;
  std::map<std::string, int> writes;
  bool readThrows = false;
  std::optional<std::string> writeFailure;
};

class CachedServerPreferences final : public PreferencesLocalDS {
 public:
  std::vector<CachedPreference> readAll() override { return cached; }
  // Does nothing, so the cached list stays exactly as the test set it, even after a caller removes
  // a name.
  void remove(std::string_view) override {}
  std::vector<CachedPreference> cached;
};

class RecordingPreferencesRepository final : public PreferencesRepository {
 public:
  QCoro::Task<Outcome<Unit>> updatePreference(std::string name, base::Json value, bool updateLocalCache) override {
    pushes.push_back({std::move(name), std::move(value), updateLocalCache});
    // Answers without waiting, so unlike ScriptedPreferenceWrites it cannot hold a request open.
    if (failure) co_return makeFailure<NetworkFailure>(*failure);
    co_return Unit{};
  }
  struct Push {
    std::string name;
    base::Json value;
    bool updateLocalCache = true;
  };
  std::vector<Push> pushes;
  std::optional<std::string> failure;
};

class ScriptedVoiceCommands final : public VoiceCommandActions {
 public:
  explicit ScriptedVoiceCommands(std::vector<std::string>& calls) : calls_(calls) {}
  ActionTask execute(VoiceCommandAction action, std::optional<VoiceCommandArgs> args) override {
    std::string line = "voice " + std::string(memberName(action));
    // The replacement text follows in brackets when there is one, so a command without it is just
    // "voice" and its name.
    if (args && (*args)->replacementText) line += " [" + toUtf8(*(*args)->replacementText) + "]";
    calls_.push_back(line);
    // The call is recorded when execute() runs, but the failure is read when this lambda runs.
    return ActionTask([this] { return outcome(failure); });
  }
  std::optional<Text> takeLastRemovedDictatedWord() override { return std::nullopt; }
  std::optional<Text> takeTypedBreak() override { return std::nullopt; }
  std::optional<std::string> failure;

 private:
  // Static with the failure passed by value, so the coroutine keeps its own copy and does not
  // depend on this object while it runs.
  static QCoro::Task<Outcome<Unit>> outcome(std::optional<std::string> failure) {
    if (failure) co_return makeFailure<UnknownFailure>(*failure);
    co_return Unit{};
  }
  std::vector<std::string>& calls_;
};

class ScriptedHidKeys final : public HidTextKeys {
 public:
  explicit ScriptedHidKeys(std::vector<std::string>& calls) : calls_(calls) {}
  QCoro::Task<Outcome<Unit>> simulateKeyPress(int virtualKey) override {
    calls_.push_back("key " + std::to_string(virtualKey));
    if (failure) co_return makeFailure<UnknownFailure>(*failure);
    co_return Unit{};
  }
  QCoro::Task<Outcome<Unit>> insertText(Text text) override {
    // Only a text that is exactly one tab is written as a backslash and a t; a tab inside a longer
    // text stays a raw character in the line.
    calls_.push_back("text " + (text == U"\t" ? std::string("\\t") : toUtf8(text)));
    if (failure) co_return makeFailure<UnknownFailure>(*failure);
    co_return Unit{};
  }
  std::optional<std::string> failure;

 private:
  std::vector<std::string>& calls_;
};

}  // namespace app::test
