#pragma once
// The EHR window switcher over a scripted desktop channel, a recording URL
// launcher, a counted minimise and a default browser the test sets.
#include <optional>
#include <string>
#include <vector>

#include "app/injection/datasources/local_text_datasource.h"
#include "app/shell/controls/url_launcher_service.h"
#include "app/targets/ehr_windows/ehr_window_switcher.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/targets/scripted_channel.h"
#include "uiruntime/plugins/url_launcher/fake_url_launcher.h"

namespace app::test {

struct SwitcherRig {
  SwitcherRig() {
    registry = RegistryReader(true, [this]() -> QCoro::Task<std::optional<std::string>> { co_return defaultBrowser; });
  }
  ScriptedChannel channel;
  RecordedLogging logging;
  LocalTextDatasource local{channel.invoke(), &logging.service};
  uiruntime::FakeUrlLauncher launcher;
  UrlLauncherService links{launcher, logging.service};
  int minimized = 0;
  EhrAppWindowControl control{local, links, [this] { ++minimized; }};
  std::optional<std::string> defaultBrowser;
  RegistryReader registry;
  EhrWindowSwitcher switcher{control, registry, logging.service};

  std::vector<std::string> methods() const {
    std::vector<std::string> out;
    for (const ScriptedChannel::Call& call : channel.calls) out.push_back(call.method);
    return out;
  }
  std::vector<std::string> lines() const { return logging.messages("EhrWindowSwitcher", LogLevel::info); }
};

}  // namespace app::test
