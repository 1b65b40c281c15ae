#pragma once
// One speech-interface field behind a MEDITECH bridge: the five speech calls
// answer from the field's state (control, text, range) and change it, unless
// a test scripted the reply of a method, which then comes first, one per
// call. Every call is recorded as on a scripted channel. It also is the
// bridge's interception call (recording what it was sent), following the
// connection stream of the bridge it is given.
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/store/records/text.h"
#include "app/targets/field_navigation_intercept.h"
#include "app/targets/meditech/meditech_bridge_base.h"
#include "app/tests/targets/fakes/scripted_meditech_host.h"
#include "app/tests/targets/scripted_channel.h"

namespace app::test {

class ScriptedMeditechField : public FieldNavigationBridge {
 public:
  // The field's state; no control: the extension names none.
  std::optional<std::string> control = "ctl-1";
  Text text = U"abcdef";
  std::optional<std::int64_t> point = 0;
  std::int64_t extent = 0;
  // Scripted replies by method, used before the field's own answer.
  std::map<std::string, std::deque<std::optional<uiruntime::MethodResult>>> scripted;
  // Methods whose call throws instead of answering.
  std::set<std::string> throwing;
  std::vector<ScriptedChannel::Call> calls;
  std::vector<FieldNavigationInterceptRequest> intercepts;
  bool interceptAnswer = true;
  // Whose connection stream the interception follows; none: no reconnects.
  meditech::MeditechBridgeBase* bridge = nullptr;

  ChannelInvoke invoke() {
    return [this](std::string method, uiruntime::ChannelValue arguments) {
      return answer(this, std::move(method), std::move(arguments));
    };
  }

  QCoro::Task<bool> setFieldNavigationIntercept(FieldNavigationInterceptRequest request) override {
    intercepts.push_back(request);
    co_return interceptAnswer;
  }
  std::shared_ptr<void> subscribeConnection(Connection onChange) override {
    if (bridge == nullptr) return {};
    return bridge->listenConnection(std::move(onChange));
  }

  std::vector<ScriptedChannel::Call> callsOf(const std::string& method) const {
    std::vector<ScriptedChannel::Call> out;
    for (const ScriptedChannel::Call& call : calls) {
      if (call.method == method) out.push_back(call);
    }
    return out;
  }

 private:
  static QCoro::Task<std::optional<uiruntime::MethodResult>> answer(ScriptedMeditechField* self, std::string method,
                                                                    uiruntime::ChannelValue arguments) {
    self->calls.push_back(ScriptedChannel::Call{method, arguments});
    if (self->throwing.count(method) != 0) throw std::runtime_error("bridge gone: " + method);
    auto found = self->scripted.find(method);
    if (found != self->scripted.end() && !found->second.empty()) {
      std::optional<uiruntime::MethodResult> reply = found->second.front();
      found->second.pop_front();
      co_return reply;
    }
    co_return self->fieldAnswer(method, arguments);
  }

  std::optional<uiruntime::MethodResult> fieldAnswer(const std::string& method, const uiruntime::ChannelValue& arguments) {
    using uiruntime::ChannelMap;
    using uiruntime::ChannelValue;
    using uiruntime::MethodResult;
    if (method == "meditechGetCurrentControl") return MethodResult::success(ChannelValue(control.value_or("")));
    const ChannelMap* map = arguments.map();
    const ChannelValue* id = map != nullptr ? map->find("controlId") : nullptr;
    const bool ours = control && id != nullptr && id->string() != nullptr && *id->string() == *control;
    if (method == "meditechRead") return ours ? MethodResult::success(ChannelValue(toUtf8(text))) : MethodResult::success();
    if (method == "meditechGetRange") {
      if (!ours || !point) return MethodResult::success();
      return MethodResult::success(ChannelValue(ChannelMap{{"point", ChannelValue(*point)}, {"extent", ChannelValue(extent)}}));
    }
    const auto integer = [map](const char* key) { return *map->find(key)->get<std::int64_t>(); };
    if (method == "meditechSetRange") {
      if (!ours) return MethodResult::success(ChannelValue(false));
      point = integer("point");
      extent = integer("extent");
      return MethodResult::success(ChannelValue(true));
    }
    if (method == "meditechWrite") {
      if (!ours) return MethodResult::success(ChannelValue(false));
      const auto from = static_cast<std::size_t>(integer("point"));
      const auto length = static_cast<std::size_t>(integer("extent"));
      const Text written = toText(*map->find("text")->string());
      text.replace(std::min(from, text.size()), length, written);
      point = static_cast<std::int64_t>(from + written.size());
      extent = 0;
      return MethodResult::success(ChannelValue(true));
    }
    return MethodResult::notImplemented();
  }
};

// The local bridge over one scripted field, on a fake clock, its recorder
// logging apart from the code under test; the extension's reports reach the
// bridge as the desktop program sends them.
struct ScriptedMeditechFieldWorld {
  ScriptedMeditechFieldWorld() { field.bridge = &bridge; }
  ScriptedMeditechFieldWorld(const ScriptedMeditechFieldWorld&) = delete;
  ScriptedMeditechFieldWorld& operator=(const ScriptedMeditechFieldWorld&) = delete;

  ScriptedMeditechField field;
  FakeScheduler scheduler;
  RecordedLogging bridgeLogging;
  meditech::MeditechDiag diag{bridgeLogging.service, scheduler, [this] { return fakeNow(scheduler); }};
  meditech::NativeMeditechBridge bridge{
      meditech::MeditechCallLinks{field.invoke(), diag, scheduler, [this] { return fakeNow(scheduler); }}};
  MeditechHostCalls calls{bridge};

  void reportFocus(bool focused, std::optional<std::string> id) { calls.focus(focused, std::move(id)); }
  void reportConnection(bool connected) { calls.connection(connected); }
};

}  // namespace app::test
