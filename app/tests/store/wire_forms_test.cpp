// The JSON forms these records own (crash report, lifecycle journal, update
// resolve, system-check report, spellcheck audit, assistant messages), the
// classifier's and the field mapper's replies, the rating nudge's stored
// state and the enrichment content hash.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/store/records/assistant_records.h"
#include "app/store/records/contextual_edit_records.h"
#include "app/store/records/dictionary_records.h"
#include "app/store/records/engine_crash_records.h"
#include "app/store/records/flow_records.h"
#include "app/store/records/rating_records.h"
#include "app/store/records/session_health_records.h"
#include "app/store/records/system_check_records.h"
#include "app/store/records/update_records.h"
#include "base/json.h"

namespace app {
namespace {

using base::Json;

// Lists an object's keys in the order the object yields them, so that tests can check the order on
// the wire as well as the content.
std::vector<std::string> keysOf(const Json& object) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  return keys;
}

TEST(CrashAndJournalJsonTest, WriteEveryKeyInOrderWithNullForWhatIsAbsent) {
  // The uptime is cut to whole seconds, not rounded: 61999 ms is written as 61. Exit code, restart
  // count and previous version are left unset on purpose, and must still appear, as null.
  const Json report = toJson(EngineCrashReport({.kind = EngineCrashKind::priorSessionUncleanExit,
                                                .exitClass = EngineExitClass::nativeCrash,
                                                .uptime = Duration::milliseconds(61999),
                                                .wasReady = true,
                                                .outputTail = List<Text>{U"line 1"},
                                                .likelyCause = EnginePriorSessionCause::updateInstall}));
  // Spelling differs by field: kind and exit_class use the member names in camel case, while
  // likely_cause is written as update_install. The current version is not set above and comes from
  // the record's side.
  EXPECT_EQ(report, Json::parse(R"({"kind":"priorSessionUncleanExit","exit_class":"nativeCrash","exit_code":null,
      "uptime_s":61,"was_ready":true,"restart_count":null,"previous_app_version":null,"current_app_version":"0.6.82",
      "likely_cause":"update_install","output_tail":["line 1"]})"));
  EXPECT_EQ(keysOf(report), (std::vector<std::string>{"kind", "exit_class", "exit_code", "uptime_s", "was_ready",
                                                       "restart_count", "previous_app_version", "current_app_version",
                                                       "likely_cause", "output_tail"}));
  // An unknown uptime is null, not 0, so it stays distinct from an engine that ended within its
  // first second.
  EXPECT_TRUE(toJson(EngineCrashReport())["uptime_s"].is_null());

  // Times are written in UTC with three decimals even when these are zero. The missing spawn time
  // and exit code become null, and reported is written as false though it was never set.
  const Json journal = toJson(EngineLifecycleRecord({.state = EngineLifecycleState::exitedUnexpectedly,
                                                     .appVersion = U"0.6.82",
                                                     .updatedAt = *TimePoint::fromUtcFields(2025, 3, 1, 8, 0, 0),
                                                     .pid = 4242,
                                                     .exitClass = EngineExitClass::externalTermination}));
  EXPECT_EQ(journal, Json::parse(R"({"state":"exitedUnexpectedly","app_version":"0.6.82",
      "updated_at":"2025-03-01T08:00:00.000Z","pid":4242,"spawned_at":null,"exit_code":null,
      "exit_class":"externalTermination","reported":false})"));
  EXPECT_EQ(keysOf(journal), (std::vector<std::string>{"state", "app_version", "updated_at", "pid", "spawned_at",
                                                        "exit_code", "exit_class", "reported"}));
}

TEST(UpdateResolveJsonTest, RequestAndDecisionWriteTheirKeysInOrder) {
  // Neither platform nor schema version is given here; the checks below expect both in the output
  // all the same.
  const Json request = toJson(DesktopUpdateResolveRequestDto(
      {.channel = U"stable", .installType = U"user", .autoUpdateEnabled = true, .updaterMode = U"service"}));
  EXPECT_EQ(keysOf(request), (std::vector<std::string>{"schema_version", "platform", "channel", "install_type",
                                                        "current_version", "installation_uuid",
                                                        "auto_update_enabled", "updater_mode",
                                                        "updater_service_version"}));
  EXPECT_EQ(request["schema_version"], 1);
  EXPECT_EQ(request["platform"], "LINUX");
  // An unset version keeps its key with a null value, which is why the key list above can name all
  // nine keys.
  EXPECT_TRUE(request["current_version"].is_null());

  // Only two fields are set, so the rest shows the defaults: action is "unknown" in lower case and
  // the retry delay is 900 seconds. The reason code, by contrast, is written in upper case with
  // underscores.
  const Json decision = toJson(DesktopUpdateResolveDecisionDto(
      {.reasonCode = DesktopUpdateReasonCodeDto::rolloutPaused,
       .graceDeadlineAt = *TimePoint::fromUtcFields(2025, 6, 30, 23, 59, 59)}));
  EXPECT_EQ(decision["action"], "unknown");
  EXPECT_EQ(decision["reason_code"], "ROLLOUT_PAUSED");
  EXPECT_EQ(decision["grace_deadline_at"], "2025-06-30T23:59:59.000Z");
  EXPECT_EQ(decision["retry_after_seconds"], 900);
  EXPECT_EQ(decision.size(), 11U);
}

// Builds the common report for both tests below. The detected profile is a parameter, and the
// optional surface, Citrix and Meditech parts stay unset until a test adds them.
DiagnosticReportFields reportOf(DiagnosticProfile detected) {
  const TimePoint start = TimePoint::utc(1700000000000000);
  // The run lasts 1999600 microseconds, or 1999.6 ms, chosen so that cutting (1999) and rounding
  // (2000) give different durations. One check has no detail, the other has both a code and a
  // message, which shows what is passed on.
  return {.runId = U"run-1",
          .startedAt = start,
          .finishedAt = TimePoint::utc(start.microsecondsSinceEpoch() + 1999600),
          .appVersion = U"0.6.82",
          .engineVersion = U"1.4.0",
          .detectedProfile = detected,
          .selectedProfile = DiagnosticProfile::citrixMeditech,
          .enabledGroups = Set<DiagnosticCheckGroup>{DiagnosticCheckGroup::connection, DiagnosticCheckGroup::delete_},
          .textAutomationMode = U"local",
          .checks = List<DiagnosticCheckResult>{
              DiagnosticCheckResult({.id = U"engine", .status = DiagnosticCheckStatus::pass, .durationMs = 12}),
              DiagnosticCheckResult({.id = U"caret", .group = DiagnosticCheckGroup::caret,
                                     .status = DiagnosticCheckStatus::fail, .detailCode = Text(U"caret_moved"),
                                     .detailMessage = U"private field text"})},
          .verdict = DiagnosticVerdict::readyWithGaps};
}

TEST(DiagnosticReportJsonTest, WritesTheRunWithoutTheOptionalPartsItLacks) {
  const Json report = toJson(DiagnosticReport(reportOf(DiagnosticProfile::localMeditech)));
  // The start and finish times are not written, only their difference. The first check falls back
  // to the connection group and has no detail_code key; the second falls back to a duration of 0.
  // The member delete_ needs its underscore in C++ but is written as "delete".
  EXPECT_EQ(report, Json::parse(R"({"run_id":"run-1","detected_profile":"local_meditech",
      "selected_profile":"citrix_meditech","text_automation_mode":"local","enabled_groups":["connection","delete"],
      "verdict":"readyWithGaps","app_version":"0.6.82","engine_version":"1.4.0","duration_ms":1999,
      "checks":[{"id":"engine","group":"connection","status":"pass","duration_ms":12},
                {"id":"caret","group":"caret","status":"fail","duration_ms":0,"detail_code":"caret_moved"}]})"));
  // The detail message may hold text from the user's fields, so it must stay out of the report.
  // Searching the whole dump catches it under whatever key it might appear.
  EXPECT_EQ(report.dump().find("private"), std::string::npos);
}

TEST(DiagnosticReportJsonTest, WritesTheSurfaceCitrixAndMeditechPartsWhenPresent) {
  DiagnosticReportFields f = reportOf(DiagnosticProfile::citrix);
  // The control id is set but empty, to show that empty text is written as null rather than as "".
  f.surface = DiagnosticSurfaceInfo({.exeBasename = U"chrome.exe", .controlTypeName = U"Edit",
                                     .className = U"Chrome_RenderWidgetHostHWND", .capabilityMode = U"textPattern",
                                     .environmentLabel = U"local", .meditechControlId = U"", .textLength = 42});
  f.citrix = DiagnosticCitrixInfo({.serverVersion = U"2.1", .pingRttMs = 18});
  f.meditech = DiagnosticMeditechInfo({.bridgeConnected = true});
  const Json report = toJson(DiagnosticReport(std::move(f)));
  EXPECT_EQ(report["detected_profile"], "citrix");
  EXPECT_EQ(report["surface"], Json::parse(R"({"exe":"chrome.exe","control_type":"Edit",
      "class_name":"Chrome_RenderWidgetHostHWND","capability_mode":"textPattern","environment":"local",
      "meditech_control_id":null,"text_length":42})"));
  EXPECT_EQ(report["citrix"], Json::parse(R"({"server_version":"2.1","ping_rtt_ms":18})"));
  // Once a part is present its own gaps are written as null, whereas a part that is missing
  // altogether has no key.
  EXPECT_EQ(report["meditech"], Json::parse(R"({"bridge_connected":true,"extension_version":null})"));
  // The optional parts go in before the checks, which stay last whether or not those parts exist.
  EXPECT_EQ(keysOf(report).back(), "checks");
}

TEST(SpellcheckAuditJsonTest, TheApplyRateIsCorrectionsPerHundredWordsRounded) {
  // 3 corrections in 200 words are 3 * 100 / 200 = 1.5 percent. The latency 12.345 is expected as
  // 12.35, that is, rounded to two decimals.
  const Json rate = toJson(SpellcheckAuditSummary({.totalCorrectionsApplied = 3, .totalWordCount = 200,
                                                   .latencyP50Ms = 12.345, .latencyP95Ms = 80.0}));
  EXPECT_EQ(rate["apply_rate_pct"], 1.5);
  EXPECT_EQ(rate["latency_p50_ms"], 12.35);
  EXPECT_EQ(keysOf(rate), (std::vector<std::string>{"total", "ok", "noop", "timeouts", "errors", "skipped",
                                                     "dropped_post_force_skip", "total_corrections_applied",
                                                     "corrections_char_delta", "total_word_count", "apply_rate_pct",
                                                     "latency_p50_ms", "latency_p95_ms"}));
  // With no words counted the rate is 0.0; the division by zero must not be reached. In the next
  // check 1 of 3 words gives 33.33.
  EXPECT_EQ(toJson(SpellcheckAuditSummary({.totalCorrectionsApplied = 3}))["apply_rate_pct"], 0.0);
  EXPECT_EQ(toJson(SpellcheckAuditSummary({.totalCorrectionsApplied = 1, .totalWordCount = 3}))["apply_rate_pct"],
            33.33);
}

// An id source with predictable output: successive calls give ids that differ in their last digit,
// starting at 0.
class FixedIds final : public UuidSource {
 public:
  // The counter is added to the character '0', so the result is a well-formed UUID for the first
  // ten calls on one instance.
  Text newUuid() override { return U"0a1b2c3d-0000-4000-8000-00000000000" + Text(1, static_cast<char32_t>(U'0' + n_++)); }

 private:
  int n_ = 0;
};

TEST(AssistantMessageJsonTest, ReadsDefaultsAndFoldedStatuses) {
  FixedIds ids;
  struct Case {
    const char* json;
    AssistantMessageRole role;
    AssistantSupportedModel model;
    MessageStatus status;
  };
  // The first row shows the defaults for missing keys. The second shows that the status is read
  // without regard to case. The third holds unknown names for all three, which fall back to the
  // same defaults instead of failing the read.
  const Case cases[] = {
      {R"({"id":"m"})", AssistantMessageRole::assistant, AssistantSupportedModel::claude, MessageStatus::complete},
      {R"({"sender":"user","model":"openai","status":"STREAMING"})", AssistantMessageRole::user,
       AssistantSupportedModel::openai, MessageStatus::streaming},
      {R"({"sender":"bot","model":"llama","status":"typing"})", AssistantMessageRole::assistant,
       AssistantSupportedModel::claude, MessageStatus::complete},
  };
  for (const Case& c : cases) {
    const Decoded<AssistantMessage> message = assistantMessageFromJson(Json::parse(c.json), ids);
    ASSERT_TRUE(message.ok()) << c.json;
    EXPECT_EQ(message.value()->role, c.role) << c.json;
    EXPECT_EQ(message.value()->model, c.model) << c.json;
    EXPECT_EQ(message.value()->status, c.status) << c.json;
    EXPECT_FALSE(message.value()->isOptimistic);
  }
  // A new source is needed because rows above without an id may already have used up ids from the
  // first one; here the generated id must be the one ending in 0.
  FixedIds fresh;
  EXPECT_EQ(assistantMessageFromJson(Json::parse("{}"), fresh).value()->id, U"0a1b2c3d-0000-4000-8000-000000000000");
}

TEST(AssistantMessageJsonTest, TimesAndToolStatesAreReadLenientlyAndOtherKeysStrictly) {
  FixedIds ids;
  // Puts one good and several bad values side by side: a readable time, a text that is no time, a
  // number where a time is expected, and a list with one map and one text.
  const Decoded<AssistantMessage> message = assistantMessageFromJson(
      Json::parse(R"({"id":"m","created_at":"2025-03-01T12:00:00Z","updated_at":"yesterday","sent_ts":5,
                      "tool_states":[{"name":"search"},"x"],"good_response":false})"),
      ids);
  ASSERT_TRUE(message.ok()) << message.failure().message();
  ASSERT_TRUE(message.value()->createdAt.has_value());
  // The stored time is UTC, but the message holds it converted to local time. Since equality
  // includes the zone, the next line has to convert the expected value too.
  EXPECT_FALSE(message.value()->createdAt->isUtc());
  EXPECT_EQ(*message.value()->createdAt, TimePoint::fromUtcFields(2025, 3, 1, 12, 0, 0)->toLocal());
  EXPECT_FALSE(message.value()->updatedAt.has_value());
  EXPECT_FALSE(message.value()->sentTs.has_value());
  ASSERT_TRUE(message.value()->toolStates.has_value());
  // The text entry is dropped and the map stays, so one bad tool state does not cost the message
  // its others.
  EXPECT_EQ(message.value()->toolStates->size(), 1U);
  // A stored false has to survive as false, distinct from no answer at all.
  EXPECT_EQ(message.value()->goodResponse, false);
  // Something other than a list gives no tool states, as opposed to an empty list.
  EXPECT_FALSE(assistantMessageFromJson(Json::parse(R"({"tool_states":"none"})"), ids).value()->toolStates.has_value());
  // Numeric ids are turned into their decimal text, for the message and for the chat alike.
  EXPECT_EQ(assistantMessageFromJson(Json::parse(R"({"id":123,"chat_id":7})"), ids).value()->id, U"123");
  EXPECT_EQ(assistantMessageFromJson(Json::parse(R"({"id":123,"chat_id":7})"), ids).value()->chatId, U"7");
  // A list can be turned into neither an id nor content, so these keys fail the read and the
  // failure names the key.
  EXPECT_EQ(assistantMessageFromJson(Json::parse(R"({"id":[1]})"), ids).failure().key, "id");
  EXPECT_EQ(assistantMessageFromJson(Json::parse(R"({"content":["x"]})"), ids).failure().key, "content");
}

TEST(AssistantMessageJsonTest, ToolStatesReadTheirStatusExactlyAndWriteBack) {
  struct Case {
    const char* json;
    const char32_t* message;
    ToolStateStatus status;
  };
  // Unlike the message status, a tool's status is matched exactly: "Done" with a capital is not
  // recognised and falls back to loading. A missing message becomes empty text.
  const Case cases[] = {
      {R"({"message":"Searching","status":"done"})", U"Searching", ToolStateStatus::done},
      {R"({"message":"Searching","status":"error"})", U"Searching", ToolStateStatus::error},
      {R"({"message":"Searching","status":"Done"})", U"Searching", ToolStateStatus::loading},
      {R"({"status":"loading"})", U"", ToolStateStatus::loading},
  };
  FixedIds ids;
  for (const Case& c : cases) {
    // Wraps the row's tool state in a message, because it is read here as part of one.
    const Json stored = Json::parse(std::string(R"({"tool_states":[)") + c.json + "]}");
    const Decoded<AssistantMessage> message = assistantMessageFromJson(stored, ids);
    ASSERT_TRUE(message.ok()) << c.json;
    ASSERT_EQ(message.value()->toolStates->size(), 1U) << c.json;
    const ToolState& state = (*message.value()->toolStates)[0];
    EXPECT_EQ(state->message, c.message) << c.json;
    EXPECT_EQ(state->status, c.status) << c.json;
    EXPECT_FALSE(message.value()->isStreaming);
    EXPECT_FALSE(message.value()->isOptimistic);
    // Builds a message around the states just read and writes it, so that the status is checked in
    // both directions.
    const Json written = toJson(AssistantMessage({.toolStates = *message.value()->toolStates}));
    // The written status is the member's own name, even for "Done", which therefore comes back as
    // "loading".
    EXPECT_EQ(written["tool_states"][0]["status"], memberName(c.status)) << c.json;
  }
}

TEST(AssistantMessageJsonTest, WritesTheIdOnlyForConfirmedMessagesWithAServerId) {
  struct Case {
    const char32_t* id;
    bool optimistic;
    bool writesId;
  };
  // An id is written only if the message is confirmed and the id does not have the shape of a
  // UUID, which marks it as made locally. Letter case makes no difference to the shape. The last
  // id has one digit too many, is no UUID, and so is written like a server id.
  const Case cases[] = {{U"123", false, true},
                        {U"123", true, false},
                        {U"0a1b2c3d-0000-4000-8000-000000000000", false, false},
                        {U"0A1B2C3D-0000-4000-8000-000000000000", false, false},
                        {U"0a1b2c3d-0000-4000-8000-0000000000001", false, true}};
  for (const Case& c : cases) {
    const Json written = toJson(AssistantMessage({.id = c.id, .isOptimistic = c.optimistic}));
    EXPECT_EQ(written.contains("id"), c.writesId) << toUtf8(c.id) << (c.optimistic ? " optimistic" : "");
  }
}

TEST(AssistantMessageJsonTest, WritesOptionalKeysOnlyWhenPresentAndTimesInUtc) {
  // Converted to local time first, so that the expected 12:00Z shows the writer turning it back
  // into UTC.
  const TimePoint sent = TimePoint::fromUtcFields(2025, 3, 1, 12, 0, 0)->toLocal();
  // Sets streaming text, the regenerating flag and the tool result message as well. None of them
  // is in the expected object below: they are state of the running app and not of the stored form.
  const Json user = toJson(AssistantMessage({.id = U"9", .chatId = U"c", .content = U"hi",
                                             .role = AssistantMessageRole::user, .status = MessageStatus::pending,
                                             .sentTs = sent, .streamingText = Text(U"partial"),
                                             .isRegenerating = true, .feedback = Text(U"good"),
                                             .toolResultMessage = Text(U"r")}));
  // Sender and model are written in upper case, the status in lower case. The reader takes such a
  // sender back only because it ignores case or falls back to its default.
  EXPECT_EQ(user, Json::parse(R"({"chat_id":"c","sender":"USER","content":"hi","model":"CLAUDE","status":"pending",
      "is_optimistic":false,"id":"9","sent_ts":"2025-03-01T12:00:00.000Z","feedback":"good"})"));
  const Json reply = toJson(AssistantMessage({.id = U"9", .sentTs = sent}));
  EXPECT_FALSE(reply.contains("sent_ts")) << "only a user message writes its send time";
}

TEST(ContextualEditOperationTest, TheOperationIsTrimmedLowerCasedAndElseUnknown) {
  struct Case {
    const char* json;
    const char32_t* op;
    bool usable;
    bool hasReplacement;
  };
  // The \n is a JSON escape within a raw string, so the parsed text ends in a real line break,
  // which is trimmed with the spaces. An unrecognised, empty or missing operation becomes
  // "unknown" and is not usable. Replacement text that is empty or no text counts as none.
  const Case cases[] = {
      {R"({"op":"  MAKE_CONCISE \n"})", U"make_concise", true, false},
      {R"({"op":"format_bullets","replacementText":"- a"})", U"format_bullets", true, true},
      {R"({"op":"shout","replacementText":""})", U"unknown", false, false},
      {R"({"op":""})", U"unknown", false, false},
      {R"({"args":{"x":1},"replacementText":7})", U"unknown", false, false},
  };
  for (const Case& c : cases) {
    const Decoded<ContextualEditOperation> operation = contextualEditOperationFromJson(Json::parse(c.json));
    ASSERT_TRUE(operation.ok()) << c.json;
    EXPECT_EQ(operation.value()->op, c.op) << c.json;
    EXPECT_EQ(isUsable(operation.value()), c.usable) << c.json;
    EXPECT_EQ(operation.value()->replacementText.has_value(), c.hasReplacement) << c.json;
  }
  // Arguments that are not a map are read as empty, and the operation itself is kept.
  EXPECT_TRUE(contextualEditOperationFromJson(Json::parse(R"({"op":"fix_grammar","args":[1]})")).value()->args.empty());
  // A missing operation gives "unknown", but one of the wrong type fails the read.
  EXPECT_EQ(contextualEditOperationFromJson(Json::parse(R"({"op":5})")).failure().key, "op");
}

TEST(FlowMappingReplyTest, RequestedFieldsComeFirstThenFurtherFilledKeys) {
  const std::vector<Text> requested = {U"Plan", U"Vitals"};
  // Plan is requested but empty, so it is kept without content. Notes was not requested but has
  // text and is added after the requested fields. Extra holds a number and Empty holds nothing, so
  // both are left out.
  const Decoded<List<FlowFieldMapping>> mappings = flowMappingsFromReply(
      Json::parse(R"({"mappings":{"Notes":"follow up","Plan":"","Extra":5,"Vitals":"BP 120/80","Empty":""}})"),
      requested);
  ASSERT_TRUE(mappings.ok());
  // The order follows the requested list, Plan before Vitals, although the reply names them in
  // another order.
  const std::vector<FlowFieldMapping> expected = {
      FlowFieldMapping({.fieldId = U"Plan"}), FlowFieldMapping({.fieldId = U"Vitals", .content = Text(U"BP 120/80")}),
      FlowFieldMapping({.fieldId = U"Notes", .content = Text(U"follow up")})};
  EXPECT_EQ(std::vector<FlowFieldMapping>(mappings.value().begin(), mappings.value().end()), expected);
  // The reply as a whole is held to its shape: without a "mappings" key, or with a list under it,
  // the read fails instead of giving an empty result.
  EXPECT_FALSE(flowMappingsFromReply(Json::parse(R"({"mapping":{}})"), requested).ok());
  EXPECT_FALSE(flowMappingsFromReply(Json::parse(R"({"mappings":["Plan"]})"), requested).ok());
}

// Backs the preference interface with a JSON object that a test fills directly.
class MapPreferences final : public PreferenceReader {
 public:
  Json values = Json::object();
  std::optional<std::int64_t> readInt(std::string_view key) const override {
    const auto it = values.find(key);
    // A value of another type gives nothing, just like a missing key: 4.5 or "4" is not read as an
    // integer. The iterator is compared with end() first, since it must not be dereferenced there.
    return it != values.end() && it->is_number_integer() ? std::optional(it->get<std::int64_t>()) : std::nullopt;
  }
  std::optional<bool> readBool(std::string_view key) const override {
    const auto it = values.find(key);
    return it != values.end() && it->is_boolean() ? std::optional(it->get<bool>()) : std::nullopt;
  }
  std::optional<Text> readText(std::string_view key) const override {
    const auto it = values.find(key);
    return it != values.end() && it->is_string() ? std::optional(toText(it->get<std::string>())) : std::nullopt;
  }
};

TEST(RatingNudgeStateTest, ReadsItsFourPreferencesWithTheirDefaults) {
  MapPreferences preferences;
  // With nothing stored, the reader must arrive at the same state as a default-constructed one.
  EXPECT_EQ(readRatingNudgeState(preferences), RatingNudgeState());
  // All four keys are set to values other than their defaults, so a key that is misspelt or not
  // read shows up as a difference.
  preferences.values = Json::parse(R"({"dareduziv_rating_nudge_session_count":4,
      "dareduziv_rating_nudge_last_shown_date":"2025-03-01","dareduziv_rating_nudge_opted_out":true,
      "dareduziv_rating_nudge_force_always":true})");
  EXPECT_EQ(readRatingNudgeState(preferences),
            RatingNudgeState({.sessionsSinceNudge = 4, .lastShownDateKey = Text(U"2025-03-01"), .isOptedOut = true,
                              .isForcedAlways = true}));
}

TEST(EnrichmentContentHashTest, HashesTheEntryContentAsSha256OfItsUtf8) {
  struct Case {
    PersonalDictionaryEntryFields entry;
    const char32_t* content;
    const char32_t* digest;  // sha256sum of the content's UTF-8
  };
  const Case cases[] = {
      {{.misspelledText = U"aspirin", .correctText = U"Aspirin"}, U"aspirin|Aspirin||",
       U"5fb9c2efc1474c772d2019a6d9bfc5c4ca5e2e1ff55d0e39253864ef5229e474"},
      {{.misspelledText = U"teh", .correctText = U"the"}, U"teh|the",
       U"e490cfb74fa6a636f9495261d90d58b8a924b24bf138e93f5388b366d3192681"},
  };
  for (const Case& c : cases) {
    const PersonalDictionaryEntry entry(c.entry);
    EXPECT_EQ(enrichmentContent(entry), c.content);
    EXPECT_EQ(enrichmentContentHash(entry), c.digest);
  }
  const PersonalDictionaryEntry caseSensitive({.misspelledText = U" ecg ", .correctText = U"ECG",
                                               .correctTextCaseSensitive = Text(U"ECG")});
  // The spaces around the misspelled text are kept, so they count towards the content, and the
  // case-sensitive spelling comes last.
  EXPECT_EQ(enrichmentContent(caseSensitive), U" ecg |ECG||ECG");
}

}  // namespace
}  // namespace app
