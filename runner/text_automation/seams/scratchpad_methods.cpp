// The scratchpad's sixteen methods: their arguments read here, their work
// done by the scratchpad service.
#include "runner/text_automation/automation_context.h"
#include "runner/text_automation/channel_arguments.h"
#include "runner/text_automation/method_table.h"

namespace runner::text_automation {

using uiruntime::ChannelValue;
using uiruntime::MethodResult;

namespace {

using ServiceCall = MethodResult (ScratchpadService::*)();

// Fits service methods that take no parameters and answer at once. The channel argument is
// ignored, so whatever a caller sends with such a method has no effect.
void addPlain(MethodTable& table, std::string_view name, ServiceCall call) {
  table.add(name, [call](AutomationContext& context, const ChannelValue&) {
    // The parentheses are required, since a call binds tighter than .* does. Calling through the
    // member pointer still dispatches virtually, so the service in the context decides what runs.
    return (context.seams.scratchpad.*call)();
  });
}

}  // namespace

// Fourteen methods go through addPlain. The other two read arguments, which ServiceCall has no
// room for, and get lambdas of their own.
void addScratchpadMethods(MethodTable& table) {
  addPlain(table, "readScratchpadText", &ScratchpadService::readScratchpadText);
  addPlain(table, "readScratchpadTextFast", &ScratchpadService::readScratchpadTextFast);
  addPlain(table, "getScratchpadClipboardSequence", &ScratchpadService::getScratchpadClipboardSequence);
  addPlain(table, "rememberScratchpadEditor", &ScratchpadService::rememberScratchpadEditor);
  // Registered as deferred because the service may answer after this lambda has returned and from
  // another thread. The completion is moved into the service, which then holds the duty to call
  // it; nothing here answers in its place.
  table.addDeferred("restoreScratchpadEditor",
                    [](AutomationContext& context, const ChannelValue& argument, Completion done) {
                      const uiruntime::ChannelMap* map = uiruntime::ArgumentMap(argument);
                      context.seams.scratchpad.restoreScratchpadEditor(ReadOptionalString(map, "source"),
                                                                       std::move(done));
                    });
  addPlain(table, "beginScratchpadTransfer", &ScratchpadService::beginScratchpadTransfer);
  addPlain(table, "beginScratchpadDestinationTracking", &ScratchpadService::beginScratchpadDestinationTracking);
  addPlain(table, "endScratchpadDestinationTracking", &ScratchpadService::endScratchpadDestinationTracking);
  addPlain(table, "scratchpadTransferDestination", &ScratchpadService::scratchpadTransferDestination);
  addPlain(table, "beginChosenScratchpadTransfer", &ScratchpadService::beginChosenScratchpadTransfer);
  addPlain(table, "checkScratchpadTransfer", &ScratchpadService::checkScratchpadTransfer);
  addPlain(table, "scratchpadTransferTimedOut", &ScratchpadService::scratchpadTransferTimedOut);
  addPlain(table, "endScratchpadTransfer", &ScratchpadService::endScratchpadTransfer);
  addPlain(table, "readScratchpadRtf", &ScratchpadService::readScratchpadRtf);
  addPlain(table, "describeScratchpadClipboard", &ScratchpadService::describeScratchpadClipboard);
  // Takes two entries from the argument map, the bytes under "rtf" and the string under "text",
  // but answers directly like the plain methods.
  table.add("writeScratchpadRtf", [](AutomationContext& context, const ChannelValue& argument) {
    const uiruntime::ChannelMap* map = uiruntime::ArgumentMap(argument);
    return context.seams.scratchpad.writeScratchpadRtf(ReadByteList(map, "rtf"), ReadOptionalString(map, "text"));
  });
}

}  // namespace runner::text_automation
