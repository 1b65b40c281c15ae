#include "runner/text_automation/method_table.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace runner::text_automation {

const std::array<std::string_view, kAutomationMethodCount> kAutomationMethodNames = {
    "readScratchpadText",
    "readScratchpadTextFast",
    "getScratchpadClipboardSequence",
    "rememberScratchpadEditor",
    "restoreScratchpadEditor",
    "beginScratchpadTransfer",
    "beginScratchpadDestinationTracking",
    "endScratchpadDestinationTracking",
    "scratchpadTransferDestination",
    "beginChosenScratchpadTransfer",
    "checkScratchpadTransfer",
    "scratchpadTransferTimedOut",
    "endScratchpadTransfer",
    "readScratchpadRtf",
    "describeScratchpadClipboard",
    "writeScratchpadRtf",
    "getFocusedSelectionInfo",
    "getFocusedTextInfo",
    "saveFocusedWindow",
    "restoreFocusedWindow",
    "insertText",
    "applyShortPunctuationKeys",
    "sendKeys",
    "replaceSelection",
    "selectNearestPlaceholder",
    "setSelectionByText",
    "setSelection",
    "moveCaretTo",
    "collapseSelectionToEnd",
    "simulateKeyPress",
    "simulateKeyPressBatch",
    "getSelectionFormatAttributes",
    "setMacroMode",
    "setTabInterceptActive",
    "setFieldNavigationKeys",
    "setFocusWatchEnabled",
    "setTabNavigationReady",
    "setInAppTextTargetActive",
    "setDareduzivMode",
    "getForegroundAppExe",
    "findRunningApps",
    "findAppsWithOpenWindows",
    "openDefaultBrowserWindow",
    "bringAppWindowForward",
    "getAnchoredForegroundAppExe",
    "getForegroundApp",
    "startForegroundAppPolling",
    "collectForegroundAppSamples",
};

namespace {

std::size_t requireIndex(std::string_view name) {
  const std::optional<std::size_t> index = MethodTable::indexOf(name);
  if (!index) {
    // A registration under a name the channel does not have is a
    // programming error that no test may miss.
    std::fprintf(stderr, "automation method table: no method named %.*s\n", static_cast<int>(name.size()),
                 name.data());
    std::abort();
  }
  return *index;
}

}  // namespace

MethodTable::MethodTable() = default;

void MethodTable::add(std::string_view name, MethodFn fn) { entries_[requireIndex(name)] = Entry{std::move(fn), {}}; }

void MethodTable::addDeferred(std::string_view name, DeferredMethodFn fn) {
  entries_[requireIndex(name)] = Entry{{}, std::move(fn)};
}

std::optional<std::size_t> MethodTable::indexOf(std::string_view name) {
  const auto found = std::find(kAutomationMethodNames.begin(), kAutomationMethodNames.end(), name);
  if (found == kAutomationMethodNames.end()) return std::nullopt;
  return static_cast<std::size_t>(found - kAutomationMethodNames.begin());
}

bool MethodTable::hasHandler(std::string_view name) const {
  const std::optional<std::size_t> index = indexOf(name);
  return index && (entries_[*index].fn || entries_[*index].deferred);
}

bool MethodTable::run(std::size_t index, AutomationContext& context, const uiruntime::ChannelValue& argument,
                      const Completion& done) const {
  if (index >= entries_.size()) return false;
  const Entry& entry = entries_[index];
  if (entry.fn) {
    done(entry.fn(context, argument));
    return true;
  }
  if (entry.deferred) {
    entry.deferred(context, argument, done);
    return true;
  }
  return false;
}

MethodTable MakeAutomationMethodTable() {
  MethodTable table;
  addScratchpadMethods(table);
  addReadMethods(table);
  addWriteMethods(table);
  addSelectionMethods(table);
  addFocusMethods(table);
  return table;
}

}  // namespace runner::text_automation
