#pragma once
// Chromium on the test desktop showing one local page, with its renderer's
// accessibility on, and the page's DOM read and driven through the DevTools
// protocol (the port chromium writes to DevToolsActivePort in its profile).
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <QWebSocket>

#include <optional>
#include <string>

namespace runner::testing {

class ChromiumPage {
 public:
  // `html` is the page's whole text; `title` its <title>, which becomes the
  // window's title.
  ChromiumPage(const std::string& title, const std::string& html);
  // The page at `address` (one the test serves), whose <title> is `title`;
  // `headless`: without a window, where the test has no display; `extra`:
  // more of chromium's options (the window's place and size, say).
  ChromiumPage(const std::string& title, const QUrl& address, bool headless = false, const QStringList& extra = {});
  ~ChromiumPage();
  ChromiumPage(const ChromiumPage&) = delete;
  ChromiumPage& operator=(const ChromiumPage&) = delete;

  // The page loaded and DevTools connected.
  bool waitReady();
  // The value of a JavaScript expression as a string (String(value));
  // nullopt when it threw or no answer came.
  std::optional<std::string> evaluate(const std::string& expression);
  // Closes the page's tab as its user would: its scripts end, its
  // connections close. False when DevTools did not take the request.
  bool closeTab();
  // The window's title as the window manager shows it.
  const std::string& windowTitle() const { return window_title_; }
  const std::string& problem() const { return problem_; }
  // Chromium's browser process.
  qint64 pid() const { return process_.processId(); }

 private:
  void launch(const QUrl& address, bool headless, const QStringList& extra);

  QTemporaryDir folder_;
  // The DevTools target is the page whose address begins so.
  QString address_prefix_;
  QProcess process_;
  QWebSocket devtools_;
  int next_id_ = 1;
  std::string window_title_;
  std::string problem_;
};

}  // namespace runner::testing
