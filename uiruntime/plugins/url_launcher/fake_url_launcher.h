#pragma once
// A URL launcher for tests: it records every launched address, answers
// per scheme whether it can launch and whether the launch succeeded, and
// can be failed per operation.
#include <set>
#include <vector>

#include <QString>
#include <QUrl>

#include "uiruntime/plugins/scripted_failures.h"
#include "uiruntime/plugins/url_launcher/url_launcher.h"

namespace uiruntime {

class FakeUrlLauncher final : public UrlLauncher {
 public:
  bool can_launch(const QUrl& url) override;
  bool launch(const QUrl& url) override;

  // No handler for the scheme: can_launch answers false.
  void refuse_scheme(const QString& scheme) { refused_.insert(scheme.toLower()); }
  // The handler exists but the launch reports failure.
  void fail_launches_of(const QString& scheme) { failing_.insert(scheme.toLower()); }

  const std::vector<QUrl>& launched() const { return launched_; }
  ScriptedFailures& script() { return script_; }

 private:
  bool handles(const QUrl& url) const;

  ScriptedFailures script_;
  std::set<QString> refused_;
  std::set<QString> failing_;
  std::vector<QUrl> launched_;
};

}  // namespace uiruntime
