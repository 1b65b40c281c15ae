/*
 * Builds a main window with an engine on it, registers the plug-ins and installs one recording
 * handler per requested channel. Calls from the engine land in `calls_` in arrival order, and
 * `activeStates` later reduces them to the changes of one flag. The focus methods activate one
 * window or the other and wait until Qt reports the change, so a test can go on from a known focus
 * state.
 */
#include "app/tests/desktop/support/desktop_test_host.h"

#include <utility>

#include "uiruntime/channel/channel_args.h"
#include "uiruntime/channel/messenger.h"
#include "uiruntime/plugins/key_press/xtest_key_press.h"
#include "uiruntime/plugins/plugin_names.h"
#include "uiruntime/plugins/window_manager/qt_window_manager.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app::test {

// Searches depth first, so with duplicate names a match deep under an early child wins over a
// later sibling nearer the root. A null root gives null, which lets callers pass a screen that is
// not loaded yet.
QQuickItem* findNamed(QQuickItem* root, const QString& name) {
  if (root == nullptr) return nullptr;
  if (root->objectName() == name) return root;
  for (QQuickItem* child : root->childItems()) {
    if (QQuickItem* found = findNamed(child, name)) return found;
  }
  return nullptr;
}

DesktopTestHost::DesktopTestHost(std::vector<std::string> channels)
    : window_(std::make_unique<QQuickWindow>()), other_(std::make_unique<QWindow>()) {
  window_->setTitle(QStringLiteral("Ovelin Dareduziv (tests' host)"));
  window_->resize(1100, 760);
  other_->setTitle(QStringLiteral("Another program"));
  other_->setGeometry(1200, 0, 200, 200);
  engine_ = std::make_unique<uiruntime::Engine>(uiruntime::Engine::Options{.name = "main", .arguments = {}, .window = window_.get()});
  window_manager_ = std::make_shared<uiruntime::QtWindowManager>(*window_, [] {});
  keys_ = std::make_shared<uiruntime::XTestKeyPressSimulator>();
  namespace names = uiruntime::plugin_names;
  engine_->plugins().add<uiruntime::WindowManager>(names::kWindowManager, window_manager_);
  engine_->plugins().add<uiruntime::KeyPressSimulator>(names::kKeyPress, keys_);
  for (const std::string& channel : channels) {
    // The handler keeps `this`, which stays valid because the host cannot be copied and its
    // destructor drops the engine first. The channel name is captured by value, since the loop's
    // reference ends with the constructor.
    engine_->messenger().setHandler(uiruntime::MessengerSide::Host, channel,
                                    [this, channel](uiruntime::MethodCall call, uiruntime::MethodReply reply) {
                                      // Recorded before the reply is sent, so whatever the reply
                                      // sets off finds the call already in the list.
                                      calls_.push_back({channel, call.method, call.arguments});
                                      // The desktop program acknowledges the
                                      // in-app target with true; anything
                                      // else would be a refusal.
                                      const bool acknowledged = call.method == "setInAppTextTargetActive";
                                      reply.send(acknowledged ? uiruntime::MethodResult::success(true)
                                                              : uiruntime::MethodResult::success());
                                    });
  }
}

DesktopTestHost::~DesktopTestHost() {
  // The engine goes first, while its window is still there.
  engine_.reset();
  // The manager was built on a reference to the main window, so the host's share of it is released
  // before that window.
  window_manager_.reset();
  other_.reset();
  window_.reset();
}

bool DesktopTestHost::showFocused() {
  window_->show();
  window_->requestActivate();
  // Exposure and activation are reported separately; a test that clicks or types needs the window
  // both drawn on the display and holding the keyboard.
  return uiruntime::testing::waitUntil([this] { return window_->isExposed() && window_->isActive(); });
}

bool DesktopTestHost::focusElsewhere() {
  other_->show();
  other_->requestActivate();
  // Waits for both sides of the change, because the tests depend on the main window being blurred
  // and not just on the other one being active.
  return uiruntime::testing::waitUntil([this] { return other_->isActive() && !window_->isActive(); });
}

std::vector<bool> DesktopTestHost::activeStates(const std::string& method) const {
  std::vector<bool> out;
  for (const RecordedHostCall& call : calls_) {
    if (call.method != method) continue;
    const bool active = uiruntime::ReadMapBool(uiruntime::ArgumentMap(call.arguments), "active");
    // Compares with the last kept state only: true, true, false, true becomes true, false, true.
    // The first matching call is kept whatever its value.
    if (out.empty() || out.back() != active) out.push_back(active);
  }
  return out;
}

}  // namespace app::test
