// The pure parts of a start: the health record, the timing marks and
// latency samples, the start guards and the "session.start" payload.
#include <array>
#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "app/dictation/engine_session_requests.h"
#include "app/dictation/session_health.h"
#include "app/dictation/start_guards.h"
#include "app/dictation/start_timing.h"

namespace app {
namespace {

using namespace std::chrono_literals;

TEST(SessionHealth, AFreshRecordPrintsEmptyAndNull) {
  const std::string text = SessionHealthState().toString();
  // Searching backwards from position 0 can match only at the very start, so this checks the
  // prefix of the text.
  EXPECT_EQ(text.rfind("SessionHealthState(failureBreakdown: ", 0), 0u) << text;
  // A measurement that has not been taken prints null, which keeps it apart from a real 0; the
  // failure counter starts at 0.
  for (const char* part : {"consecutiveFailures: 0", "timeToStartMs: null", "timeToSttConnectedMs: null",
                           "stopToFinalMs: null", "wordCount: null", "durationMs: null", "statsHarvest: null"}) {
    EXPECT_NE(text.find(part), std::string::npos) << part << " in " << text;
  }
}

TEST(SessionHealth, FailuresCountPerReasonAndInARow) {
  SessionHealthNotifier health;
  int published = 0;
  // The listener counts publications, so the test can tell an update that changed nothing from one
  // that was not announced.
  health.listen([&](const SessionHealthState&) { ++published; });
  for (int i = 0; i < 3; ++i) health.recordFailure("websocket_dropped_during_session");
  // A different reason gets its own entry in the breakdown but continues the same run of failures:
  // 3 of the first and 1 of the second give 4 in a row.
  health.recordFailure("qwen_pre_inject_failed");
  const SessionHealthState& state = health.state();
  ASSERT_EQ(state->failureBreakdown.size(), 2u);
  EXPECT_EQ(*state->failureBreakdown.find(U"websocket_dropped_during_session"), 3);
  EXPECT_EQ(*state->failureBreakdown.find(U"qwen_pre_inject_failed"), 1);
  EXPECT_EQ(state->consecutiveFailures, 4);
  EXPECT_EQ(state->maxConsecutiveFailures, 4);
  EXPECT_EQ(published, 4);
  // Microseconds are cut down to whole milliseconds, not rounded: 1999 us gives 1 ms.
  health.setTimeToStart(1999us);
  EXPECT_EQ(health.state()->timeToStartMs, 1);
  // A count of 0 or less leaves the record as it was and still publishes it.
  const SessionHealthState before = health.state();
  const int publishedBefore = published;
  health.addTranscriptChars(-5);
  health.addTranscriptChars(0);
  EXPECT_EQ(health.state(), before);
  // Both calls notify although nothing changed, so a listener cannot take a notification as proof
  // of a new value.
  EXPECT_EQ(published, publishedBefore + 2);
  health.addTranscriptChars(7);
  EXPECT_EQ(health.state()->transcriptCharsReceived, 7);
  health.reset();
  // A reset also clears the longest run of failures and the start time, as the record equals a new
  // one.
  EXPECT_EQ(health.state(), SessionHealthState());
}

TEST(SessionHealth, ANegativeStopToFinalLeavesTheRecord) {
  const SessionHealthState fresh;
  // The function returns a record and leaves its argument alone, which is why the same fresh
  // record can serve both checks. A negative duration is not stored, so the field stays unset.
  EXPECT_EQ(withStopToFinal(fresh, -1ms), fresh);
  EXPECT_EQ(withStopToFinal(fresh, 250ms)->stopToFinalMs, 250);
}

TEST(StartTimingMarks, KeepTheFirstValueInFirstRecordedOrder) {
  const StartTimingMarks::Clock::time_point press{10s};
  StartTimingMarks marks(press);
  // Marks are given as clock times and kept as milliseconds since the press, so press + 4ms is
  // stored as 4.
  marks.mark("mic_resolve_done", press + 4ms);
  marks.mark("overlay_starting", press + 9ms);
  // A repeated name is ignored: the value stays 4, not 20, and the name keeps its first place in
  // the line.
  marks.mark("mic_resolve_done", press + 20ms);
  EXPECT_EQ(marks.valueOf("mic_resolve_done"), 4);
  // Without a capture time the line leaves out engine_capture_live_ms altogether and does not
  // print a placeholder.
  EXPECT_EQ(marks.breakdownLine(std::nullopt),
            "start_path_breakdown mic_resolve_done_ms=4 overlay_starting_ms=9 (capture_live = press→PCM in ring for "
            "STT backlog; overlay_* / mic_resolve / start_session_rpc = visual/prework only)");
  // When given, the capture time follows the marks. The opening bracket in the searched text shows
  // that it is the last figure before the explanation.
  EXPECT_NE(marks.breakdownLine(31).find("overlay_starting_ms=9 engine_capture_live_ms=31 ("), std::string::npos);
}

TEST(StartTimingMarks, TheCaptureLiveLine) {
  const EngineMicDevice opened({.deviceId = U"3", .deviceName = U"USB Headset"});
  // An empty fallback reason prints as none, and the opened device appears by its name, not its
  // id.
  EXPECT_EQ(captureLiveLine(42, 180, "", opened),
            "Capture live timing: time_to_audio_feed_ms=42 (engine session_start→PCM in ring for STT backlog); "
            "time_to_pipeline_started_ms=180 (press→pipeline.started). Overlay Starting/Connecting are visual-only. "
            "fallbackReason=none opened=USB Headset");
  // Missing values are spelled out here, n/a for the feed time and unknown for the device, so the
  // line keeps its shape.
  const std::string unknown = captureLiveLine(std::nullopt, 5, "busy", std::nullopt);
  EXPECT_NE(unknown.find("time_to_audio_feed_ms=n/a"), std::string::npos);
  EXPECT_NE(unknown.find("fallbackReason=busy opened=unknown"), std::string::npos);
}

TEST(PerfLatencies, TheThousandAndFirstSampleDropsTheOldest) {
  std::string lastDebug;
  PerfLatencies perf([&](std::string_view line) { lastDebug = line; });
  // The loop runs from 0 to 1000 inclusive, which is 1001 samples. With room for 1000, the sample
  // 0 is dropped and 1 becomes the oldest.
  for (int i = 0; i <= 1000; ++i) perf.recordLatency("dareduziv_start", i);
  const auto& samples = perf.samples("dareduziv_start");
  ASSERT_EQ(samples.size(), 1000u);
  EXPECT_EQ(samples.front(), 1);
  EXPECT_EQ(samples.back(), 1000);
  EXPECT_EQ(lastDebug, "dareduziv_start latency: 1000ms");
  // Samples are kept per name, and asking for a name that was not recorded gives an empty list.
  EXPECT_TRUE(perf.samples("text_injection").empty());
}

TEST(StartGuards, ClassifyStartFailure) {
  struct Row {
    const char* message;
    const char* reason;
  };
  // Upper and lower case do not matter, as DEVICE shows. The order of the checks does: "Engine
  // request timed out" also speaks of a timeout but is classed as engine. A message that fits no
  // group becomes other.
  const std::array rows{
      Row{"Mic prime capture failed", "mic"},
      Row{"Audio pipeline error", "mic"},
      Row{"No input DEVICE", "mic"},
      Row{"Could not connect", "connect"},
      Row{"WebSocket closed", "connect"},
      Row{"ws closed", "connect"},
      Row{"Engine request timed out", "engine"},
      Row{"Timed out", "timeout"},
      Row{"request timeout", "timeout"},
      Row{"Please log in again.", "other"},
  };
  for (const Row& row : rows) EXPECT_EQ(classifyStartFailure(row.message), row.reason) << row.message;
}

// Wraps a decision as the last one fetched successfully. Without a fetch time the age of the
// decision is unknown, and the event payload then has no age entry.
UpdateDecisionState decided(UpdateDecision decision, std::optional<TimePoint> fetched = std::nullopt) {
  return UpdateDecisionState({.lastSuccessful = std::move(decision), .fetchedAt = fetched});
}

TEST(StartGuards, UpdatePolicyBlocks) {
  const TimePoint now = TimePoint::utc(1'000'000'000);
  // A message of spaces only counts as missing, so the user sees the standard sentence for a
  // required update.
  const UpdateDecisionRequiredUpdate blank({.reasonCode = UpdateReasonCode::belowHardMinimum,
                                            .artifact = UpdateArtifact({.version = U"2.0.0"}),
                                            .userMessage = U"   ",
                                            .policyId = U"p7",
                                            .minimumVersion = Text(U"1.9.0")});
  const UpdateDecisionRequiredUpdate worded({.reasonCode = UpdateReasonCode::belowHardMinimum,
                                             .userMessage = U"  Please update now.  "});
  const UpdateDecisionManaged managedBelow(
      {.reasonCode = UpdateReasonCode::managedBelowMinimum, .targetVersion = U"3.1"});
  // A managed update that merely has a target does not block a start; one with the reason
  // managedBelowMinimum does.
  const UpdateDecisionManaged managedTarget({.reasonCode = UpdateReasonCode::managedTargetAvailable});
  struct Row {
    const char* name;
    std::optional<UpdateDecisionState> decision;
    bool staging;
    // No message means the row expects no block. The block field of such a row is not compared,
    // because the loop moves on first.
    std::optional<std::string> message;
    StartBlock block;
  };
  const std::string required =
      "A required update must be installed before you can start dictation. Please update to continue.";
  const std::string installing =
      "Installing required update… Ovelin Dareduziv will restart automatically when it is ready.";
  // Staging takes precedence over a decision's own message: the same worded decision gives its
  // trimmed text when nothing is being staged and the installing text when something is. The kind
  // of block is the same in both.
  const std::array rows{
      Row{"no decision", std::nullopt, false, std::nullopt, {}},
      Row{"up to date", decided(UpdateDecisionUpToDate()), false, std::nullopt, {}},
      Row{"optional update", decided(UpdateDecisionOptionalUpdate()), false, std::nullopt, {}},
      Row{"required, blank message", decided(blank), false, required, RequiredUpdateStartBlock{}},
      Row{"required, its own message trimmed", decided(worded), false, "Please update now.",
          RequiredUpdateStartBlock{}},
      Row{"staging wins over the message", decided(worded), true, installing, RequiredUpdateStartBlock{}},
      Row{"managed below its minimum", decided(managedBelow), false, "Updates are managed by your organization.",
          ManagedUpdateStartBlock{}},
      Row{"managed with a target only", decided(managedTarget), false, std::nullopt, {}},
  };
  for (const Row& row : rows) {
    const auto block = updatePolicyBlock(row.decision, row.staging, "hotkey", now);
    // This must stop the test on a mismatch, since the lines below read both the block and the
    // row's message.
    ASSERT_EQ(block.has_value(), row.message.has_value()) << row.name;
    if (!block) continue;
    EXPECT_EQ(block->message, *row.message) << row.name;
    EXPECT_EQ(block->block, row.block) << row.name;
  }
}

TEST(StartGuards, TheBlockEventsPayloadKeysInOrder) {
  const UpdateDecisionRequiredUpdate required({.reasonCode = UpdateReasonCode::belowHardMinimum,
                                               .artifact = UpdateArtifact({.version = U"2.0.0"}),
                                               .policyId = U"p7",
                                               .minimumVersion = Text(U"1.9.0")});
  // Times are in microseconds: 100.5 s now less 10 s at the fetch is 90.5 s, which the payload
  // reports as 90 whole seconds.
  const TimePoint now = TimePoint::utc(100'500'000);
  const auto block = updatePolicyBlock(decided(required, TimePoint::utc(10'000'000)), false, "hotkey", now);
  ASSERT_TRUE(block);
  // Comparing the dumped text checks the order of the keys as well as their values.
  EXPECT_EQ(block->eventPayload.dump(),
            R"({"trigger":"hotkey","update_action":"requiredUpdate","reason_code":"belowHardMinimum",)"
            R"("policy_id":"p7","target_version":"2.0.0","minimum_version":"1.9.0","decision_age_seconds":90})");
  // No policy, versions or fetch time are set here, and the payload leaves those keys out; it does
  // not write them as null or empty.
  const auto managed = updatePolicyBlock(
      decided(UpdateDecisionManaged({.reasonCode = UpdateReasonCode::managedBelowMinimum})), false, "overlay", now);
  ASSERT_TRUE(managed);
  EXPECT_EQ(managed->eventPayload.dump(),
            R"({"trigger":"overlay","update_action":"managedUpdateRequired","reason_code":"managedBelowMinimum"})");
}

TEST(SessionStartPayload, KeysFollowTheSession) {
  struct Row {
    const char* name;
    // Fields a row does not name keep their defaults, which show in the expected text: 60 s idle,
    // 3600 s at most, standard colon commands and the production channel.
    SessionStartRequest request;
    const char* json;
  };
  // Ids, addresses and the mode are written only when set, and an empty token counts as not set.
  // The flags for literal transcript, caret context and the section demo appear only when true,
  // whereas no_auto_punctuation is written even when false. Phone audio is not sent as a flag but
  // as an audio_source of websocket.
  const std::array rows{
      Row{"first start: an id, no addresses",
          {.startAttemptId = "a-1", .dareduzivId = "d-1", .sttMode = "ASSEMBLY"},
          R"({"idle_timeout_s":60,"max_duration_s":3600,"start_attempt_id":"a-1","dareduziv_uuid":"d-1",)"
          R"("colon_command_mode":"standard","no_auto_punctuation":false,"stt_mode":"ASSEMBLY",)"
          R"("build_channel":"production"})"},
      Row{"addresses and a token",
          {.wavSignedUrl = "https://up/w", .metaSignedUrl = "https://up/m", .dareduzivId = "d-2",
           .noAutoPunctuation = true, .syncCaretConversationContext = true, .authToken = base::Secret("jwt"),
           .buildChannel = "dev"},
          R"({"wav_signed_url":"https://up/w","meta_signed_url":"https://up/m","idle_timeout_s":60,)"
          R"("max_duration_s":3600,"dareduziv_uuid":"d-2","colon_command_mode":"standard",)"
          R"("no_auto_punctuation":true,"sync_caret_conversation_context":true,"auth_token":"jwt",)"
          R"("build_channel":"dev"})"},
      Row{"phone audio and a contextual edit, empty token",
          {.websocketAudio = true, .literalTranscript = true, .cernerSectionDemo = true,
           .authToken = base::Secret("")},
          R"({"idle_timeout_s":60,"max_duration_s":3600,"audio_source":"websocket",)"
          R"("colon_command_mode":"standard","literal_transcript":true,"cerner_section_demo":true,)"
          R"("no_auto_punctuation":false,"build_channel":"production"})"},
  };
  for (const Row& row : rows) EXPECT_EQ(sessionStartPayload(row.request).dump(), row.json) << row.name;
}

}  // namespace
}  // namespace app
