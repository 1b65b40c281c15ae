#include "app/targets/field_navigation_intercept.h"

#include <utility>

#include "app/store/records/text.h"

namespace app {

namespace {

uiruntime::ChannelValue interceptArguments(const FieldNavigationInterceptRequest& request) {
  return uiruntime::ChannelValue(uiruntime::ChannelMap{
      {"armed", uiruntime::ChannelValue(request.armed)},
      {"next", fieldNavigationKeyValue(request.keys->next)},
      {"previous", fieldNavigationKeyValue(request.keys->previous)},
  });
}

}  // namespace

uiruntime::ChannelValue fieldNavigationKeyValue(const FieldNavigationKey& key) {
  // The desktop program refuses a chord without "vkCode"; "code" travels
  // only when the key has a browser name.
  uiruntime::ChannelMap map{{"vkCode", uiruntime::ChannelValue(key->virtualKeyCode)}};
  if (key->browserKeyCode) map.set(uiruntime::ChannelValue("code"), uiruntime::ChannelValue(toUtf8(*key->browserKeyCode)));
  map.set(uiruntime::ChannelValue("ctrl"), uiruntime::ChannelValue(key->ctrl));
  map.set(uiruntime::ChannelValue("shift"), uiruntime::ChannelValue(key->shift));
  map.set(uiruntime::ChannelValue("alt"), uiruntime::ChannelValue(key->alt));
  return uiruntime::ChannelValue(std::move(map));
}

QCoro::Task<bool> MeditechFieldNavigationBridge::setFieldNavigationIntercept(FieldNavigationInterceptRequest request) {
  co_return co_await callForBoolWithin(meditech_, "meditechSetFieldNavigationIntercept", interceptArguments(request),
                                       scheduler_, kBound);
}

FieldNavigationIntercept::FieldNavigationIntercept(FieldNavigationBridge& bridge, DetachedTasks& tasks)
    : bridge_(bridge), tasks_(tasks) {
  subscription_ = bridge_.subscribeConnection([this](bool connected) {
    if (!connected) return;
    tasks_.spawn([this]() -> QCoro::Task<> { co_await apply(); });
  });
}

QCoro::Task<bool> FieldNavigationIntercept::apply() {
  FieldNavigationInterceptRequest request{keys_, tab_intercept_active_ || macro_mode_active_};
  co_return co_await bridge_.setFieldNavigationIntercept(std::move(request));
}

QCoro::Task<bool> FieldNavigationIntercept::setKeys(FieldNavigationKeys keys) {
  keys_ = std::move(keys);
  co_return co_await apply();
}

QCoro::Task<bool> FieldNavigationIntercept::setTabInterceptActive(bool active) {
  tab_intercept_active_ = active;
  co_await apply();
  co_return true;
}

QCoro::Task<bool> FieldNavigationIntercept::setMacroModeActive(bool active) {
  macro_mode_active_ = active;
  co_await apply();
  co_return true;
}

}  // namespace app
