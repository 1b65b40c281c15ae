#include "app/overlay/view/overlay_control_handler.h"

#include "app/overlay/overlay_placement.h"
#include "app/overlay/view/overlay_control_readers.h"
#include "app/store/enums/enum_table.h"
#include "app/store/records/text.h"

namespace app {

using uiruntime::ChannelMap;
using uiruntime::ChannelValue;

namespace {

std::optional<std::string> textOf(const ChannelMap* map, std::string_view key) {
  const ChannelValue* value = map == nullptr ? nullptr : map->find(key);
  if (value == nullptr || value->string() == nullptr) return std::nullopt;
  return *value->string();
}

bool isTrue(const ChannelMap* map, std::string_view key) {
  const ChannelValue* value = map == nullptr ? nullptr : map->find(key);
  return value != nullptr && value->get<bool>() != nullptr && *value->get<bool>();
}

std::string lengthOf(const std::optional<std::string>& text) {
  return std::to_string(text ? toText(*text).size() : 0);
}

std::string flagText(bool value) { return value ? "true" : "false"; }

}  // namespace

void OverlayControlHandler::handle(const uiruntime::MethodCall& call) {
  static const ChannelMap kEmpty;
  const ChannelValue arguments = call.arguments.map() != nullptr ? call.arguments : ChannelValue(kEmpty);
  const ChannelMap* map = arguments.map();
  const std::string& method = call.method;
  if (method == "bootstrapOverlay" || method == "resetMinimizedState") {
    overlayLog("[OverlayBootstrap] " + method + " received");
    state_.notify();
  } else if (method == "setRecordingState") {
    const bool recording = isTrue(map, "recording");
    overlayLog("[OverlayBootstrap] setRecordingState=" + flagText(recording));
    if (recording) {
      state_.showRecording();
    } else {
      state_.showSliver();
    }
  } else if (method == "setProcessingState") {
    const bool processing = isTrue(map, "processing");
    const std::optional<std::string> label = textOf(map, "label");
    // Processing labels are the system's own short texts (a step, a failure's summary), never dictated words.
    overlayLog("[OverlayBootstrap] setProcessingState=" + flagText(processing) + " label=" + label.value_or("null"));
    if (label) state_.setProcessingLabel(label);
    state_.setProcessing(processing);
  } else if (method == "setScratchpadTransferring") {
    state_.setTransferring(isTrue(map, "active"));
  } else if (method == "setErrorMessage") {
    const std::optional<std::string> message = textOf(map, "message");
    overlayLog("[OverlayBootstrap] setErrorMessage chars:" + lengthOf(message));
    state_.showError(message);
  } else if (method == "setWarningMessage") {
    const std::optional<std::string> message = textOf(map, "message");
    overlayLog("[OverlayBootstrap] setWarningMessage chars:" + lengthOf(message));
    state_.showWarning(message, isTrue(map, "plainTextTransferAvailable"));
  } else if (method == "setScratchpadTip") {
    const std::optional<std::string> message = textOf(map, "message");
    overlayLog("[OverlayBootstrap] setScratchpadTip chars:" + lengthOf(message));
    state_.setScratchpadTip(message);
  } else if (method == "setOutage") {
    std::optional<OverlayOutageNotice> notice = readOutage(arguments);
    overlayLog("[OverlayBootstrap] setOutage active:" + flagText(notice.has_value()));
    state_.setOutage(std::move(notice));
  } else if (method == "setFlowState") {
    state_.applyFlowState(arguments);
  } else if (method == "setProcessingLabel") {
    const std::optional<std::string> label = textOf(map, "label");
    overlayLog("[OverlayBootstrap] setProcessingLabel=" + label.value_or("null"));
    state_.setProcessingLabel(label);
  } else if (method == "setLearnNotice") {
    const LearnNoticeArgs notice = readLearnNotice(arguments);
    overlayLog("[OverlayBootstrap] setLearnNotice chars:" + lengthOf(notice.message) +
               " durationMs=" + std::to_string(notice.durationMs));
    state_.showLearnNotice(notice.message, notice.durationMs);
  } else if (method == "setRateNudge") {
    overlayLog("[OverlayBootstrap] setRateNudge=" + textOf(map, "sessionId").value_or("null"));
    state_.setRateNudge(readRateNudge(arguments));
  } else if (method == "setRateNudgePhase") {
    if (const std::optional<RateNudgePhaseArgs> phase = readRateNudgePhase(arguments)) {
      overlayLog("[OverlayBootstrap] setRateNudgePhase=RateNudgePhase." + std::string(memberName(phase->phase)));
      state_.setRateNudgePhase(phase->phase, phase->sessionId);
    }
  } else if (method == "scratchpadKeyboardFocusLost") {
    overlayLog("[OverlayBootstrap] scratchpadKeyboardFocusLost");
    state_.publishKeyboardFocusLost();
  } else if (method == "overlayClickedOutside") {
    state_.publishClickedOutside();
  } else if (method == "updateAmplitude") {
    state_.setAmplitude(readAmplitudeArgument(arguments));
  } else if (method == "updateTranscript") {
    const std::optional<std::string> text = textOf(map, "text");
    overlayLog("[Overlay] Transcript update (chars: " + lengthOf(text) + ", final: " +
               flagText(isTrue(map, "isFinal")) + ")");
    state_.applyTranscriptUpdate(arguments);
  } else if (method == "setPlacements") {
    if (const std::optional<double> width = channelNumber(map->find("defaultWidth"))) state_.setDefaultWidth(*width);
    if (placements_.replace) {
      const ChannelValue* pill = map->find("pill");
      const ChannelValue* pad = map->find("scratchpad");
      placements_.replace(pill != nullptr ? parseOverlayPlacement(*pill) : std::nullopt,
                          pad != nullptr ? parseOverlayPlacement(*pad) : std::nullopt);
    }
  } else if (method == "overlayGeometryCommitted") {
    const std::optional<OverlayPlacement> placement = parseOverlayPlacement(arguments);
    if (placement && placements_.commit) {
      placements_.commit(overlayViewFromName(textOf(map, "view").value_or("")), *placement);
    }
  } else if (method == "setScratchpadAppearance") {
    const ScratchpadAppearance appearance = readAppearance(arguments);
    overlayLog("[OverlayBootstrap] setScratchpadAppearance=" + std::string(memberName(appearance)));
    state_.setAppearance(appearance);
  }
}

}  // namespace app
