#include "runner/text_automation/system_automation.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

#include "runner/input/keyboard_hook/keyboard_hook.h"
#include "runner/input/keyboard_hook/x11_key_events.h"
#include "runner/log/native_log.h"
#include "runner/text_automation/atspi/atspi_accessibility.h"
#include "runner/text_automation/automation_context.h"
#include "runner/text_automation/automation_thread.h"
#include "runner/text_automation/focus/automation_focus_events.h"
#include "runner/text_automation/qt_gui_thread.h"
#include "runner/text_automation/seams/seams.h"
#include "runner/text_automation/ui_automation_handler.h"

namespace runner::text_automation {

namespace {

// The X display's keys, or none without a display.
std::unique_ptr<keyboard_hook::KeyEventDevice> MakeKeyEvents(NativeLog& log) {
  if (std::unique_ptr<keyboard_hook::X11KeyEvents> x11 = keyboard_hook::X11KeyEvents::connect(log)) return x11;
  return std::make_unique<keyboard_hook::UnavailableKeyEvents>();
}

// The null seams with the keyboard hook's in place.
AutomationSeams WithHook(AutomationSeams seams, keyboard_hook::KeyboardHook& hook) {
  return AutomationSeams{seams.scratchpad,         seams.browser_edit, seams.structural_paste,
                         hook.modesSeam(),         hook.refreshSeam(), hook.probeOverrideSeam(),
                         seams.overlay,            seams.scratchpad_focus};
}

}  // namespace

struct SystemAutomation::Parts {
  Parts(NativeLog& log, const std::atomic<bool>& teardown_active, Forms forms)
      : accessibility(std::make_shared<AtspiAccessibility>(log)),
        windows(forms.windows ? std::move(forms.windows) : MakeSystemDesktopWindows(log)),
        keys(forms.keys ? std::move(forms.keys) : MakeSystemKeySender(log)),
        clipboard(forms.clipboard ? std::move(forms.clipboard) : MakeSystemClipboard(log, gui)),
        seams(log),
        key_events(MakeKeyEvents(log)),
        hook(log, *key_events, focused_text, {}, std::move(forms.module_name), teardown_active),
        context(AutomationContext{*accessibility, *windows, *keys, *clipboard, gui, WithHook(seams.seams(), hook), log,
                                  clock, teardown_active, {}, {}, {}}) {
    if (auto* x11 = dynamic_cast<keyboard_hook::X11KeyEvents*>(key_events.get())) {
      x11->setSink([hook = &hook](const keyboard_hook::HookKeyEvent& event) { return hook->onKey(event); });
    }
  }

  std::shared_ptr<AtspiAccessibility> accessibility;
  QtGuiThread gui;
  std::unique_ptr<DesktopWindows> windows;
  std::unique_ptr<KeySender> keys;
  std::unique_ptr<ClipboardBridge> clipboard;
  NullSeams seams;
  // The device's reader thread calls the hook: it ends first.
  ~Parts() { key_events.reset(); }

  std::unique_ptr<keyboard_hook::KeyEventDevice> key_events;
  keyboard_hook::NullFocusedTextProbe focused_text;
  keyboard_hook::KeyboardHook hook;
  SteadyAutomationClock clock;
  AutomationContext context;
};

SystemAutomation::SystemAutomation(NativeLog& log, const std::atomic<bool>& teardown_active,
                                   std::function<void(bool enabled)> set_focus_watch,
                                   std::optional<std::uint32_t> main_window, Forms forms)
    : parts_(std::make_shared<Parts>(log, teardown_active, std::move(forms))) {
  // Set before the automation thread starts: only it touches the context
  // afterwards.
  parts_->context.target.main_window = main_window;
  parts_->context.set_focus_watch = [gui = &parts_->gui, set_focus_watch = std::move(set_focus_watch)](bool enabled) {
    gui->post([set_focus_watch, enabled] { set_focus_watch(enabled); });
  };
  // The context and the accessibility go with the parts: a thread still
  // busy at teardown keeps them.
  auto context = std::shared_ptr<AutomationContext>(parts_, &parts_->context);
  auto events = std::shared_ptr<ThreadEventSource>(parts_, parts_->accessibility.get());
  auto thread = std::make_shared<AutomationThread>(std::move(events));
  focus_events_ = std::make_unique<AutomationFocusEvents>(
      context, [thread = std::weak_ptr<AutomationThread>(thread)](std::function<void()> job) {
        if (auto alive = thread.lock()) alive->post(std::move(job));
      });
  handler_ = std::make_unique<UiAutomationHandler>(std::move(context), MakeAutomationMethodTable(), std::move(thread));
}

FocusEventSource& SystemAutomation::focusEvents() { return *focus_events_; }

keyboard_hook::KeyboardHook& SystemAutomation::keyboardHook() { return parts_->hook; }

SystemAutomation::~SystemAutomation() {
  shutdown();
  focus_events_.reset();
}

uiruntime::MethodHandler SystemAutomation::methodHandler() { return handler_->methodHandler(); }

void SystemAutomation::shutdown(std::chrono::milliseconds bound) {
  handler_->shutdown(bound);
  parts_->gui.close();
}

void EnsureAccessibilityEnabled(NativeLog& log, QObject* owner) {
  QDBusMessage get =
      QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Get");
  get << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled");
  // The owner's child: a reply that comes after the owner has gone (with the
  // log it writes to) finds no watcher and no handler.
  auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(get, 5000), owner);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, owner, [&log](QDBusPendingCallWatcher* finished) {
    finished->deleteLater();
    const QDBusPendingReply<QDBusVariant> reply = *finished;
    if (reply.isError()) {
      log.NativeLogPrintf("[UIAutomation] accessibility bus status not readable");
      return;
    }
    if (reply.value().variant().toBool()) return;
    QDBusMessage set =
        QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set");
    set << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled")
        << QVariant::fromValue(QDBusVariant(true));
    QDBusConnection::sessionBus().asyncCall(set, 5000);
    log.NativeLogPrintf("[UIAutomation] accessibility bus was off; IsEnabled set true");
  });
}

}  // namespace runner::text_automation
