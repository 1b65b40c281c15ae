#include "runner/text_automation/system_automation.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

#include "runner/log/native_log.h"
#include "runner/text_automation/atspi/atspi_accessibility.h"
#include "runner/text_automation/automation_context.h"
#include "runner/text_automation/automation_thread.h"
#include "runner/text_automation/browser/browser_edit.h"
#include "runner/text_automation/focus/automation_focus_events.h"
#include "runner/text_automation/qt_gui_thread.h"
#include "runner/text_automation/seams/seams.h"
#include "runner/text_automation/ui_automation_handler.h"

namespace runner::text_automation {

struct SystemAutomation::Parts {
  Parts(NativeLog& log, const std::atomic<bool>& teardown_active, Forms forms)
      : accessibility(std::make_shared<AtspiAccessibility>(log)),
        windows(forms.windows ? std::move(forms.windows) : MakeSystemDesktopWindows(log)),
        keys(forms.keys ? std::move(forms.keys) : MakeSystemKeySender(log)),
        clipboard(forms.clipboard ? std::move(forms.clipboard) : MakeSystemClipboard(log, gui)),
        seams(log),
        context(AutomationContext{*accessibility, *windows, *keys, *clipboard, gui,
                                  WithBrowserEditing(seams.seams(), browser), log, clock, teardown_active, {}, {},
                                  {}}) {
    browser.bind(context);
  }

  // The null seams with the browser editing routes in place of theirs.
  static AutomationSeams WithBrowserEditing(AutomationSeams seams, BrowserEditing& browser) {
    return AutomationSeams{seams.scratchpad,         browser.textEdit(), browser.structuralPaste(),
                           seams.hook_modes,         seams.refresh_hook, seams.probe_tab_override,
                           seams.overlay,            seams.scratchpad_focus};
  }

  std::shared_ptr<AtspiAccessibility> accessibility;
  QtGuiThread gui;
  std::unique_ptr<DesktopWindows> windows;
  std::unique_ptr<KeySender> keys;
  std::unique_ptr<ClipboardBridge> clipboard;
  NullSeams seams;
  BrowserEditing browser;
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
