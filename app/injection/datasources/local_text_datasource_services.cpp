// LocalTextDatasource's window, focus and foreground calls, and the
// handler of the desktop program's calls into the module.
#include <cxxabi.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <typeinfo>
#include <utility>

#include "app/core/logging/logging_service.h"
#include "app/injection/automation/text_errors.h"
#include "app/injection/datasources/local_text_datasource.h"
#include "app/targets/field_navigation_intercept.h"
#include "uiruntime/channel/method_channel.h"

namespace app {

namespace {

using uiruntime::ChannelList;
using uiruntime::ChannelMap;
using uiruntime::ChannelValue;
using uiruntime::MethodCall;
using uiruntime::MethodResult;

constexpr const char* kTag = "LocalTextDatasource";

std::string lowerCase(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// The demangled name of what was thrown ("std::invalid_argument").
std::string errorTypeName(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    int status = 0;
    const char* mangled = typeid(e).name();
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(mangled);
  } catch (...) {
    return "unknown error";
  }
}

std::optional<std::string> stringOf(const ChannelValue* value) {
  if (value == nullptr || value->string() == nullptr) return std::nullopt;
  return *value->string();
}

ChannelValue namesArgument(const std::vector<std::string>& exes) {
  ChannelList names;
  names.reserve(exes.size());
  for (const std::string& exe : exes) names.emplace_back(exe);
  return ChannelValue(std::move(names));
}

// A usable executable name of a foreground answer.
bool isForeignExe(const std::optional<std::string>& exe) {
  return exe && !exe->empty() && *exe != "unknown" && !isOwnExecutable(*exe);
}

}  // namespace

FieldNavigationDirection parseFieldNavigationDirection(const std::optional<std::string>& direction) {
  return direction && *direction == "previous" ? FieldNavigationDirection::previous : FieldNavigationDirection::next;
}

bool isOwnExecutable(std::string_view exe) {
  const std::size_t slash = exe.find_last_of("/\\");
  const std::string name = lowerCase(slash == std::string_view::npos ? exe : exe.substr(slash + 1));
  return name == "ovelin_dareduziv.exe" || name.starts_with("ovelin_dareduziv");
}

namespace {

// The datasource with its end of the channel. The channel goes first: its
// handler calls into the datasource.
struct HostTextDatasource {
  HostTextDatasource(uiruntime::Messenger& messenger, LoggingService* logging)
      : datasource(channelInvoke(messenger, std::string(LocalTextDatasource::kChannel)), logging,
                   [this](uiruntime::MethodHandler handler) { incoming = std::move(handler); }),
        channel(messenger, uiruntime::MessengerSide::Engine, std::string(LocalTextDatasource::kChannel)) {
    channel.setMethodCallHandler(std::move(incoming));
  }

  uiruntime::MethodHandler incoming;
  LocalTextDatasource datasource;
  uiruntime::MethodChannel channel;
};

}  // namespace

std::shared_ptr<LocalTextDatasource> hostTextDatasource(uiruntime::Messenger& messenger, LoggingService* logging) {
  auto held = std::make_shared<HostTextDatasource>(messenger, logging);
  return std::shared_ptr<LocalTextDatasource>(held, &held->datasource);
}

LocalTextDatasource::LocalTextDatasource(ChannelInvoke uiAutomation, LoggingService* logging,
                                         const std::function<void(uiruntime::MethodHandler)>& registerIncoming)
    : ui_automation_(std::move(uiAutomation)), logging_(logging) {
  if (!registerIncoming) return;
  registerIncoming([this](MethodCall call, uiruntime::MethodReply reply) {
    auto answer = std::make_shared<uiruntime::MethodReply>(std::move(reply));
    incoming_.spawn([this, call = std::move(call), answer]() -> QCoro::Task<> {
      MethodResult result = co_await handleIncomingCall(call);
      answer->send(std::move(result));
    });
  });
}

void LocalTextDatasource::warn(const std::string& message) const {
  if (logging_ != nullptr) logging_->warning(message, kTag, LogDetails{});
}

QCoro::Task<> LocalTextDatasource::startForegroundAppPolling() {
  try {
    [[maybe_unused]] const std::optional<MethodResult> reply =
        co_await ui_automation_("startForegroundAppPolling", ChannelValue());
  } catch (...) {
  }
}

QCoro::Task<std::map<std::string, std::int64_t>> LocalTextDatasource::collectForegroundAppSamples() {
  std::map<std::string, std::int64_t> samples;
  try {
    const std::optional<ChannelMap> reply = co_await callForMap("collectForegroundAppSamples", ChannelValue());
    if (!reply) co_return samples;
    for (const uiruntime::ChannelMapEntry& entry : reply->entries()) {
      const std::string* name = entry.key.string();
      if (name == nullptr) continue;
      if (const auto* count = entry.value.get<std::int32_t>()) samples[*name] = *count;
      if (const auto* count = entry.value.get<std::int64_t>()) samples[*name] = *count;
    }
  } catch (...) {
    samples.clear();
  }
  co_return samples;
}

QCoro::Task<ForegroundAppRecord> LocalTextDatasource::readForegroundApp() {
  ForegroundAppRecord record;
  try {
    const std::optional<ChannelMap> reply = co_await callForMap("getForegroundApp", ChannelValue());
    if (!reply) co_return record;
    // A key that holds something other than a string (or null) spoils the
    // whole answer.
    const auto field = [&reply](std::string_view key) -> std::optional<std::string> {
      const ChannelValue* value = reply->find(key);
      if (value == nullptr || value->isNull()) return std::nullopt;
      if (value->string() == nullptr) throw ChannelCallError("getForegroundApp: " + std::string(key) + " is not a string");
      return *value->string();
    };
    record.exe = field("exe");
    record.documentKey = field("documentKey");
    record.titleShape = field("titleShape");
    record.windowId = field("windowId");
  } catch (...) {
    record = ForegroundAppRecord{};
  }
  co_return record;
}

QCoro::Task<std::optional<std::string>> LocalTextDatasource::foregroundExe(std::string method) {
  const MethodResult result = co_await call(std::move(method), ChannelValue());
  if (result.isError()) throw ChannelPlatformError(result.errorCode(), result.errorMessage(), result.errorDetails());
  co_return stringOf(&result.value());
}

QCoro::Task<std::optional<std::string>> LocalTextDatasource::resolveAnchoredForegroundAppExe() {
  try {
    std::optional<std::string> anchored = co_await foregroundExe("getAnchoredForegroundAppExe");
    if (isForeignExe(anchored)) co_return anchored;
    std::optional<std::string> current = co_await foregroundExe("getForegroundAppExe");
    if (isForeignExe(current)) co_return current;
  } catch (...) {
  }
  co_return std::nullopt;
}

QCoro::Task<std::set<std::string>> LocalTextDatasource::scanApps(std::string method, std::vector<std::string> exes,
                                                                 std::string warning) {
  std::set<std::string> found;
  std::exception_ptr failure;
  try {
    const MethodResult result = co_await call(method, namesArgument(exes));
    if (result.isError()) {
      failure = std::make_exception_ptr(
          ChannelPlatformError(result.errorCode(), result.errorMessage(), result.errorDetails()));
    } else if (const ChannelList* names = result.value().list()) {
      for (const ChannelValue& name : *names) {
        if (const std::string* text = name.string()) found.insert(*text);
      }
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    warn(warning + errorTypeName(failure));
    found.clear();
  }
  co_return found;
}

QCoro::Task<std::set<std::string>> LocalTextDatasource::findRunningApps(std::vector<std::string> exes) {
  co_return co_await scanApps("findRunningApps", std::move(exes), "Running-app scan failed: ");
}

QCoro::Task<std::set<std::string>> LocalTextDatasource::findAppsWithOpenWindows(std::vector<std::string> exes) {
  co_return co_await scanApps("findAppsWithOpenWindows", std::move(exes), "Open-window scan failed: ");
}

QCoro::Task<std::optional<std::string>> LocalTextDatasource::bringAppWindowForward(std::vector<std::string> exes,
                                                                                   bool preferLastExternal) {
  ChannelMap arguments{{"exes", namesArgument(exes)}, {"preferLastExternal", ChannelValue(preferLastExternal)}};
  const std::optional<MethodResult> reply =
      co_await ui_automation_("bringAppWindowForward", ChannelValue(std::move(arguments)));
  if (!reply) throw ChannelCallError("No answer to bringAppWindowForward on " + std::string(kChannel));
  if (reply->isNotImplemented()) {
    warn("Bringing an EHR window forward is not available here");
    co_return std::nullopt;
  }
  if (reply->isError()) {
    warn("Could not bring an EHR window forward: " + reply->errorCode());
    co_return std::nullopt;
  }
  std::optional<std::string> exe = stringOf(&reply->value());
  if (exe && exe->empty()) co_return std::nullopt;
  co_return exe;
}

QCoro::Task<bool> LocalTextDatasource::openDefaultBrowserWindow() {
  const std::optional<MethodResult> reply = co_await ui_automation_("openDefaultBrowserWindow", ChannelValue());
  if (!reply) throw ChannelCallError("No answer to openDefaultBrowserWindow on " + std::string(kChannel));
  if (reply->isNotImplemented()) {
    warn("Opening the default browser is not available here");
    co_return false;
  }
  if (reply->isError()) {
    warn("Could not open the default browser: " + reply->errorCode());
    co_return false;
  }
  const bool* opened = reply->value().get<bool>();
  co_return opened != nullptr && *opened;
}

QCoro::Task<std::optional<LocalInputDevice>> LocalTextDatasource::chooseInitialMicrophone(
    std::vector<LocalInputDevice> devices) {
  const MethodResult reply = co_await call("getMacInitialMicrophoneID", ChannelValue());
  if (reply.isError()) throw ChannelPlatformError(reply.errorCode(), reply.errorMessage(), reply.errorDetails());
  const std::optional<std::string> id = stringOf(&reply.value());
  if (!id) co_return std::nullopt;
  for (LocalInputDevice& device : devices) {
    if (toUtf8(device->id) == *id) co_return std::move(device);
  }
  co_return std::nullopt;
}

QCoro::Task<bool> LocalTextDatasource::setFieldNavigationKeys(FieldNavigationKeys keys) {
  navigationKeys_ = keys;
  ChannelMap arguments{{"next", fieldNavigationKeyValue(keys->next)},
                       {"previous", fieldNavigationKeyValue(keys->previous)}};
  const std::optional<MethodResult> reply =
      co_await ui_automation_("setFieldNavigationKeys", ChannelValue(std::move(arguments)));
  if (!reply) throw ChannelCallError("No answer to setFieldNavigationKeys on " + std::string(kChannel));
  if (reply->isNotImplemented() || reply->isError()) co_return false;
  const bool* set = reply->value().get<bool>();
  co_return set != nullptr && *set;
}

QCoro::Task<> LocalTextDatasource::setFocusWatchEnabled(bool enabled) {
  const int old = focusWatchCount_;
  focusWatchCount_ = enabled ? old + 1 : std::max(old - 1, 0);
  const bool wanted = focusWatchCount_ > 0;
  // Only a crossing of zero is sent: the desktop program hears the first
  // switch-on and the last switch-off, whatever became of an earlier one.
  if (wanted == (old > 0)) co_return;
  ChannelMap arguments{{"enabled", ChannelValue(wanted)}};
  const MethodResult result = co_await call("setFocusWatchEnabled", ChannelValue(std::move(arguments)));
  if (!result.isError()) focusWatchConfirmed_ = wanted;
}

QCoro::Task<MethodResult> LocalTextDatasource::handleIncomingCall(MethodCall call) {
  try {
    if (call.method == "onHIDButtonEvent") co_return hidHandler_ ? hidHandler_(call) : MethodResult::success();
    co_await dispatchIncoming(call);
  } catch (const std::exception&) {
    warn("Incoming call " + call.method + " failed: " + errorTypeName(std::current_exception()));
  } catch (...) {
    warn("Incoming call " + call.method + " failed");
  }
  co_return MethodResult::success();
}

QCoro::Task<> LocalTextDatasource::dispatchIncoming(const MethodCall& call) {
  const ChannelMap* arguments = call.arguments.map();
  const auto argument = [arguments](std::string_view key) -> const ChannelValue* {
    return arguments != nullptr ? arguments->find(key) : nullptr;
  };
  if (call.method == "onMacroTabNavigation") {
    std::optional<std::string> direction = stringOf(argument("direction"));
    if (navigationHandler_) {
      navigationHandler_(direction.value_or("next"));
      co_return;
    }
    co_await navigateWithoutHandler(std::move(direction));
  } else if (call.method == "onDareduzivKeyUp") {
    if (keyUpHandler_) keyUpHandler_();
  } else if (call.method == "onFocusChanged") {
    if (!focusChanges_.empty()) focusChanges_.notify();
  } else if (call.method == "onAudioDevicesChanged") {
    if (!audioDevicesHandler_) co_return;
    std::optional<std::int64_t> sequence;
    if (const ChannelValue* value = argument("deviceChangeSeq")) {
      if (const auto* small = value->get<std::int32_t>()) sequence = *small;
      if (const auto* large = value->get<std::int64_t>()) sequence = *large;
    }
    audioDevicesHandler_(sequence);
  }
}

QCoro::Task<> LocalTextDatasource::navigateWithoutHandler(std::optional<std::string> direction) {
  // No field navigation is listening: the key goes back to the application
  // it was taken from, with interception off so that it is not taken again.
  const FieldNavigationKey key = parseFieldNavigationDirection(direction) == FieldNavigationDirection::previous
                                     ? navigationKeys_->previous
                                     : navigationKeys_->next;
  [[maybe_unused]] const bool off = co_await setTabInterceptActive(false);
  [[maybe_unused]] const bool pressed =
      co_await simulateKeyPress(static_cast<int>(key->virtualKeyCode), key->alt, key->ctrl, key->shift);
}

}  // namespace app
