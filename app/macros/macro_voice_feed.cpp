#include "app/macros/macro_voice_feed.h"

#include <set>
#include <utility>

#include "app/macros/macro_facts.h"
#include "app/macros/macro_library.h"
#include "app/macros/macro_view_model.h"
#include "app/macros/tour_demo_macro.h"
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
    const Text phrase = base::unicode::to_lower(base::unicode::strip(spokenTrigger(m)));
    if (phrase.empty() || !seen.insert(normaliseMacroText(phrase)).second) continue;
    out.push_back(toUtf8(phrase));
  }
  return out;
}

namespace {

// The voice macros with the lent one; none while no list is loaded.
std::optional<std::vector<Macro>> voiceMacrosWithLent(const MacroViewModel& viewModel, const TourDemoMacro* lent) {
  std::optional<std::vector<Macro>> list = voiceMacrosOf(viewModel);
  if (!list || lent == nullptr || !lent->macro()) return list;
  const List<Macro> all = withLentMacro(List<Macro>(std::move(*list)), lent->macro());
  return std::vector<Macro>(all.begin(), all.end());
}

}  // namespace

MacroControllerFeeds macroControllerFeeds(MacroViewModel& viewModel, TourDemoMacro* lent) {
  MacroControllerFeeds feeds;
  feeds.macros = [&viewModel, lent] {
    std::optional<std::vector<Macro>> list = voiceMacrosWithLent(viewModel, lent);
    return list ? List<Macro>(std::move(*list)) : List<Macro>();
  };
  feeds.macroPhrases = [&viewModel, lent] {
    const std::optional<std::vector<Macro>> list = voiceMacrosWithLent(viewModel, lent);
    return list ? voiceMacroPhrases(*list) : std::vector<std::string>();
  };
  feeds.listenMacros = [&viewModel, lent](std::function<void()> listener) -> std::function<void()> {
    const uiruntime::ListenerId id = viewModel.listen(listener);
    const std::optional<uiruntime::ListenerId> lentId =
        lent != nullptr ? std::optional(lent->listen(std::move(listener))) : std::nullopt;
    return [&viewModel, lent, id, lentId] {
      viewModel.unlisten(id);
      if (lentId) lent->unlisten(*lentId);
    };
  };
  return feeds;
}

MacroControllerFeeds macroControllerFeeds(ServiceRegistry& registry) {
  if (!registry.isRegistered<MacroViewModel>()) return {};
  TourDemoMacro* lent = registry.isRegistered<TourDemoMacro>() ? &registry.get<TourDemoMacro>() : nullptr;
  return macroControllerFeeds(registry.get<MacroViewModel>(), lent);
}

}  // namespace app
