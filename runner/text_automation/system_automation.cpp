#include "runner/text_automation/system_automation.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

#include <unistd.h>

#include <future>


#include "runner/input/keyboard_hook/keyboard_hook.h"
#include "runner/input/keyboard_hook/x11_key_events.h"
#include "runner/log/native_log.h"
#include "runner/text_automation/atspi/atspi_accessibility.h"
#include "runner/text_automation/automation_context.h"
#include "runner/text_automation/automation_thread.h"
#include "runner/text_automation/browser/browser_edit.h"
#include "runner/text_automation/focus/automation_focus_events.h"
#include "runner/text_automation/focus/focus_area.h"
#include "runner/text_automation/focus/focus_guard.h"
#include "runner/text_automation/probe/uia_probe.h"
#include "runner/text_automation/qt_gui_thread.h"
#include "runner/text_automation/reads/own_focus.h"
#include "runner/text_automation/reads/selection_read.h"
#include "runner/text_automation/scratchpad/scratchpad_service.h"
#include "runner/text_automation/seams/seams.h"
#include "runner/text_automation/ui_automation_handler.h"

namespace runner::text_automation {

namespace {

// The X display's keys, or none without a display.
std::unique_ptr<keyboard_hook::KeyEventDevice> MakeKeyEvents(NativeLog& log) {
  if (std::unique_ptr<keyboard_hook::X11KeyEvents> x11 = keyboard_hook::X11KeyEvents::connect(log)) return x11;
  return std::make_unique<keyboard_hook::UnavailableKeyEvents>();
}

// How much of the focused field the hook's placeholder probe reads.
constexpr std::uint32_t kPlaceholderProbeChars = 8192;

// The keyboard hook's placeholder probe over the automation's context; the
// hook asks it on the automation thread, where the context lives.
class ContextFocusedTextProbe final : public keyboard_hook::FocusedTextProbe {
 public:
  void bind(AutomationContext& context) { context_ = &context; }
  bool focusedTextHasPlaceholders() override {
    return context_ != nullptr && FocusedTextHasPlaceholders(*context_, kPlaceholderProbeChars);
  }

 private:
  AutomationContext* context_ = nullptr;
};

// The hook's refresh, which also decides when other programs' focus moves
// and text insertions reach the hook's placeholder detection: while the app
// is ready for field navigation and another program's window is in front.
// Listening makes every program on the desktop send its events, this one
// too, whose own window would pay for it while the user works in it. The
// activation of another program's window is a focus move of its own; text
// inserted into the focused field (a template pasted in) has it looked at
// again, one look queued at a time. All on the automation thread.
class PlaceholderFocusWatch final : public RefreshKeyboardHook {
 public:
  explicit PlaceholderFocusWatch(keyboard_hook::KeyboardHook& hook) : hook_(hook) {}
  // `post` runs a job on the automation thread later.
  void bind(AutomationContext& context, std::function<void(std::function<void()>)> post) {
    context_ = &context;
    post_ = std::move(post);
  }
  void refresh() override {
    hook_.refreshSeam().refresh();
    ready_ = hook_.modes().tab_navigation_ready;
    if (!foreign_in_front_ && context_ != nullptr) foreign_in_front_ = foreign(context_->windows.activeWindow());
    apply();
  }
  void activeWindowChanged(std::optional<WindowId> active) {
    foreign_in_front_ = foreign(active);
    apply();
    if (listening()) hook_.onFocusChanged();
  }
  // Before the automation thread ends.
  void stop() {
    focus_.reset();
    text_.reset();
    heard_ = false;
  }

 private:
  bool foreign(std::optional<WindowId> window) const {
    return window && !IsOwnWindow(*context_, window) &&
           context_->windows.windowPid(*window) != static_cast<int>(::getpid());
  }
  bool listening() const { return ready_ && foreign_in_front_.value_or(false); }
  void apply() {
    if (context_ == nullptr || listening() == heard_) return;
    heard_ = listening();
    if (!heard_) {
      focus_.reset();
      text_.reset();
      return;
    }
    AutomationContext* context = context_;
    focus_ = context->accessibility.onFocus([context, post = post_, hook = &hook_](const Element& element) {
      if (context->accessibility.processId(element) == static_cast<int>(::getpid())) return;
      post([hook] { hook->onFocusChanged(); });
    });
    text_ = context->accessibility.onTextChanged([this](const Element&, const TextChange& change) {
      if (change.kind != TextChangeKind::Inserted || look_queued_) return;
      look_queued_ = true;
      post_([this] {
        look_queued_ = false;
        hook_.onFocusChanged();
      });
    });
  }

  keyboard_hook::KeyboardHook& hook_;
  AutomationContext* context_ = nullptr;
  std::function<void(std::function<void()>)> post_;
  bool ready_ = false;
  std::optional<bool> foreign_in_front_;
  bool heard_ = false;
  bool look_queued_ = false;
  Subscription focus_;
  Subscription text_;
};

// The null forms with the real ones built so far in their place: the
// scratchpad service, the browser editing routes and the keyboard hook.
AutomationSeams withBuiltSeams(AutomationSeams seams, ScratchpadService& scratchpad, BrowserEditing& browser,
                               keyboard_hook::KeyboardHook& hook, RefreshKeyboardHook& refresh,
                               OverlayHostState* overlay, ScratchpadKeyboardFocus* scratchpad_focus) {
  return AutomationSeams{scratchpad,
                         browser.textEdit(),
                         browser.structuralPaste(),
                         hook.modesSeam(),
                         refresh,
                         hook.probeOverrideSeam(),
                         overlay != nullptr ? *overlay : seams.overlay,
                         scratchpad_focus != nullptr ? *scratchpad_focus : seams.scratchpad_focus};
}

}  // namespace

struct SystemAutomation::Parts {
  Parts(NativeLog& log, const std::atomic<bool>& teardown_active, Forms forms)
      : accessibility(std::make_shared<AtspiAccessibility>(log)),
        windows(forms.windows ? std::move(forms.windows) : MakeSystemDesktopWindows(log)),
        keys(forms.keys ? std::move(forms.keys) : MakeSystemKeySender(log)),
        clipboard(forms.clipboard ? std::move(forms.clipboard) : MakeSystemClipboard(log, gui)),
        seams(log),
        tab_keys(forms.tab_keys ? std::move(forms.tab_keys) : MakeXi2TabKeySource(log)),
        scratchpad(scratchpad::MakeSystemScratchpadService(log, gui, *windows)),
        key_events(MakeKeyEvents(log)),
        hook(log, *key_events, focused_text, {}, std::move(forms.module_name), teardown_active),
        refresh(hook),
        context(AutomationContext{*accessibility, *windows, *keys, *clipboard, gui,
                                  withBuiltSeams(seams.seams(), *scratchpad, browser, hook, refresh,
                                                 forms.overlay_seams.overlay, forms.overlay_seams.scratchpad_focus),
                                  log, clock,
                                  teardown_active, {}, {}, {}}),
        selection_worker(MakeBusSelectionReader(*windows, log), log) {
    browser.bind(context);
    focused_text.bind(context);
    context.selection_reads = &selection_worker;
    context.own_focus = MakeQtOwnFocusReader(gui);
    if (auto* x11 = dynamic_cast<keyboard_hook::X11KeyEvents*>(key_events.get())) {
      x11->setSink([hook = &hook](const keyboard_hook::HookKeyEvent& event) { return hook->onKey(event); });
    }
  }
  // The device's reader thread calls the hook: it ends first.
  ~Parts() { key_events.reset(); }

  std::shared_ptr<AtspiAccessibility> accessibility;
  QtGuiThread gui;
  std::unique_ptr<DesktopWindows> windows;
  std::unique_ptr<KeySender> keys;
  std::unique_ptr<ClipboardBridge> clipboard;
  NullSeams seams;
  std::unique_ptr<TabKeySource> tab_keys;
  std::unique_ptr<ScratchpadService> scratchpad;
  BrowserEditing browser;
  std::unique_ptr<keyboard_hook::KeyEventDevice> key_events;
  ContextFocusedTextProbe focused_text;
  keyboard_hook::KeyboardHook hook;
  PlaceholderFocusWatch refresh;
  SteadyAutomationClock clock;
  AutomationContext context;
  // Made with its handler; goes before the context it works in.
  std::unique_ptr<UiaProbe> probe;
  // The write checks' reads, on a thread and a bus connection of their own.
  SelectionReadWorker selection_worker;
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
  thread_ = thread;
  const auto post = [thread = std::weak_ptr<AutomationThread>(thread)](std::function<void()> job) {
    if (auto alive = thread.lock()) alive->post(std::move(job));
  };
  focus_events_ = std::make_unique<AutomationFocusEvents>(context, post);
  parts_->refresh.bind(parts_->context, post);
  // The main window's activation keeps the window that was in front
  // before it as the text target; another program's, in front, may hold
  // placeholders.
  active_window_ = std::make_unique<Subscription>(parts_->windows->onActiveWindowChanged(
      [this](std::optional<WindowId> active) {
        std::weak_ptr<Parts> parts = parts_;
        postContextJob([parts, active](AutomationContext& c) {
          NoteActiveWindowChanged(c, active);
          if (const std::shared_ptr<Parts> alive = parts.lock()) alive->refresh.activeWindowChanged(active);
        });
      }));
  handler_ = std::make_unique<UiAutomationHandler>(std::move(context), MakeAutomationMethodTable(), std::move(thread));
}

FocusEventSource& SystemAutomation::focusEvents() { return *focus_events_; }

keyboard_hook::KeyboardHook& SystemAutomation::keyboardHook() { return parts_->hook; }

SystemAutomation::~SystemAutomation() {
  shutdown();
  focus_events_.reset();
}

uiruntime::MethodHandler SystemAutomation::methodHandler() { return handler_->methodHandler(); }

uiruntime::MethodHandler SystemAutomation::probeMethodHandler(
    std::function<void(uiruntime::ChannelMap)> send_tab_probe) {
  if (!probe_handler_) {
    // Made before the first call reaches the thread: only the thread
    // touches the probe afterwards.
    std::weak_ptr<AutomationThread> thread = thread_;
    parts_->probe = std::make_unique<UiaProbe>(
        parts_->context, std::move(parts_->tab_keys),
        [thread](std::function<void()> job) {
          if (auto alive = thread.lock()) alive->post(std::move(job));
        },
        [gui = &parts_->gui, send = std::move(send_tab_probe)](uiruntime::ChannelMap answer) {
          gui->post([send, answer = std::move(answer)] { send(answer); });
        });
    auto context = std::shared_ptr<AutomationContext>(parts_, &parts_->context);
    probe_handler_ = std::make_unique<UiAutomationHandler>(
        std::move(context),
        [probe = parts_->probe.get()](AutomationContext&, const uiruntime::MethodCall& call, const Completion& done) {
          done(probe->handleCall(call));
        },
        thread_);
  }
  return probe_handler_->methodHandler();
}

void SystemAutomation::shutdown(std::chrono::milliseconds bound) {
  // No activation reaches the thread once it ends, and the placeholder
  // watch's listening ends on it.
  active_window_.reset();
  if (thread_) {
    auto stopped = std::make_shared<std::promise<void>>();
    std::future<void> done = stopped->get_future();
    thread_->post([parts = std::weak_ptr<Parts>(parts_), stopped] {
      if (const std::shared_ptr<Parts> alive = parts.lock()) alive->refresh.stop();
      stopped->set_value();
    });
    done.wait_for(bound);
  }
  if (parts_->probe) {
    // The probe gives the Tab keys back on its own thread, before the
    // thread ends.
    auto given_back = std::make_shared<std::promise<void>>();
    std::future<void> done = given_back->get_future();
    thread_->post([probe = parts_->probe.get(), given_back] {
      probe->shutdown();
      given_back->set_value();
    });
    done.wait_for(bound);
  }
  if (probe_handler_) probe_handler_->shutdown(bound);
  handler_->shutdown(bound);
  parts_->selection_worker.stop();
  parts_->gui.close();
}

void SystemAutomation::postContextJob(std::function<void(AutomationContext&)> job) {
  thread_->post([parts = std::weak_ptr<Parts>(parts_), job = std::move(job)] {
    if (const std::shared_ptr<Parts> alive = parts.lock()) job(alive->context);
  });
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
