#pragma once
// The automation channel's methods: their names in dispatch order, and the
// handler each area registers for its own. A handler runs on the automation
// thread and answers once, through its return value, or later through the
// completion for the one deferred method.
#include <array>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "uiruntime/channel/method_result.h"

namespace runner::text_automation {

struct AutomationContext;

inline constexpr std::size_t kAutomationMethodCount = 48;
extern const std::array<std::string_view, kAutomationMethodCount> kAutomationMethodNames;

using MethodFn = std::function<uiruntime::MethodResult(AutomationContext& context, const uiruntime::ChannelValue& argument)>;
using Completion = std::function<void(uiruntime::MethodResult result)>;
using DeferredMethodFn =
    std::function<void(AutomationContext& context, const uiruntime::ChannelValue& argument, Completion done)>;

class MethodTable {
 public:
  MethodTable();
  // `name` must be one of kAutomationMethodNames; a second registration of
  // a name replaces the first.
  void add(std::string_view name, MethodFn fn);
  void addDeferred(std::string_view name, DeferredMethodFn fn);

  // The position of `name` in the dispatch order, nullopt for no method.
  static std::optional<std::size_t> indexOf(std::string_view name);
  bool hasHandler(std::string_view name) const;
  // Runs the handler of the method at `index`; false when none is
  // registered (done is not called then).
  bool run(std::size_t index, AutomationContext& context, const uiruntime::ChannelValue& argument,
           const Completion& done) const;

  // Operations an area provides to the others (the focus area's target
  // window ones); handed to the context by the dispatch.
  std::function<void(AutomationContext& context)> install_operations;

 private:
  struct Entry {
    MethodFn fn;
    DeferredMethodFn deferred;
  };
  std::array<Entry, kAutomationMethodCount> entries_;
};

// Each area registers its methods.
void addScratchpadMethods(MethodTable& table);
void addReadMethods(MethodTable& table);
void addWriteMethods(MethodTable& table);
void addSelectionMethods(MethodTable& table);
void addFocusMethods(MethodTable& table);

// Every area's methods.
MethodTable MakeAutomationMethodTable();

}  // namespace runner::text_automation
