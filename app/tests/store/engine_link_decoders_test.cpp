// The UI-link decoders: defaults for missing and null keys, failures that
// name the event type and key for values of the wrong kind, the lenient
// keys, and command positions that would index past the commit's text.
#include <gtest/gtest.h>

#include <string>

#include "app/store/records/engine_link_records.h"
#include "base/json.h"

namespace app {
namespace {

using base::Json;

Json parse(const char* text) { return Json::parse(text); }

template <class T>
Decoded<bool> outcomeOf(const Decoded<T>& decoded) {
  if (decoded.ok()) return true;
  return decoded.failure();
}

struct PrefixCase {
  const char* payload;
  EnginePrefixAction expected;
};

TEST(InjectCommitDecoderTest, PrefixActionIsDeleteSpaceJoinPreviousOrElseKeepSpace) {
  const PrefixCase cases[] = {
      {R"({"prefix_action":"delete_space"})", EnginePrefixAction::deleteSpace},
      {R"({"prefix_action":"join_previous"})", EnginePrefixAction::joinPrevious},
      {R"({"prefix_action":"keep_space"})", EnginePrefixAction::keepSpace},
      {R"({"prefix_action":"squash"})", EnginePrefixAction::keepSpace},
      {R"({"prefix_action":null})", EnginePrefixAction::keepSpace},
      {R"({})", EnginePrefixAction::keepSpace},
  };
  for (const PrefixCase& c : cases) {
    const Decoded<InjectCommitEvent> commit = decodeInjectCommit(parse(c.payload));
    ASSERT_TRUE(commit.ok()) << c.payload << ": " << commit.failure().message();
    EXPECT_EQ(commit.value()->prefixAction, c.expected) << c.payload;
  }
}

TEST(InjectCommitDecoderTest, ReadsEveryKeyOfACommit) {
  const Decoded<InjectCommitEvent> commit = decodeInjectCommit(parse(R"({
    "commit_id":"c1","boundary_kind":"sentence_end","text":"Héllo, wörld.","char_count":13,"word_count":2,
    "prefix_action":"delete_space","delete_preceding_count":1.9,"delete_preceding_char":" ","session_id":"s",
    "emit_seq":4,"turn_order":2.0,"command_positions":[5,12.0],"t_emit_ms":1700000000123,
    "last_token_ts_ms":7,"buffer_age_ms_at_dispatch":250.5,"last_speech_frame_ts_ms":3,
    "corrections":[{"original":"wurld","corrected":"wörld","reason":"spellcheck"}],
    "phonetic_corrections":[{"original":"hallo","corrected":"Héllo"}],"pause_state_at_emit":"soft_pause"})"));
  ASSERT_TRUE(commit.ok()) << commit.failure().message();
  const InjectCommitEvent& c = commit.value();
  EXPECT_EQ(c->text, U"Héllo, wörld.");
  EXPECT_EQ(c->deletePrecedingCount, 1);
  EXPECT_EQ(c->turnOrder, 2);
  EXPECT_EQ(c->bufferAgeMsAtDispatch, 250);
  EXPECT_EQ(c->tEmitMs, 1700000000123);
  EXPECT_EQ(std::vector<std::int64_t>(c->commandPositions.begin(), c->commandPositions.end()),
            (std::vector<std::int64_t>{5, 12}));
  ASSERT_EQ(c->corrections.size(), 1U);
  EXPECT_EQ(c->corrections[0], EngineCorrectionDetail({.original = U"wurld", .corrected = U"wörld", .reason = U"spellcheck"}));
  ASSERT_EQ(c->phoneticCorrections.size(), 1U);
  EXPECT_EQ(c->phoneticCorrections[0]->reason, U"");
  EXPECT_FALSE(commit.warning().has_value());
}

TEST(InjectCommitDecoderTest, MissingAndNullKeysGiveTheDefaults) {
  for (const char* payload : {"{}", R"({"text":null,"char_count":null,"turn_order":null,"corrections":null,
                                        "command_positions":null,"emit_seq":null})"}) {
    const Decoded<InjectCommitEvent> commit = decodeInjectCommit(parse(payload));
    ASSERT_TRUE(commit.ok()) << payload;
    EXPECT_EQ(commit.value(), InjectCommitEvent()) << payload;
    EXPECT_FALSE(commit.value()->turnOrder.has_value());
  }
}

struct WrongKindCase {
  const char* payload;
  const char* key;
};

TEST(InjectCommitDecoderTest, AValueOfTheWrongKindFailsNamingTheKeyNeverTheValue) {
  const WrongKindCase cases[] = {
      {R"({"char_count":12.0})", "char_count"},
      {R"({"word_count":"two"})", "word_count"},
      {R"({"char_count":true})", "char_count"},
      {R"({"text":["secret dictation"]})", "text"},
      {R"({"prefix_action":3})", "prefix_action"},
      {R"({"emit_seq":"4"})", "emit_seq"},
      {R"({"emit_seq":1e300})", "emit_seq"},
      {R"({"t_emit_ms":18446744073709551615})", "t_emit_ms"},
      {R"({"char_count":9223372036854775808})", "char_count"},
      {R"({"turn_order":-1e19})", "turn_order"},
      {R"({"corrections":{"original":"a"}})", "corrections"},
      {R"({"corrections":["secret dictation"]})", "corrections"},
      {R"({"corrections":[{"original":7}]})", "corrections"},
      {R"({"command_positions":[1,"secret dictation"]})", "command_positions"},
      {R"({"command_positions":5})", "command_positions"},
  };
  for (const WrongKindCase& c : cases) {
    const Decoded<InjectCommitEvent> commit = decodeInjectCommit(parse(c.payload));
    ASSERT_FALSE(commit.ok()) << c.payload;
    EXPECT_EQ(commit.failure().type, "inject.commit");
    EXPECT_EQ(commit.failure().key, c.key) << c.payload;
    EXPECT_EQ(commit.failure().message().find("secret"), std::string::npos) << commit.failure().message();
  }
}

TEST(InjectCommitDecoderTest, TheLargestIntegersStillFit) {
  const Decoded<InjectCommitEvent> commit =
      decodeInjectCommit(parse(R"({"char_count":9223372036854775807,"emit_seq":-9.2e18})"));
  ASSERT_TRUE(commit.ok()) << commit.failure().message();
  EXPECT_EQ(commit.value()->charCount, 9223372036854775807);
  EXPECT_EQ(commit.value()->emitSeq, -9200000000000000000);
}

// The decoder keeps every position as it came; the planner is the one that
// judges a position against the text.
TEST(InjectCommitDecoderTest, PositionsOutsideTheTextAreKeptAsTheyCame) {
  // Four code points, though six UTF-8 bytes: 4 and 5 lie outside.
  const Decoded<InjectCommitEvent> commit =
      decodeInjectCommit(parse(R"({"text":"é, ü","command_positions":[1,-1,4,5,3]})"));
  ASSERT_TRUE(commit.ok());
  EXPECT_EQ(std::vector<std::int64_t>(commit.value()->commandPositions.begin(), commit.value()->commandPositions.end()),
            (std::vector<std::int64_t>{1, -1, 4, 5, 3}));
  EXPECT_FALSE(commit.warning().has_value());

  const Decoded<TurnReconcileEvent> reconcile =
      decodeTurnReconcile(parse(R"({"text":"","command_positions":[0],"char_count":0.0})"));
  ASSERT_TRUE(reconcile.ok()) << reconcile.failure().message();
  EXPECT_EQ(std::vector<std::int64_t>(reconcile.value()->commandPositions.begin(),
                                      reconcile.value()->commandPositions.end()),
            (std::vector<std::int64_t>{0}));
  EXPECT_FALSE(reconcile.warning().has_value());
}

TEST(TurnReconcileDecoderTest, EveryIntegerKeyTakesAnyNumber) {
  const Decoded<TurnReconcileEvent> reconcile = decodeTurnReconcile(parse(
      R"({"session_id":"s_1a2b3c4d","turn_order":3.7,"text":"abc","char_count":3.0,"word_count":1.2,"emit_seq":9,)"
      R"("words_only":true})"));
  ASSERT_TRUE(reconcile.ok()) << reconcile.failure().message();
  EXPECT_EQ(reconcile.value(), TurnReconcileEvent({.sessionId = U"s_1a2b3c4d", .turnOrder = 3, .text = U"abc",
                                                   .charCount = 3, .wordCount = 1, .emitSeq = 9, .wordsOnly = true}));
  EXPECT_EQ(decodeTurnReconcile(parse(R"({"no_change":"yes"})")).failure().key, "no_change");
}

TEST(EngineEventDecoderTest, TheEnvelopeTakesItsDefaultsAndKeepsThePayload) {
  const Decoded<EngineEvent> empty = engineEventFromJson(parse("{}"));
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(empty.value(), EngineEvent({.version = 1}));
  const Decoded<EngineEvent> event = engineEventFromJson(parse(
      R"({"v":1,"event_id":42,"ts_ms":1700000000000,"session_id":null,"type":"audio.pause","payload":{"a":[1]}})"));
  ASSERT_TRUE(event.ok());
  EXPECT_EQ(event.value()->eventId, 42);
  EXPECT_EQ(event.value()->sessionId, U"");
  EXPECT_EQ(event.value()->payload.get(), parse(R"({"a":[1]})"));
  const WrongKindCase cases[] = {{R"({"payload":[1,2]})", "payload"},
                                 {R"({"event_id":"7"})", "event_id"},
                                 {R"({"type":7})", "type"},
                                 {R"({"v":1.5})", "v"}};
  for (const WrongKindCase& c : cases) {
    const Decoded<EngineEvent> bad = engineEventFromJson(parse(c.payload));
    ASSERT_FALSE(bad.ok()) << c.payload;
    EXPECT_EQ(bad.failure().key, c.key);
  }
  EXPECT_FALSE(engineEventFromJson(parse("[1]")).ok());
}

TEST(PayloadDecoderTest, MissingKeysTakeTheDefaultsOfEachEvent) {
  const Decoded<EngineAudioStatusEvent> status = decodeAudioStatus(parse(R"({"message":"Mic lost"})"));
  ASSERT_TRUE(status.ok());
  EXPECT_EQ(status.value()->kind, U"mic_status");
  EXPECT_EQ(status.value()->level, U"warning");
  EXPECT_EQ(status.value()->overflowCount, 0);

  const Decoded<RecordingSavedEvent> saved = decodeRecordingSaved(parse(R"({"file_name":"a.wav","duration_s":3})"));
  ASSERT_TRUE(saved.ok());
  EXPECT_EQ(saved.value()->sampleRate, 16000);
  EXPECT_EQ(saved.value()->durationS, 3.0);

  const Decoded<AudioPauseEvent> pause = decodeAudioPause(parse(R"({"speech_prob":1})"));
  ASSERT_TRUE(pause.ok());
  EXPECT_EQ(pause.value(), AudioPauseEvent({.derivedState = EnginePauseState::speaking, .speechProb = 1.0}));
  EXPECT_EQ(decodeAudioPause(parse(R"({"derived_state":"trailing","silence_duration_ms":120})")).value(),
            AudioPauseEvent({.derivedState = EnginePauseState::trailing, .silenceDurationMs = 120}));

  EXPECT_EQ(decodeRecordingUploaded(parse("{}")).value(), RecordingUploadedEvent());
  EXPECT_EQ(decodeSessionAutoStopped(parse(R"({"reason":"idle"})")).value()->reason, U"idle");
  EXPECT_EQ(decodePreInjectUnavailable(parse("{}")).value(), PreInjectUnavailableEvent());
}

TEST(PayloadDecoderTest, EachDecoderNamesItsEventTypeInAFailure) {
  struct Case {
    Decoded<bool> (*decode)(const Json&);
    const char* payload;
    const char* type;
    const char* key;
  };
  const Case cases[] = {
      {[](const Json& j) { return outcomeOf(decodeAudioStatus(j)); }, R"({"overflow_count":"3"})", "audio.status",
       "overflow_count"},
      {[](const Json& j) { return outcomeOf(decodeAudioPause(j)); }, R"({"is_speech":1})", "audio.pause", "is_speech"},
      {[](const Json& j) { return outcomeOf(decodeAudioPause(j)); }, R"({"speech_prob":"0.5"})", "audio.pause",
       "speech_prob"},
      {[](const Json& j) { return outcomeOf(decodeRecordingSaved(j)); }, R"({"sample_rate":16000.5})", "recording.saved",
       "sample_rate"},
      {[](const Json& j) { return outcomeOf(decodeRecordingUploaded(j)); }, R"({"success":"true"})", "recording.uploaded",
       "success"},
      {[](const Json& j) { return outcomeOf(decodeSessionAutoStopped(j)); }, R"({"message":{}})", "session.auto_stopped",
       "message"},
      {[](const Json& j) { return outcomeOf(decodePreInjectUnavailable(j)); }, R"({"disable_verbatim":0})",
       "pre_inject.unavailable", "disable_verbatim"},
  };
  for (const Case& c : cases) {
    const Decoded<bool> decoded = c.decode(parse(c.payload));
    ASSERT_FALSE(decoded.ok()) << c.payload;
    EXPECT_EQ(decoded.failure().type, c.type);
    EXPECT_EQ(decoded.failure().key, c.key);
  }
}

TEST(PipelineLifecycleDecoderTest, TakesTheTypeAndFallbackSessionFromTheEnvelope) {
  const EngineEvent started({.sessionId = U"envelope-session",
                             .type = U"pipeline.started",
                             .payload = JsonMap(parse(R"({"request_id":"r","capture_live_ms":12.9,
                               "opened_device":{"device_id":"7","name":"USB Mic","hostapi":"ALSA","is_default":true}})"))});
  const Decoded<EnginePipelineLifecycleEvent> event = decodePipelineLifecycle(started);
  ASSERT_TRUE(event.ok()) << event.failure().message();
  EXPECT_EQ(event.value()->type, U"pipeline.started");
  EXPECT_EQ(event.value()->sessionId, U"envelope-session");
  EXPECT_EQ(event.value()->captureLiveMs, 12);
  EXPECT_FALSE(event.value()->requestedDevice.has_value());
  ASSERT_TRUE(event.value()->openedDevice.has_value());
  EXPECT_EQ(*event.value()->openedDevice, EngineMicDevice({.deviceId = U"7", .deviceName = U"USB Mic",
                                                          .hostApi = U"ALSA", .isDefault = true}));

  const EngineEvent stopped({.sessionId = U"envelope-session",
                             .type = U"pipeline.stopped",
                             .payload = JsonMap(parse(R"({"session_id":"own","capture_live_ms":"soon"})"))});
  const Decoded<EnginePipelineLifecycleEvent> lenient = decodePipelineLifecycle(stopped);
  ASSERT_TRUE(lenient.ok());
  EXPECT_EQ(lenient.value()->sessionId, U"own");
  EXPECT_FALSE(lenient.value()->captureLiveMs.has_value());

  const EngineEvent badDevice({.type = U"pipeline.started", .payload = JsonMap(parse(R"({"resolved_device":"mic"})"))});
  const Decoded<EnginePipelineLifecycleEvent> bad = decodePipelineLifecycle(badDevice);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.failure().type, "pipeline.started");
  EXPECT_EQ(bad.failure().key, "resolved_device");

  const EngineEvent nested({.type = U"pipeline.started",
                            .payload = JsonMap(parse(R"({"opened_device":{"device_id":5}})"))});
  EXPECT_EQ(decodePipelineLifecycle(nested).failure().message(),
            "pipeline.started: \"opened_device\" holds \"device_id\", which is not a text");
}

TEST(DeviceDecoderTest, ADeviceNameFallsBackToNameAndTheDeviceListReadsItsKeys) {
  EXPECT_EQ(engineMicDeviceFromJson(parse(R"({"device_name":"A","name":"B"})"), "t").value()->deviceName, U"A");
  EXPECT_EQ(engineMicDeviceFromJson(parse(R"({"device_name":null,"name":"B"})"), "t").value()->deviceName, U"B");
  const Decoded<EngineAudioDevice> device = engineAudioDeviceFromJson(parse(
      R"({"index":3,"device_id":"hw:1","name":"Headset","match_key":"headset","hostapi":"ALSA","max_input_channels":2})"));
  ASSERT_TRUE(device.ok());
  EXPECT_EQ(device.value(), EngineAudioDevice({.index = 3, .deviceId = U"hw:1", .name = U"Headset",
                                               .matchKey = U"headset", .hostApi = U"ALSA", .maxInputChannels = 2}));
  EXPECT_EQ(engineAudioDeviceFromJson(parse(R"({"index":"3"})")).failure().key, "index");
}

// A `success` or `error` of another kind makes the reply unreadable, as any
// other key of the wrong kind does; it is never read as absent.
TEST(ReplyReaderTest, ARefusedReplyGivesItsErrorOrTheFixedMessage) {
  const auto failureOf = [](const auto& result) { return std::get<ReplyFailure>(result).message; };
  EXPECT_EQ(failureOf(readSelectDeviceReply(parse(R"({"success":false,"error":"No such device"})"))),
            U"No such device");
  EXPECT_EQ(failureOf(readSelectDeviceReply(parse(R"({"success":false})"))), U"Device selection failed");
  EXPECT_EQ(failureOf(readSelectDeviceReply(parse(R"({"success":false,"error":""})"))), U"Device selection failed");
  EXPECT_EQ(failureOf(readSelectDeviceReply(parse(R"({"success":false,"error":null})"))), U"Device selection failed");
  EXPECT_EQ(failureOf(readSelectDeviceReply(parse(R"({"error":"x"})"))), U"x");
  EXPECT_EQ(failureOf(readSelectDeviceReply(parse(R"({"success":"true"})"))),
            U"audio.select_device.response: \"success\" is not a boolean");
  EXPECT_EQ(failureOf(readSessionStartReply(parse(R"({"success":false,"error":{"code":1}})"))),
            U"session.start.response: \"error\" is not a text");
  EXPECT_EQ(failureOf(readSessionStartReply(parse(R"({"success":true,"error":7,"session_id":"s"})"))),
            U"session.start.response: \"error\" is not a text");
  EXPECT_EQ(failureOf(readSessionStartReply(parse(R"({"success":true,"session_id":5})"))),
            U"session.start.response: \"session_id\" is not a text");
}

TEST(ReplyReaderTest, TheActiveDeviceComesFromItsObjectOrElseFromTheReplyItself) {
  const auto own = readSelectDeviceReply(parse(
      R"({"success":true,"device_id":"3","device_name":"Desk Mic","windows_endpoint_id":"e","no_op":true})"));
  ASSERT_TRUE(std::holds_alternative<EngineSelectedDevice>(own));
  EXPECT_EQ(std::get<EngineSelectedDevice>(own)->activeDevice,
            EngineMicDevice({.deviceId = U"3", .deviceName = U"Desk Mic", .windowsEndpointId = U"e"}));
  EXPECT_TRUE(std::get<EngineSelectedDevice>(own)->noOp);

  const auto nested = readSelectDeviceReply(parse(
      R"({"success":true,"device_id":"3","active_device":{"device_id":"9","device_name":"Other"},
          "requested_device":{"device_id":"9"},"fallback":true,"fallback_reason":"busy"})"));
  ASSERT_TRUE(std::holds_alternative<EngineSelectedDevice>(nested));
  const EngineSelectedDevice& selected = std::get<EngineSelectedDevice>(nested);
  EXPECT_EQ(selected->activeDevice->deviceId, U"9");
  ASSERT_TRUE(selected->requestedDevice.has_value());
  EXPECT_FALSE(selected->resolvedDevice.has_value());
  EXPECT_TRUE(selected->fallback);
  EXPECT_EQ(selected->fallbackReason, U"busy");

  const auto started = readSessionStartReply(parse(
      R"({"success":true,"session_id":"s1","request_id":"r1","start_attempt_id":"a1","opened_device":{"device_id":"2"}})"));
  ASSERT_TRUE(std::holds_alternative<EngineSessionStartResult>(started));
  EXPECT_EQ(std::get<EngineSessionStartResult>(started)->sessionId, U"s1");
  EXPECT_EQ(std::get<EngineSessionStartResult>(started)->openedDevice->fields().deviceId, U"2");
}

}  // namespace
}  // namespace app
