#pragma once
// The test desktop the text automation's end-to-end tests run on: the
// display and the private session bus of the test's run (xvfb-run,
// dbus-run-session), with the accessibility bus launched at once and
// switched on (IsEnabled) and a window manager (openbox) that gives focus
// and publishes the active window. And the target programs on it, each
// driven by a line protocol: gtk_field (a GTK entry and text view).
#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace runner::testing {

class XDisplay;
class XPointer;

// The bound of every wait on the desktop and its programs: a hang guard.
inline constexpr std::chrono::milliseconds kDesktopDeadline{60000};

class TestDesktop {
 public:
  // Starts what is missing and waits for it; ready() says whether it came.
  // What it starts lasts as long as the run's display and session bus.
  TestDesktop();
  ~TestDesktop();
  TestDesktop(const TestDesktop&) = delete;
  TestDesktop& operator=(const TestDesktop&) = delete;

  bool ready() const { return problem_.empty(); }
  // Why it is not ready.
  const std::string& problem() const { return problem_; }

  // Whether org.a11y.Status.IsEnabled reads true now.
  static std::optional<bool> accessibilityEnabled();
  static bool setAccessibilityEnabled(bool enabled);
  // The address of the accessibility bus, from its launcher on the session
  // bus; empty when it gives none. A program on a session bus of its own
  // (an unlocked keyring's) reads the desktop's fields over this one.
  static std::string accessibilityBusAddress();
  // The window the window manager holds active (_NET_ACTIVE_WINDOW).
  static std::optional<std::uint32_t> activeWindow();
  // The window of the title, once the window manager holds it active;
  // none when it is not within the bound.
  static std::optional<std::uint32_t> activeWindowTitled(XDisplay& display, const std::string& title,
                                                         std::chrono::milliseconds timeout = kDesktopDeadline);
  // Finds the top-level window of that title and asks the window manager to
  // activate it as a pager would; true once it is the active window.
  static bool activateWindow(const std::string& title);
  // The same for one window known by its id (a program may have several
  // windows of one title).
  static bool activateWindow(std::uint32_t window);
  // The window in front as the user brings it back: one click on its title
  // bar where it shows. After a click into another window, or a new window
  // taking the focus, openbox keeps the focus there against a request to
  // activate the window (for a minute and more, asked again or not), so
  // the request is only what is left when other windows cover the whole
  // title bar. True once it is the active window.
  static bool bringToFront(XDisplay& display, XPointer& pointer, std::uint32_t window);

 private:
  std::string problem_;
};

// A program answering one line per command line.
class LineProgram {
 public:
  LineProgram() = default;
  ~LineProgram();
  LineProgram(const LineProgram&) = delete;
  LineProgram& operator=(const LineProgram&) = delete;

  void start(const QString& program, const QStringList& arguments,
             const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());
  // Waits for an output line that begins with `prefix`; its rest.
  std::optional<std::string> waitForLine(const std::string& prefix,
                                         std::chrono::milliseconds timeout = kDesktopDeadline);
  // Sends `command`, then waits for the reply line beginning with `prefix`.
  std::optional<std::string> ask(const std::string& command, const std::string& prefix);
  bool running() const { return process_.state() != QProcess::NotRunning; }
  qint64 pid() const { return process_.processId(); }
  const QByteArray& errors() const { return err_; }

 private:
  QProcess process_;
  QByteArray out_;
  QByteArray err_;
};

enum class GtkPart { Entry, View };

// gtk_field on the desktop: a window of the given title with a GTK entry
// and a text view. What its protocol reports is what GTK holds, read in the
// program itself, not over the accessibility bus.
class GtkField {
 public:
  // `extra`: more of gtk_field's options (--class, --view-font-px);
  // `program`: a copy of gtk_field run under another program name (empty:
  // gtk_field itself); `environment`: its environment (a user's session bus
  // names the accessibility bus it serves its tree on).
  GtkField(const std::string& title, const std::string& entry_text, const std::string& view_text,
           GtkPart focus = GtkPart::Entry, const QStringList& extra = {}, const QString& program = {},
           const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());
  // Waits for the mapped window.
  bool waitReady();
  std::optional<std::string> text(GtkPart part);
  bool setText(GtkPart part, const std::string& text);
  bool focus(GtkPart part);
  bool select(GtkPart part, int start, int end);
  std::optional<int> caret(GtkPart part);
  // The field with the keyboard focus; none when neither has it (or no
  // answer came).
  std::optional<GtkPart> focusedPart();
  // The selection as GTK holds it, in characters (start == end: the caret).
  std::optional<std::pair<int, int>> selection(GtkPart part);
  bool present();
  // The window keeps the focus with neither field holding the keyboard.
  bool unfocus();
  // The CLIPBOARD selection: owned by gtk_field with `text`, and read (none
  // when no answer came; empty when it holds no text).
  bool ownClipboard(const std::string& text);
  std::optional<std::string> clipboard();
  qint64 pid() const { return program_.pid(); }
  const std::string& title() const { return title_; }
  const QByteArray& errors() const { return program_.errors(); }

 private:
  std::string title_;
  LineProgram program_;
};

// qt_text_area on the desktop: a Qt Quick TextArea in a window of the given
// title; its protocol reports what Qt holds.
class QtTextArea {
 public:
  QtTextArea(const std::string& title, const std::string& text);
  bool waitReady();
  std::optional<std::string> text();
  bool setText(const std::string& text);
  bool select(int start, int end);
  std::optional<int> caret();
  bool focus();
  qint64 pid() const { return program_.pid(); }
  const std::string& title() const { return title_; }
  const QByteArray& errors() const { return program_.errors(); }

  // The selection as Qt holds it, in characters (start == end: the caret).
  std::optional<std::pair<int, int>> selection();

 private:
  std::string title_;
  LineProgram program_;
};

}  // namespace runner::testing
