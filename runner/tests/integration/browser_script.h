#pragma once
// The user's browser for single sign-on, as $BROWSER names it: a script
// that notes the address the program opened, waits (when held) until the
// test lets it go, then fetches the page with curl, trusting the run's
// certificate authority, and follows its redirect to the program's loopback
// callback as a browser would. Its curl status is noted when it ends.
#include <QString>

#include <optional>

namespace runner::testing {

class BrowserScript {
 public:
  enum class Start { at_once, held };
  // Writes the script and its folder below `folder`.
  BrowserScript(const QString& folder, const QString& ca_file, Start start = Start::at_once);
  // A held script still waiting is let go, so that it ends with the test.
  ~BrowserScript();
  BrowserScript(const BrowserScript&) = delete;
  BrowserScript& operator=(const BrowserScript&) = delete;

  bool valid() const { return valid_; }
  // The value of BROWSER.
  QString program() const { return folder_ + "/browser.sh"; }
  // Makes the script the desktop's web browser for a user whose
  // XDG_CONFIG_HOME and XDG_DATA_HOME are these folders: xdg-open asks the
  // desktop's handler of the address's scheme before it reads BROWSER, and
  // an installed browser would otherwise be that handler.
  bool makeDefaultFor(const QString& config_home, const QString& data_home) const;
  // The address the program opened, once the script has started.
  std::optional<QString> openedUrl() const;
  // A held script goes on to fetch the page; false when it is not waiting
  // (yet).
  bool release();
  // curl's exit status, once the script has ended.
  std::optional<int> curlStatus() const;

 private:
  QString folder_;
  bool valid_ = false;
  bool held_ = false;
};

}  // namespace runner::testing
