#include "app/hotkeys/field_nav_keys.h"

#include <algorithm>
#include <array>
#include <exception>
#include <utility>

#include "app/core/logging/logging_service.h"
#include "app/core/time/detached_tasks.h"
#include "app/hotkeys/hotkey_bindings.h"
#include "app/hotkeys/hotkey_repo.h"
#include "app/hotkeys/hotkey_service.h"
#include "base/failure.h"

namespace app {

namespace {

constexpr std::string_view kTag = "FieldNavKeys";

using namespace uiruntime::keyids;

struct BrowserName {
  KeyId key;
  const char32_t* name;
};

// The browser's key values of the named keys (for the keypad, the code
// names the browser gives its keys).
constexpr std::array kBrowserNames{
    BrowserName{kBackspace, U"Backspace"},
    BrowserName{kTab, U"Tab"},
    BrowserName{kEnter, U"Enter"},
    BrowserName{kEscape, U"Escape"},
    BrowserName{kDelete, U"Delete"},
    BrowserName{kCapsLock, U"CapsLock"},
    BrowserName{kNumLock, U"NumLock"},
    BrowserName{kScrollLock, U"ScrollLock"},
    BrowserName{kArrowDown, U"ArrowDown"},
    BrowserName{kArrowLeft, U"ArrowLeft"},
    BrowserName{kArrowRight, U"ArrowRight"},
    BrowserName{kArrowUp, U"ArrowUp"},
    BrowserName{kEnd, U"End"},
    BrowserName{kHome, U"Home"},
    BrowserName{kPageDown, U"PageDown"},
    BrowserName{kPageUp, U"PageUp"},
    BrowserName{kInsert, U"Insert"},
    BrowserName{kContextMenu, U"ContextMenu"},
    BrowserName{kPause, U"Pause"},
    BrowserName{kPrintScreen, U"PrintScreen"},
    BrowserName{kNumpadEnter, U"Enter"},
    BrowserName{kNumpadParenLeft, U"NumpadParenLeft"},
    BrowserName{kNumpadParenRight, U"NumpadParenRight"},
    BrowserName{kNumpadMultiply, U"NumpadMultiply"},
    BrowserName{kNumpadAdd, U"NumpadAdd"},
    BrowserName{kNumpadComma, U"NumpadComma"},
    BrowserName{kNumpadSubtract, U"NumpadSubtract"},
    BrowserName{kNumpadDecimal, U"NumpadDecimal"},
    BrowserName{kNumpadDivide, U"NumpadDivide"},
    BrowserName{kNumpadEqual, U"NumpadEqual"},
};

// The one non-blank character of a label, upper-cased; none otherwise.
std::optional<char32_t> singleCharacter(uiruntime::KeyId key) {
  const std::u32string label = uiruntime::keyLabel(key).toUpper().toStdU32String();
  if (label.size() != 1 || label[0] == U' ') return std::nullopt;
  return label[0];
}

FieldNavigationKey chordOf(const HotkeyBinding& binding, int virtualKey) {
  const std::set<uiruntime::ModifierGroup> groups = modifierNames(binding);
  return FieldNavigationKey({.virtualKeyCode = virtualKey,
                             .browserKeyCode = FieldNavKeys::browserKeyCodeFor(binding->key),
                             .ctrl = groups.contains(uiruntime::ModifierGroup::ctrl),
                             .shift = groups.contains(uiruntime::ModifierGroup::shift),
                             .alt = groups.contains(uiruntime::ModifierGroup::alt)});
}

}  // namespace

FieldNavKeys::FieldNavKeys(HotkeyRepo& repo, HotkeyService& service, LoggingService& logging, DetachedTasks& tasks)
    : repo_(repo), service_(service), logging_(logging), tasks_(tasks) {}

FieldNavKeys::~FieldNavKeys() {
  *alive_ = false;
  stop();
}

std::optional<int> FieldNavKeys::virtualKeyCodeFor(uiruntime::KeyId key) {
  if (const uiruntime::KnownKey* known = uiruntime::knownKey(key); known != nullptr && known->virtual_key != 0) {
    return known->virtual_key;
  }
  const std::optional<char32_t> c = singleCharacter(key);
  if (c && ((*c >= U'A' && *c <= U'Z') || (*c >= U'0' && *c <= U'9'))) return static_cast<int>(*c);
  return std::nullopt;
}

std::optional<Text> FieldNavKeys::browserKeyCodeFor(uiruntime::KeyId key) {
  for (const BrowserName& row : kBrowserNames) {
    if (row.key == key) return Text(row.name);
  }
  // Built with += : g++ 12 at -O3 reports a false overlap for a literal
  // plus a temporary string.
  const auto named = [](const char32_t* prefix, std::int64_t number) {
    Text name(prefix);
    name += toText(std::to_string(number));
    return name;
  };
  if (key >= kF1 && key <= kF24) return named(U"F", key - kF1 + 1);
  if (key >= kNumpad0 && key <= kNumpad9) return named(U"Numpad", key - kNumpad0);
  if (key == kSpace) return Text(U"Space");
  const std::optional<char32_t> c = singleCharacter(key);
  if (c && *c >= U'0' && *c <= U'9') {
    Text name(U"Digit");
    name += *c;
    return name;
  }
  if (c && *c >= U'A' && *c <= U'Z') return U"Key" + Text(1, *c);
  return std::nullopt;
}

FieldNavigationKeys FieldNavKeys::deriveKeys(std::span<const HotkeyBinding> bindings) {
  FieldNavigationKeysFields keys;
  const auto chordFor = [&](HotkeyAction action, const FieldNavigationKey& fallback) {
    const auto it = std::find_if(bindings.begin(), bindings.end(),
                                 [&](const HotkeyBinding& b) { return b->action == action && b->isEnabled; });
    if (it == bindings.end()) return fallback;
    const std::optional<int> virtualKey = virtualKeyCodeFor((*it)->key);
    return virtualKey ? chordOf(*it, *virtualKey) : fallback;
  };
  keys.next = chordFor(HotkeyAction::nextField, keys.next);
  keys.previous = chordFor(HotkeyAction::previousField, keys.previous);
  return FieldNavigationKeys(std::move(keys));
}

void FieldNavKeys::addSink(FieldNavKeySink& sink) {
  if (std::find(sinks_.begin(), sinks_.end(), &sink) == sinks_.end()) sinks_.push_back(&sink);
}

void FieldNavKeys::removeSink(FieldNavKeySink& sink) { std::erase(sinks_, &sink); }

QCoro::Task<> FieldNavKeys::start() {
  if (subscription_) co_return;
  const std::shared_ptr<bool> alive = alive_;
  subscription_ = service_.listenToBindings([this, weak = std::weak_ptr<bool>(alive_)](const std::vector<HotkeyBinding>& list) {
    const std::shared_ptr<bool> live = weak.lock();
    if (!live || !*live) return;
    FieldNavigationKeys keys = deriveKeys(list);
    tasks_.spawn([this, keys = std::move(keys)]() -> QCoro::Task<> { return push(keys); });
  });
  const Outcome<std::vector<HotkeyBinding>> loaded = co_await repo_.getBindings();
  if (!*alive) co_return;
  if (!loaded.ok()) {
    logging_.warning("Could not load hotkeys for placeholder navigation; using defaults: " +
                         toUtf8(loaded.failure().message()),
                     kTag, {});
    co_await push(FieldNavigationKeys());
    co_return;
  }
  co_await push(deriveKeys(loaded.value()));
}

void FieldNavKeys::stop() {
  if (subscription_) service_.stopListeningToBindings(*subscription_);
  subscription_.reset();
}

QCoro::Task<> FieldNavKeys::push(FieldNavigationKeys keys) {
  const std::shared_ptr<bool> alive = alive_;
  current_ = keys;
  const std::vector<FieldNavKeySink*> sinks = sinks_;
  for (FieldNavKeySink* sink : sinks) {
    // A sink removed while an earlier one answered is not called.
    if (std::find(sinks_.begin(), sinks_.end(), sink) == sinks_.end()) continue;
    const std::string name = sink->sinkName();
    try {
      const bool accepted = co_await sink->setFieldNavigationKeys(keys);
      if (!*alive) co_return;
      if (!accepted) logging_.debug(name + " did not accept field navigation keys yet", kTag);
    } catch (...) {
      if (!*alive) co_return;
      logging_.warning("Failed to push field navigation keys to " + name, kTag,
                       LogDetails{.code = {}, .context = {}, .data = {}, .error = std::current_exception(), .stackTrace = {}});
    }
  }
}

}  // namespace app
