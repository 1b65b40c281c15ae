#pragma once
// Chromium on the test desktop showing one local page, with its renderer's
// accessibility on, and the page's DOM read and driven through the DevTools
// protocol (the port chromium writes to DevToolsActivePort in its profile).
#include <QProcess>
#include <QStringList>
#include <QUrl>
#include <QTemporaryDir>
#include <QWebSocket>

#include <optional>
#include <string>

namespace runner::testing {

class ChromiumPage {
 public:
  // `html` is the page's whole text; `title` its <title>, which becomes the
  // window's title.
  ChromiumPage(const std::string& title, const std::string& html);
  // A page served elsewhere (a loopback server of the test's own), its
  // <title> `title`; `extra`: more of chromium's options (the window's
  // place and size, say).
  ChromiumPage(const std::string& title, const QUrl& url, const QStringList& extra = {});
  ~ChromiumPage();
  ChromiumPage(const ChromiumPage&) = delete;
  ChromiumPage& operator=(const ChromiumPage&) = delete;

  // The page loaded and DevTools connected.
  bool waitReady();
  // The value of a JavaScript expression as a string (String(value));
  // nullopt when it threw or no answer came.
  std::optional<std::string> evaluate(const std::string& expression);
  // The window's title as the window manager shows it.
  const std::string& windowTitle() const { return window_title_; }
  const std::string& problem() const { return problem_; }
  // Chromium's browser process.
  qint64 pid() const { return process_.processId(); }

 private:
  void start(const QUrl& url, const QStringList& extra);

  QTemporaryDir folder_;
  QProcess process_;
  QString url_;
  QWebSocket devtools_;
  int next_id_ = 1;
  std::string window_title_;
  std::string problem_;
};

}  // namespace runner::testing
