#include "runner/tests/integration/test_desktop.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QFileInfo>
#include <QRect>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "runner/tests/integration/x_display.h"
#include "runner/tests/integration/x_pointer.h"
#include "uiruntime/tests/support/event_wait.h"

namespace runner::testing {

namespace {

// The server's time: the stamp of a property change on a window of our own.
// CurrentTime when no stamp comes.
xcb_timestamp_t serverTime(xcb_connection_t* connection, xcb_window_t root) {
  const xcb_window_t own = xcb_generate_id(connection);
  const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_create_window(connection, XCB_COPY_FROM_PARENT, own, root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                    XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
  xcb_change_property(connection, XCB_PROP_MODE_APPEND, own, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, nullptr);
  xcb_flush(connection);
  xcb_timestamp_t time = XCB_CURRENT_TIME;
  uiruntime::testing::waitUntil(
      [&] {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
          if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
            time = reinterpret_cast<xcb_property_notify_event_t*>(event)->time;
          }
          std::free(event);
        }
        return time != XCB_CURRENT_TIME || xcb_connection_has_error(connection) != 0;
      },
      std::chrono::seconds(5));
  xcb_destroy_window(connection, own);
  return time;
}

constexpr char kLauncher[] = "/usr/libexec/at-spi-bus-launcher";
// A click on the title bar keeps this far from its ends, where openbox
// puts the window's icon and its buttons (close among them), and tries
// points this far apart along it.
constexpr int kTitleButtons = 80;
constexpr int kTitleStep = 20;
// How long a title-bar click may take to make its window the active one
// before the window is asked for through the window manager instead.
constexpr std::chrono::seconds kClickActivation{5};

std::optional<std::uint32_t> rootWindowProperty(const char* name) {
  int screen_number = 0;
  xcb_connection_t* connection = xcb_connect(nullptr, &screen_number);
  if (xcb_connection_has_error(connection) != 0) {
    xcb_disconnect(connection);
    return std::nullopt;
  }
  const xcb_setup_t* setup = xcb_get_setup(connection);
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
  for (int i = 0; i < screen_number; ++i) xcb_screen_next(&screens);
  const xcb_window_t root = screens.data->root;
  std::optional<std::uint32_t> value;
  xcb_intern_atom_reply_t* atom =
      xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, std::strlen(name), name), nullptr);
  if (atom != nullptr && atom->atom != XCB_ATOM_NONE) {
    xcb_get_property_reply_t* property = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
    if (property != nullptr && xcb_get_property_value_length(property) >= 4) {
      value = *static_cast<const std::uint32_t*>(xcb_get_property_value(property));
    }
    std::free(property);
  }
  std::free(atom);
  xcb_disconnect(connection);
  return value;
}

// A window manager runs: the check window it names on the root exists (the
// property outlives a manager that ended).
bool windowManagerRuns() {
  const std::optional<std::uint32_t> check = rootWindowProperty("_NET_SUPPORTING_WM_CHECK");
  if (!check) return false;
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  bool exists = false;
  if (xcb_connection_has_error(connection) == 0) {
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, *check), nullptr);
    exists = attributes != nullptr;
    std::free(attributes);
  }
  xcb_disconnect(connection);
  return exists;
}

bool busNameOwned(const char* name) {
  QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
  return bus != nullptr && bus->isServiceRegistered(QString::fromLatin1(name)).value();
}

}  // namespace

TestDesktop::TestDesktop() {
  if (qEnvironmentVariableIsEmpty("DISPLAY") || qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
    problem_ = "no display or no session bus (run under xvfb-run and dbus-run-session)";
    return;
  }
  // Both stay for the rest of the run, shared by every test: the bus ends
  // with the run's session bus, the window manager with its display.
  if (!busNameOwned("org.a11y.Bus")) {
    QProcess::startDetached(kLauncher, {"--launch-immediately"});
    if (!uiruntime::testing::waitUntil([] { return busNameOwned("org.a11y.Bus"); }, kDesktopDeadline)) {
      problem_ = "the accessibility bus did not come";
      return;
    }
  }
  if (!setAccessibilityEnabled(true)) {
    problem_ = "IsEnabled could not be set";
    return;
  }
  if (!windowManagerRuns()) {
    QProcess::startDetached("openbox", {});
    if (!uiruntime::testing::waitUntil(windowManagerRuns, kDesktopDeadline)) {
      problem_ = "the window manager did not come";
    }
  }
}

TestDesktop::~TestDesktop() = default;

std::optional<bool> TestDesktop::accessibilityEnabled() {
  QDBusMessage get = QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus",
                                                    "org.freedesktop.DBus.Properties", "Get");
  get << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled");
  const QDBusReply<QDBusVariant> reply = QDBusConnection::sessionBus().call(get);
  if (!reply.isValid()) return std::nullopt;
  return reply.value().variant().toBool();
}

bool TestDesktop::setAccessibilityEnabled(bool enabled) {
  QDBusMessage set = QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus",
                                                    "org.freedesktop.DBus.Properties", "Set");
  set << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled")
      << QVariant::fromValue(QDBusVariant(enabled));
  const QDBusMessage reply = QDBusConnection::sessionBus().call(set);
  return reply.type() == QDBusMessage::ReplyMessage && accessibilityEnabled() == enabled;
}

std::string TestDesktop::accessibilityBusAddress() {
  const QDBusMessage call =
      QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress");
  const QDBusReply<QString> reply = QDBusConnection::sessionBus().call(call);
  return reply.isValid() ? reply.value().toStdString() : std::string();
}

std::optional<std::uint32_t> TestDesktop::activeWindow() { return rootWindowProperty("_NET_ACTIVE_WINDOW"); }

std::optional<std::uint32_t> TestDesktop::activeWindowTitled(XDisplay& display, const std::string& title,
                                                             std::chrono::milliseconds timeout) {
  std::optional<std::uint32_t> window;
  uiruntime::testing::waitUntil(
      [&] {
        window = display.findWindow(title);
        return window && activeWindow() == window;
      },
      timeout);
  if (!window || activeWindow() != window) return std::nullopt;
  return window;
}

bool TestDesktop::activateWindow(const std::string& title) {
  XDisplay display;
  std::optional<std::uint32_t> window;
  if (!display.connected() ||
      !uiruntime::testing::waitUntil([&] { return (window = display.findWindow(title)).has_value(); },
                                     kDesktopDeadline)) {
    return false;
  }
  return activateWindow(*window);
}

bool TestDesktop::activateWindow(std::uint32_t window) {
  // Asked again while it is not active: a window manager drops a request
  // that comes while it is busy with another window (one being mapped, or
  // a click's focus change).
  const auto ask = [&] {
    int screen_number = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screen_number);
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screen_number; ++i) xcb_screen_next(&screens);
    const xcb_timestamp_t now = serverTime(connection, screens.data->root);
    const char name[] = "_NET_ACTIVE_WINDOW";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), nullptr);
    if (atom != nullptr) {
      xcb_client_message_event_t message{};
      message.response_type = XCB_CLIENT_MESSAGE;
      message.format = 32;
      message.window = window;
      message.type = atom->atom;
      message.data.data32[0] = 2;  // from a pager: honoured at once
      // The server's time now, not CurrentTime: given none, the window
      // manager focuses with the last time it saw, which the server refuses
      // once a later focus change (the program's own, with its time) came.
      message.data.data32[1] = now;
      xcb_send_event(connection, 0, screens.data->root,
                     XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                     reinterpret_cast<const char*>(&message));
      xcb_flush(connection);
    }
    std::free(atom);
    xcb_disconnect(connection);
  };
  ask();
  int polls = 0;
  return uiruntime::testing::waitUntil(
      [&] {
        if (activeWindow() == window) return true;
        if (++polls % 20 == 0) ask();
        return false;
      },
      kDesktopDeadline);
}

bool TestDesktop::bringToFront(XDisplay& display, XPointer& pointer, std::uint32_t window) {
  if (activeWindow() == window) return true;
  const std::optional<QRect> rect = display.screenRect(window);
  const std::vector<std::uint32_t> frame = display.frameExtents(window);
  if (rect && !frame.empty() && frame[2] > 0) {
    // The title bar's middle or, where another window covers it, the
    // nearest point of the bar that shows, away from the buttons at its
    // ends.
    const int y = rect->top() - static_cast<int>(frame[2]) / 2;
    const int middle = rect->center().x();
    const int reach = rect->width() / 2 - kTitleButtons;
    for (int offset = 0; offset <= reach; offset += kTitleStep) {
      for (const int x : {middle + offset, middle - offset}) {
        if (!display.within(window, display.topLevelAt(x, y))) continue;
        // A program that keeps its dictation's target in front may take the
        // focus back from a click that came as it typed; the window is then
        // asked for as a pager asks, soon enough that a dictation left
        // running meanwhile has not stopped for silence.
        return (pointer.moveTo(display.root(), x, y) && pointer.click() &&
                uiruntime::testing::waitUntil([&] { return activeWindow() == window; }, kClickActivation)) ||
               activateWindow(window);
      }
    }
  }
  return activateWindow(window);
}

LineProgram::~LineProgram() {
  if (process_.state() == QProcess::NotRunning) return;
  process_.closeWriteChannel();
  if (!process_.waitForFinished(5000)) {
    process_.kill();
    process_.waitForFinished(5000);
  }
}

void LineProgram::start(const QString& program, const QStringList& arguments,
                        const QProcessEnvironment& environment) {
  process_.setProcessEnvironment(environment);
  QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] { out_ += process_.readAllStandardOutput(); });
  QObject::connect(&process_, &QProcess::readyReadStandardError, [this] { err_ += process_.readAllStandardError(); });
  process_.start(program, arguments);
}

std::optional<std::string> LineProgram::waitForLine(const std::string& prefix, std::chrono::milliseconds timeout) {
  std::optional<std::string> found;
  const auto take = [&] {
    for (;;) {
      const qsizetype end = out_.indexOf('\n');
      if (end < 0) return false;
      const std::string line = out_.left(end).toStdString();
      out_.remove(0, end + 1);
      if (line.rfind(prefix, 0) == 0) {
        found = line.substr(prefix.size());
        return true;
      }
    }
  };
  uiruntime::testing::waitUntil([&] { return take() || process_.state() == QProcess::NotRunning; }, timeout);
  if (!found) take();
  return found;
}

std::optional<std::string> LineProgram::ask(const std::string& command, const std::string& prefix) {
  if (!running()) return std::nullopt;
  process_.write(QByteArray::fromStdString(command + "\n"));
  return waitForLine(prefix);
}

namespace {

QString base64(const std::string& text) { return QString::fromLatin1(QByteArray::fromStdString(text).toBase64()); }

std::string unbase64(const std::string& text) {
  return QByteArray::fromBase64(QByteArray::fromStdString(text)).toStdString();
}

const char* partName(GtkPart part) { return part == GtkPart::Entry ? "entry" : "view"; }

}  // namespace

GtkField::GtkField(const std::string& title, const std::string& entry_text, const std::string& view_text,
                   GtkPart focus, const QStringList& extra, const QString& program,
                   const QProcessEnvironment& environment)
    : title_(title) {
  program_.start(program.isEmpty() ? QStringLiteral(RUNNER_GTK_FIELD) : program,
                 QStringList{"--title", QString::fromStdString(title), "--entry", base64(entry_text), "--view",
                             base64(view_text), "--focus", partName(focus)} +
                     extra,
                 environment);
}

bool GtkField::waitReady() { return program_.waitForLine("ready pid=").has_value(); }

std::optional<std::string> GtkField::text(GtkPart part) {
  const std::string name = partName(part);
  const std::optional<std::string> reply = program_.ask("get " + name, name + ":");
  if (!reply) return std::nullopt;
  return unbase64(*reply);
}

bool GtkField::setText(GtkPart part, const std::string& text) {
  const std::string name = partName(part);
  return program_.ask("set " + name + " " + base64(text).toStdString(), "set:" + name).has_value();
}

bool GtkField::focus(GtkPart part) {
  const std::string name = partName(part);
  return program_.ask("focus " + name, "focused:" + name).has_value();
}

bool GtkField::select(GtkPart part, int start, int end) {
  const std::string name = partName(part);
  return program_
      .ask("select " + name + " " + std::to_string(start) + " " + std::to_string(end), "selected:" + name)
      .has_value();
}

std::optional<int> GtkField::caret(GtkPart part) {
  const std::string name = partName(part);
  const std::optional<std::string> reply = program_.ask("caret " + name, "caret:" + name + ":");
  if (!reply) return std::nullopt;
  return std::stoi(*reply);
}

std::optional<GtkPart> GtkField::focusedPart() {
  const std::optional<std::string> reply = program_.ask("holder", "holder:");
  if (reply == "entry") return GtkPart::Entry;
  if (reply == "view") return GtkPart::View;
  return std::nullopt;
}

std::optional<std::pair<int, int>> GtkField::selection(GtkPart part) {
  const std::string name = partName(part);
  const std::optional<std::string> reply = program_.ask("selection " + name, "selection:" + name + ":");
  int start = 0;
  int end = 0;
  if (!reply || std::sscanf(reply->c_str(), "%d %d", &start, &end) != 2) return std::nullopt;
  return std::make_pair(start, end);
}

bool GtkField::present() { return program_.ask("present", "presented").has_value(); }

bool GtkField::unfocus() { return program_.ask("unfocus", "unfocused").has_value(); }

bool GtkField::ownClipboard(const std::string& text) {
  return program_.ask("own-clipboard " + base64(text).toStdString(), "owned").has_value();
}

std::optional<std::string> GtkField::clipboard() {
  const std::optional<std::string> reply = program_.ask("clipboard", "clipboard:");
  if (!reply) return std::nullopt;
  return unbase64(*reply);
}

QtTextArea::QtTextArea(const std::string& title, const std::string& text) : title_(title) {
  // On the display, whatever platform the tests' own Qt draws on.
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("QT_QPA_PLATFORM", "xcb");
  program_.start(QStringLiteral(RUNNER_QT_TEXT_AREA), {"--label", QString::fromStdString(title), "--text", base64(text)},
                 environment);
}

bool QtTextArea::waitReady() { return program_.waitForLine("ready pid=").has_value(); }

std::optional<std::string> QtTextArea::text() {
  const std::optional<std::string> reply = program_.ask("get", "text:");
  if (!reply) return std::nullopt;
  return unbase64(*reply);
}

bool QtTextArea::setText(const std::string& text) {
  return program_.ask("set " + base64(text).toStdString(), "set").has_value();
}

bool QtTextArea::select(int start, int end) {
  return program_.ask("select " + std::to_string(start) + " " + std::to_string(end), "selected").has_value();
}

std::optional<int> QtTextArea::caret() {
  const std::optional<std::string> reply = program_.ask("caret", "caret:");
  if (!reply) return std::nullopt;
  return std::stoi(*reply);
}

bool QtTextArea::focus() { return program_.ask("focus", "focused").has_value(); }

std::optional<std::pair<int, int>> QtTextArea::selection() {
  const std::optional<std::string> reply = program_.ask("selection", "selection:");
  int start = 0;
  int end = 0;
  if (!reply || std::sscanf(reply->c_str(), "%d %d", &start, &end) != 2) return std::nullopt;
  return std::make_pair(start, end);
}

}  // namespace runner::testing
