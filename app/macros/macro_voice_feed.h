#pragma once
// What dictation reads of the macro list: the macros voice matching may
// insert (none while no list is loaded), the trigger phrases the engine is
// told of, and a listener that hears every change of the list, so that a
// macro just created answers to its trigger in the running session. A
// macro a guided tour lends (`TourDemoMacro`) is matched and told of as
// one of the list while it is lent.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/store/records/collections.h"
#include "app/store/records/macro_records.h"

namespace app {

class MacroViewModel;
class ServiceRegistry;
class TourDemoMacro;

// The loaded list without the macros turned off as duplicates.
std::optional<std::vector<Macro>> voiceMacrosOf(const MacroViewModel& viewModel);
// The spoken triggers of the macros that answer by voice (active, not
// turned off), each once, in list order.
std::vector<std::string> voiceMacroPhrases(const std::vector<Macro>& voiceMacros);

struct MacroControllerFeeds {
  std::function<List<Macro>()> macros;
  std::function<std::vector<std::string>()> macroPhrases;
  // The listener hears every published list; the result stops it.
  std::function<std::function<void()>(std::function<void()>)> listenMacros;
};
MacroControllerFeeds macroControllerFeeds(MacroViewModel& viewModel, TourDemoMacro* lent = nullptr);
// Over the registry's view model and lent macro; empty feeds where it has
// no view model.
MacroControllerFeeds macroControllerFeeds(ServiceRegistry& registry);

}  // namespace app
