#include "app/hotkeys/field_nav_keys.h"

#include "app/core/logging/logging_service.h"
#include "app/hotkeys/hotkey_repo.h"
#include "app/hotkeys/hotkey_service.h"

namespace app {

FieldNavKeys::FieldNavKeys(HotkeyRepo& repo, HotkeyService& service, LoggingService& logging, DetachedTasks& tasks)
    : repo_(repo), service_(service), logging_(logging), tasks_(tasks) {}

FieldNavKeys::~FieldNavKeys() {
  *alive_ = false;
  stop();
}

std::optional<int> FieldNavKeys::virtualKeyCodeFor(uiruntime::KeyId key) {
  const uiruntime::KnownKey* known = uiruntime::knownKey(key);
  if (known == nullptr) return std::nullopt;
  if (known->virtual_key != 0) return known->virtual_key;
  return std::nullopt;
}

std::optional<Text> FieldNavKeys::browserKeyCodeFor(uiruntime::KeyId) { return std::nullopt; }

FieldNavigationKeys FieldNavKeys::deriveKeys(std::span<const HotkeyBinding>) { return FieldNavigationKeys(); }

void FieldNavKeys::addSink(FieldNavKeySink& sink) { sinks_.push_back(&sink); }

void FieldNavKeys::removeSink(FieldNavKeySink& sink) { std::erase(sinks_, &sink); }

QCoro::Task<> FieldNavKeys::start() { co_return; }

void FieldNavKeys::stop() {
  if (subscription_) service_.stopListeningToBindings(*subscription_);
  subscription_.reset();
}

QCoro::Task<> FieldNavKeys::push(FieldNavigationKeys keys) {
  current_ = std::move(keys);
  co_return;
}

}  // namespace app
