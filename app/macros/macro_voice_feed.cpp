#include "app/macros/macro_voice_feed.h"

#include <set>
#include <utility>

#include "app/macros/macro_facts.h"
#include "app/macros/macro_library.h"
#include "app/macros/macro_view_model.h"
#include "app/core/services/service_registry.h"
#include "base/unicode.h"

namespace app {

std::optional<std::vector<Macro>> voiceMacrosOf(const MacroViewModel& viewModel) {
  if (!viewModel.state().macros) return std::nullopt;
  return voiceMacros(*viewModel.state().macros);
}

std::vector<std::string> voiceMacroPhrases(const std::vector<Macro>& macros) {
  std::vector<std::string> out;
  std::set<Text> seen;
  for (const Macro& m : macros) {
    if (!m->isActive || libraryStatusOf(m)) continue;
    const Text phrase(base::unicode::strip(spokenTrigger(m)));
    if (phrase.empty() || !seen.insert(normaliseMacroText(phrase)).second) continue;
    out.push_back(toUtf8(phrase));
  }
  return out;
}

MacroControllerFeeds macroControllerFeeds(MacroViewModel& viewModel) {
  MacroControllerFeeds feeds;
  feeds.macros = [&viewModel] {
    std::optional<std::vector<Macro>> list = voiceMacrosOf(viewModel);
    return list ? List<Macro>(std::move(*list)) : List<Macro>();
  };
  feeds.macroPhrases = [&viewModel] {
    const std::optional<std::vector<Macro>> list = voiceMacrosOf(viewModel);
    return list ? voiceMacroPhrases(*list) : std::vector<std::string>();
  };
  feeds.listenMacros = [&viewModel](std::function<void()> listener) -> std::function<void()> {
    const uiruntime::ListenerId id = viewModel.listen(std::move(listener));
    return [&viewModel, id] { viewModel.unlisten(id); };
  };
  return feeds;
}

MacroControllerFeeds macroControllerFeeds(ServiceRegistry& registry) {
  if (!registry.isRegistered<MacroViewModel>()) return {};
  return macroControllerFeeds(registry.get<MacroViewModel>());
}

}  // namespace app
