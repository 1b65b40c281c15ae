#pragma once
// The user-interface module's entry points as the host loads them from the
// module's shared library. Each runs in its own engine: it builds that
// engine's world (its object graph and its first screen) and returns; the
// rest of its start runs as tasks on the event loop.
#include <string_view>

namespace uiruntime {

class Engine;

extern "C" {
// Never throws: the module catches and logs its own failures.
typedef void UiEntryPointFunction(Engine* engine);
}

using UiEntryPoint = UiEntryPointFunction*;

// The module's three entry points and the names it exports them under.
enum class EntryPointName { Main, OverlayMain, TourCardMain };

std::string_view entryPointSymbol(EntryPointName entry);

}  // namespace uiruntime
