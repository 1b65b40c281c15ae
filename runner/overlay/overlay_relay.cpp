#include "runner/overlay/overlay_relay.h"

#include <limits>

#include "uiruntime/channel/channel_args.h"

namespace runner {

namespace {

using uiruntime::ChannelMap;
using uiruntime::ChannelValue;

// A text field whose empty value means "none".
ChannelValue text_or_null(const ChannelMap* map, std::string_view key) {
  std::string text = uiruntime::ReadMapString(map, key);
  return text.empty() ? ChannelValue() : ChannelValue(std::move(text));
}

// The value under the key as it came, null when absent.
ChannelValue copied(const ChannelMap* map, std::string_view key) {
  const ChannelValue* value = map == nullptr ? nullptr : map->find(key);
  return value == nullptr ? ChannelValue() : *value;
}

bool has(const ChannelMap* map, std::string_view key) { return uiruntime::HasMapKey(map, key); }

std::int64_t read_duration(const ChannelMap* map) {
  const ChannelValue* value = map == nullptr ? nullptr : map->find("durationMs");
  if (value == nullptr) return 8000;
  if (const std::int64_t* wide = value->get<std::int64_t>()) return *wide;
  if (const std::int32_t* narrow = value->get<std::int32_t>()) return *narrow;
  return 8000;
}

std::vector<OverlayRelayCall> one(std::string method, ChannelMap map) {
  std::vector<OverlayRelayCall> out;
  out.push_back({std::move(method), ChannelValue(std::move(map))});
  return out;
}

// The pushes whose map goes on unchanged, and only when it is a map.
std::vector<OverlayRelayCall> same_map(std::string method, const uiruntime::MethodCall& call) {
  if (call.arguments.map() == nullptr) return {};
  return {{std::move(method), call.arguments}};
}

}  // namespace

std::int32_t ReadRelayedInt32(const ChannelMap* map, std::string_view key) {
  const ChannelValue* value = map == nullptr ? nullptr : map->find(key);
  if (value == nullptr) return -1;
  if (const std::int32_t* narrow = value->get<std::int32_t>()) return *narrow;
  if (const std::int64_t* wide = value->get<std::int64_t>()) {
    if (*wide < std::numeric_limits<std::int32_t>::min() || *wide > std::numeric_limits<std::int32_t>::max()) return -1;
    return static_cast<std::int32_t>(*wide);
  }
  return -1;
}

std::optional<std::vector<OverlayRelayCall>> RelayForHostCall(const uiruntime::MethodCall& call) {
  const ChannelMap* map = uiruntime::ArgumentMap(call.arguments);
  const std::string& m = call.method;
  if (m == "resetMinimizedState") return std::vector<OverlayRelayCall>{{"resetMinimizedState", ChannelValue()}};
  if (m == "setOverlayRecording") {
    const bool recording = uiruntime::ReadMapBool(map, "recording");
    auto out = one("setRecordingState", ChannelMap{{"recording", recording}});
    if (!recording) out.push_back({"updateAmplitude", ChannelValue(ChannelMap{{"amplitude", 0.0}})});
    return out;
  }
  if (m == "setProcessingLabel") return one("setProcessingLabel", ChannelMap{{"label", copied(map, "label")}});
  if (m == "setScratchpadTransferring") return same_map("setScratchpadTransferring", call);
  if (m == "setOverlayProcessing") {
    ChannelMap out{{"processing", uiruntime::ReadMapBool(map, "processing")}};
    const ChannelValue label = copied(map, "label");
    if (label.get<std::string>() != nullptr) out.set(ChannelValue("label"), label);
    return one("setProcessingState", std::move(out));
  }
  if (m == "setOverlayError") return one("setErrorMessage", ChannelMap{{"message", text_or_null(map, "message")}});
  if (m == "setOverlayWarning") {
    ChannelMap out{{"message", text_or_null(map, "message")}};
    if (has(map, "plainTextTransferAvailable")) {
      out.set(ChannelValue("plainTextTransferAvailable"), copied(map, "plainTextTransferAvailable"));
    }
    return one("setWarningMessage", std::move(out));
  }
  if (m == "setOverlayPlacements") return same_map("setPlacements", call);
  if (m == "setOverlayScratchpadAppearance") return same_map("setScratchpadAppearance", call);
  if (m == "setOverlayOutage") return same_map("setOutage", call);
  if (m == "setOverlayScratchpadTip") return one("setScratchpadTip", ChannelMap{{"message", text_or_null(map, "message")}});
  if (m == "setOverlayLearnNotice") {
    return one("setLearnNotice",
               ChannelMap{{"message", text_or_null(map, "message")}, {"durationMs", ChannelValue(read_duration(map))}});
  }
  if (m == "setOverlayRateNudge") return one("setRateNudge", ChannelMap{{"sessionId", text_or_null(map, "sessionId")}});
  if (m == "setOverlayRateNudgePhase") {
    return one("setRateNudgePhase", ChannelMap{{"phase", uiruntime::ReadMapString(map, "phase")},
                                               {"sessionId", text_or_null(map, "sessionId")}});
  }
  if (m == "setOverlayFlowState") {
    ChannelMap out{{"ehrScratchpad", uiruntime::ReadMapBool(map, "ehrScratchpad")},
                   {"flowState", uiruntime::ReadMapString(map, "flowState")}};
    const ChannelValue header = copied(map, "headerLabel");
    if (header.get<std::string>() != nullptr) out.set(ChannelValue("headerLabel"), header);
    for (const char* key : {"noFieldNoticeSeen", "resizeHintSeen", "openedOverField"}) {
      const ChannelValue flag = copied(map, key);
      if (flag.get<bool>() != nullptr) out.set(ChannelValue(key), flag);
    }
    return one("setFlowState", std::move(out));
  }
  if (m == "updateOverlayAmplitude") {
    return one("updateAmplitude", ChannelMap{{"amplitude", uiruntime::ReadMapDouble(map, "amplitude", 0.0)}});
  }
  if (m == "updateOverlayTranscript") {
    const ChannelValue runs = has(map, "formatRuns") ? copied(map, "formatRuns") : ChannelValue(uiruntime::ChannelList{});
    return one("updateTranscript", ChannelMap{{"text", uiruntime::ReadMapString(map, "text")},
                                              {"isFinal", uiruntime::ReadMapBool(map, "isFinal")},
                                              {"selectionStart", ReadRelayedInt32(map, "selectionStart")},
                                              {"selectionEnd", ReadRelayedInt32(map, "selectionEnd")},
                                              {"formatRuns", runs},
                                              {"bufferRevision", ReadRelayedInt32(map, "bufferRevision")}});
  }
  return std::nullopt;
}

}  // namespace runner
