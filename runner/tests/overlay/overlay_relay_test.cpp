#include "runner/overlay/overlay_relay.h"

#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using runner::OverlayRelayCall;
using uiruntime::ChannelList;
using uiruntime::ChannelMap;
using uiruntime::ChannelValue;
using uiruntime::MethodCall;

struct RelayCase {
  const char* name;
  MethodCall call;
  std::vector<OverlayRelayCall> expected;
};

ChannelValue map(ChannelMap m) { return ChannelValue(std::move(m)); }

const ChannelValue kNull;
const ChannelMap kPlacements{{"pill", ChannelMap{{"anchor", "bottom"}, {"width", 300.0}, {"height", 80.0}}},
                             {"defaultWidth", 300.0},
                             {"extra", "kept"}};
const ChannelList kRuns{ChannelValue(ChannelMap{{"start", std::int32_t{0}}, {"end", std::int32_t{3}}, {"style", std::int32_t{1}}})};

TEST(OverlayRelayTest, StatePushesBecomeTheOverlaysCallsWithNormalisedMaps) {
  const RelayCase cases[] = {
      {"recording on", {"setOverlayRecording", map({{"recording", true}})},
       {{"setRecordingState", map({{"recording", true}})}}},
      {"recording off also zeroes the meter, in order", {"setOverlayRecording", map({{"recording", false}})},
       {{"setRecordingState", map({{"recording", false}})}, {"updateAmplitude", map({{"amplitude", 0.0}})}}},
      {"recording of the wrong kind is off", {"setOverlayRecording", map({{"recording", "yes"}})},
       {{"setRecordingState", map({{"recording", false}})}, {"updateAmplitude", map({{"amplitude", 0.0}})}}},
      {"amplitude", {"updateOverlayAmplitude", map({{"amplitude", 0.25}})}, {{"updateAmplitude", map({{"amplitude", 0.25}})}}},
      {"amplitude as an integer", {"updateOverlayAmplitude", map({{"amplitude", std::int32_t{1}}})},
       {{"updateAmplitude", map({{"amplitude", 1.0}})}}},
      {"reset without arguments", {"resetMinimizedState", map({{"x", 1.0}})}, {{"resetMinimizedState", kNull}}},
      {"processing with a label", {"setOverlayProcessing", map({{"processing", true}, {"label", "Formatting"}})},
       {{"setProcessingState", map({{"processing", true}, {"label", "Formatting"}})}}},
      {"processing label not a string is left out", {"setOverlayProcessing", map({{"label", 3.0}})},
       {{"setProcessingState", map({{"processing", false}})}}},
      {"processing label copied as it came", {"setProcessingLabel", map({{"label", 7.0}})},
       {{"setProcessingLabel", map({{"label", 7.0}})}}},
      {"processing label absent is null", {"setProcessingLabel", kNull}, {{"setProcessingLabel", map({{"label", kNull}})}}},
      {"empty error is null", {"setOverlayError", map({{"message", ""}})}, {{"setErrorMessage", map({{"message", kNull}})}}},
      {"no arguments at all is null too", {"setOverlayError", kNull}, {{"setErrorMessage", map({{"message", kNull}})}}},
      {"warning keeps the offer only when given",
       {"setOverlayWarning", map({{"message", "Field lost"}, {"plainTextTransferAvailable", true}})},
       {{"setWarningMessage", map({{"message", "Field lost"}, {"plainTextTransferAvailable", true}})}}},
      {"warning without the offer", {"setOverlayWarning", map({{"message", ""}})},
       {{"setWarningMessage", map({{"message", kNull}})}}},
      {"tip", {"setOverlayScratchpadTip", map({{"message", "Tab moves"}})},
       {{"setScratchpadTip", map({{"message", "Tab moves"}})}}},
      {"learn notice keeps a 64-bit duration",
       {"setOverlayLearnNotice", map({{"message", "Learned"}, {"durationMs", std::int64_t{5'000'000'000}}})},
       {{"setLearnNotice", map({{"message", "Learned"}, {"durationMs", std::int64_t{5'000'000'000}}})}}},
      {"learn notice duration as a double is 8000",
       {"setOverlayLearnNotice", map({{"message", ""}, {"durationMs", 1500.0}})},
       {{"setLearnNotice", map({{"message", kNull}, {"durationMs", std::int64_t{8000}}})}}},
      {"learn notice 32-bit duration widened", {"setOverlayLearnNotice", map({{"durationMs", std::int32_t{1500}}})},
       {{"setLearnNotice", map({{"message", kNull}, {"durationMs", std::int64_t{1500}}})}}},
      {"rate nudge empty session is null", {"setOverlayRateNudge", map({{"sessionId", ""}})},
       {{"setRateNudge", map({{"sessionId", kNull}})}}},
      {"rate nudge phase keeps an empty phase", {"setOverlayRateNudgePhase", map({{"sessionId", "s-1"}})},
       {{"setRateNudgePhase", map({{"phase", ""}, {"sessionId", "s-1"}})}}},
      {"flow state with every optional field",
       {"setOverlayFlowState",
        map({{"flowState", "listening"}, {"headerLabel", "Scratchpad"}, {"ehrScratchpad", true},
             {"noFieldNoticeSeen", false}, {"resizeHintSeen", true}, {"openedOverField", true}, {"other", 1.0}})},
       {{"setFlowState", map({{"ehrScratchpad", true}, {"flowState", "listening"}, {"headerLabel", "Scratchpad"},
                              {"noFieldNoticeSeen", false}, {"resizeHintSeen", true}, {"openedOverField", true}})}}},
      {"flow state minimal: ehrScratchpad always present",
       {"setOverlayFlowState", map({{"resizeHintSeen", "yes"}})},
       {{"setFlowState", map({{"ehrScratchpad", false}, {"flowState", ""}})}}},
      {"transcript with defaults", {"updateOverlayTranscript", map({{"text", "abc"}, {"macroRanges", ChannelList{}}})},
       {{"updateTranscript", map({{"text", "abc"},
                                  {"isFinal", false},
                                  {"selectionStart", std::int32_t{-1}},
                                  {"selectionEnd", std::int32_t{-1}},
                                  {"formatRuns", ChannelList{}},
                                  {"bufferRevision", std::int32_t{-1}}})}}},
      {"transcript fields: longs narrowed, out of range -1, doubles -1",
       {"updateOverlayTranscript",
        map({{"isFinal", true},
             {"selectionStart", std::int64_t{12}},
             {"selectionEnd", std::int64_t{std::numeric_limits<std::int64_t>::max()}},
             {"bufferRevision", 4.0},
             {"formatRuns", kRuns}})},
       {{"updateTranscript", map({{"text", ""},
                                  {"isFinal", true},
                                  {"selectionStart", std::int32_t{12}},
                                  {"selectionEnd", std::int32_t{-1}},
                                  {"formatRuns", kRuns},
                                  {"bufferRevision", std::int32_t{-1}}})}}},
      {"placements pass unchanged", {"setOverlayPlacements", map(kPlacements)}, {{"setPlacements", map(kPlacements)}}},
      {"placements without a map relay nothing", {"setOverlayPlacements", ChannelValue("pill")}, {}},
      {"appearance passes unchanged", {"setOverlayScratchpadAppearance", map({{"appearance", "glass"}})},
       {{"setScratchpadAppearance", map({{"appearance", "glass"}})}}},
      {"outage passes unchanged", {"setOverlayOutage", map({})}, {{"setOutage", map({})}}},
      {"transfer passes unchanged", {"setScratchpadTransferring", map({{"active", true}})},
       {{"setScratchpadTransferring", map({{"active", true}})}}},
  };
  for (const RelayCase& c : cases) {
    const auto relays = runner::RelayForHostCall(c.call);
    ASSERT_TRUE(relays.has_value()) << c.name;
    EXPECT_EQ(*relays, c.expected) << c.name;
  }
}

TEST(OverlayRelayTest, WindowCallsAndUnknownNamesAreNotRelays) {
  for (const char* method : {"createOverlayEngine", "showOverlay", "hideOverlay", "closeOverlay", "moveOverlay",
                             "releaseOverlayKeyboardFocus", "setTourCardWindow", "overlayDiagnostics"}) {
    EXPECT_FALSE(runner::RelayForHostCall({method, {}}).has_value()) << method;
  }
}

}  // namespace
