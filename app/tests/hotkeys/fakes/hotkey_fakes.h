#pragma once
// The hotkeys' neighbours for tests: the preference cache as a list, the
// server write that records each request and can hold or fail it, a
// repository of bindings in memory whose loads can be held, and analytics
// that keep the events.
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

#include "app/hotkeys/hotkey_bindings.h"
#include "app/hotkeys/hotkey_repo.h"
#include "app/shell/registration/pending_services.h"
#include "app/tests/core/fakes/manual_gate.h"
#include "app/tests/core/fakes/recording_analytics.h"
#include "base/json.h"

namespace app::test {

// A binding from its parts.
inline HotkeyBinding bound(HotkeyAction action, std::vector<KeyId> modifiers, KeyId key, bool enabled = true) {
  return HotkeyBinding({.action = action, .modifiers = Set<KeyId>(std::move(modifiers)), .key = key, .isEnabled = enabled});
}

class FakePreferenceCache final : public PreferencesLocalDS {
 public:
  std::vector<CachedPreference> readAll() override { return preferences; }
  void remove(std::string_view name) override {
    std::erase_if(preferences, [&](const CachedPreference& p) { return p.name == name; });
  }
  // What a preference sync leaves behind.
  void sync(std::string name, base::Json value) {
    remove(name);
    preferences.push_back({std::move(name), std::move(value)});
  }
  std::vector<CachedPreference> preferences;
};

// Each request is kept; while `hold` is set it waits at a gate of its own
// until the test answers it.
class ScriptedPreferenceWrites final : public PreferencesRepository {
 public:
  struct Request {
    std::string name;
    base::Json value;
    bool updateLocalCache = true;
    std::shared_ptr<ManualGate> gate;
    std::optional<std::string> failure;
    bool answered = false;
  };

  QCoro::Task<Outcome<Unit>> updatePreference(std::string name, base::Json value, bool updateLocalCache) override {
    auto request = std::make_shared<Request>(Request{std::move(name), std::move(value), updateLocalCache,
                                                     std::make_shared<ManualGate>(), failNext, false});
    failNext.reset();
    requests.push_back(request);
    ++inFlight;
    maxInFlight = std::max(maxInFlight, inFlight);
    if (!hold) request->gate->open();
    ManualGate::Awaiter waiting = request->gate->wait();
    co_await waiting;
    --inFlight;
    request->answered = true;
    if (request->failure) co_return makeFailure<ServerFailure>(*request->failure);
    co_return Unit{};
  }

  // Answers the oldest unanswered request, failing it when asked.
  void answer(std::optional<std::string> failure = std::nullopt) {
    for (const auto& r : requests) {
      if (r->answered || !r->gate->waiting()) continue;
      if (failure) r->failure = failure;
      r->gate->open();
      return;
    }
  }

  bool hold = false;
  std::optional<std::string> failNext;
  std::vector<std::shared_ptr<Request>> requests;
  int inFlight = 0;
  int maxInFlight = 0;
};

// The bindings in memory. With `holdLoads`, each load reads the bindings
// at once and hands them over when its gate opens (a slow store).
class FakeHotkeyRepo final : public HotkeyRepo {
 public:
  FakeHotkeyRepo() : bindings(defaultHotkeyBindings()) {}

  QCoro::Task<Outcome<std::vector<HotkeyBinding>>> getBindings() override {
    ++loads;
    if (failLoads) co_return makeFailure<UnknownFailure>("Failed to load hotkey bindings: store closed");
    std::vector<HotkeyBinding> read = bindings;
    if (holdLoads) {
      auto gate = std::make_shared<ManualGate>();
      loadGates.push_back(gate);
      ManualGate::Awaiter waiting = gate->wait();
      co_await waiting;
    }
    co_return read;
  }
  QCoro::Task<Outcome<Unit>> saveBinding(HotkeyBinding binding) override {
    if (failSaves) co_return makeFailure<UnknownFailure>("Failed to save hotkey binding: disk full");
    replace(binding);
    saved.push_back(binding);
    co_return Unit{};
  }
  QCoro::Task<Outcome<Unit>> resetToDefaults() override {
    ++resets;
    bindings = defaultHotkeyBindings();
    co_return Unit{};
  }

  void replace(const HotkeyBinding& binding) {
    for (HotkeyBinding& b : bindings) {
      if (b->action == binding->action) b = binding;
    }
  }
  // Opens the load gates in the order given (indexes into loadGates).
  void releaseLoad(std::size_t index) { loadGates.at(index)->open(); }
  // Every held load, also those that the released ones start.
  void releaseAllLoads() {
    for (std::size_t i = 0; i < loadGates.size(); ++i) {
      const std::shared_ptr<ManualGate> gate = loadGates[i];
      gate->open();
    }
  }

  std::vector<HotkeyBinding> bindings;
  std::vector<HotkeyBinding> saved;
  bool holdLoads = false;
  bool failLoads = false;
  bool failSaves = false;
  int loads = 0;
  int resets = 0;
  std::vector<std::shared_ptr<ManualGate>> loadGates;
};

}  // namespace app::test
