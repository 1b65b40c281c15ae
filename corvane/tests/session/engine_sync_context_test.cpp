// What the engine serves a sync-slice recognition client: the caret snapshot
// from the engine's caret tracker, and the proxy's voice-activity knobs as
// they land on the running pipeline's classifier.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/json.h"
#include "base/log.h"
#include "corvane/audio/pause_classifier.h"
#include "corvane/audio/vad_pipeline.h"
#include "corvane/format/regex_formatter.h"
#include "corvane/session/engine_impl.h"
#include "corvane/session/engine_sync_context.h"
#include "corvane/tests/support/engine_harness.h"

namespace corvane {
namespace {

using base::Json;
using test::EngineHarness;
using test::HarnessOptions;

// The engine with the real pipeline (built, its model not loaded), so that
// the knobs reach a real classifier through the pipeline.
HarnessOptions real_pipeline() {
  HarnessOptions options;
  options.tweak = [](EngineServices& services) {
    services.make_vad = [](const VadPipelineSetup& setup) -> std::unique_ptr<VadPipeline> {
      return std::make_unique<SileroVadPipeline>(setup);
    };
  };
  return options;
}

std::string knobs_text(const PauseKnobs& k) {
  return "{" + std::to_string(k.soft_pause_ms) + ", " + std::to_string(k.hard_pause_ms) + ", " +
         std::to_string(k.speech_threshold) + "}";
}

TEST(EngineRemoteVadKnobs, TheEngineConfigurationRetunesTheRunningClassifier) {
  struct Case {
    const char* name;
    Json config;
    PauseKnobs expected;
  };
  const PauseKnobs start{400.0, 665.0, 0.3};
  const std::vector<Case> cases = {
      {"soft clamped to its ceiling", Json{{"vad_soft_pause_ms", 3000}, {"vad_hard_pause_ms", 4000}},
       {2000.0, 4000.0, 0.3}},
      {"hard clamped to its floor", Json{{"vad_hard_pause_ms", 20}, {"vad_soft_pause_ms", 60}}, {60.0, 100.0, 0.3}},
      {"unreadable threshold kept, the pauses applied",
       Json{{"vad_speech_threshold", "abc"}, {"vad_soft_pause_ms", 300}, {"vad_hard_pause_ms", 900}},
       {300.0, 900.0, 0.3}},
      {"soft behind hard repaired", Json{{"vad_soft_pause_ms", 900}, {"vad_hard_pause_ms", 800}},
       {750.0, 800.0, 0.3}},
      {"null skipped", Json{{"vad_soft_pause_ms", nullptr}, {"vad_speech_threshold", 0.6}}, {400.0, 665.0, 0.6}},
      {"non-finite kept", Json{{"vad_hard_pause_ms", "inf"}, {"vad_speech_threshold", "nan"}}, start},
      {"the closer's keys only", Json{{"min_close_ms", 120}}, start},
      {"an array is no map", Json::array({Json{{"vad_soft_pause_ms", 300}}}), start},
      {"a text is no map", Json("vad_soft_pause_ms"), start},
      {"null is no map", Json(), start},
  };
  EngineHarness h(real_pipeline());
  Corvane::Impl& impl = h.engine->impl();
  VadPipeline& pipeline = *impl.audio.vad_pipeline;
  ASSERT_NE(pipeline.classifier(), nullptr);
  for (const Case& k : cases) {
    pipeline.set_pause_knobs(start);
    apply_remote_stt_engine_config(impl, k.config);
    EXPECT_EQ(pipeline.classifier()->knobs(), k.expected) << k.name << ": " << knobs_text(pipeline.classifier()->knobs());
  }
}

TEST(EngineRemoteVadKnobs, WithoutARunningClassifierNothingHappens) {
  // The scripted pipeline has no classifier.
  EngineHarness scripted;
  Corvane::Impl& impl = scripted.engine->impl();
  ASSERT_EQ(impl.audio.vad_pipeline->classifier(), nullptr);
  apply_remote_stt_engine_config(impl, Json{{"vad_soft_pause_ms", 300}});
  EXPECT_EQ(impl.audio.vad_pipeline->classifier(), nullptr);

  EngineHarness real(real_pipeline());
  Corvane::Impl& real_impl = real.engine->impl();
  std::unique_ptr<VadPipeline> held = std::move(real_impl.audio.vad_pipeline);
  held->set_pause_knobs({400.0, 665.0, 0.3});
  apply_remote_stt_engine_config(real_impl, Json{{"vad_soft_pause_ms", 300}});
  real_impl.audio.vad_pipeline = std::move(held);
  EXPECT_EQ(real_impl.audio.vad_pipeline->classifier()->knobs(), (PauseKnobs{400.0, 665.0, 0.3}));
}

TEST(EngineSyncCaretSnapshot, BlankSidesGiveNoneAndAReadingGivesItsFourKeysInOrder) {
  struct Case {
    const char* name;
    std::function<void(CaretContextTracker&)> feed;
    std::optional<std::string> expected;  // the payload's JSON text
  };
  const std::vector<Case> cases = {
      {"no reading", [](CaretContextTracker&) {}, std::nullopt},
      {"whitespace on both sides", [](CaretContextTracker& t) { t.update_caret(U" \t\n", U"\u00a0 ", "f-1", ""); },
       std::nullopt},
      {"a reading",
       [](CaretContextTracker& t) { t.update_caret(U"Plan: rest", U" end", "f-1", ""); },
       R"({"text_before":"Plan: rest","text_after":" end","source":"caret","boundary":"ambiguous"})"},
      {"text after the caret alone", [](CaretContextTracker& t) { t.update_caret(U"  ", U"Allergies: none", "f-1", ""); },
       R"({"text_before":"  ","text_after":"Allergies: none","source":"caret","boundary":"ambiguous"})"},
      {"an injection bridged onto the reading",
       [](CaretContextTracker& t) {
         t.update_caret(U"Dosage: ", U"", "f-1", "");
         t.record_injected(U"5 mg daily.", "k_1");
       },
       R"({"text_before":"Dosage: 5 mg daily.","text_after":"","source":"mixed","boundary":"own_tail"})"},
  };
  for (const Case& k : cases) {
    EngineHarness h;
    Corvane::Impl& impl = h.engine->impl();
    k.feed(impl.text.caret_tracker);
    const std::optional<Json> payload = build_sync_document_context_payload(impl);
    ASSERT_EQ(payload.has_value(), k.expected.has_value()) << k.name;
    if (payload) {
      EXPECT_EQ(payload->dump(), *k.expected) << k.name;
    }
  }
}

TEST(EngineSyncPreInjectPayload, CarriesTheSessionsModesCaretAndIdWithItsTraceLine) {
  struct Case {
    const char* name;
    bool no_auto_punctuation;
    ColonCommandMode colon;
    std::function<void(CaretContextTracker&)> feed;
    std::string session_id;
    const char* payload;
    const char* trace;
    Json dictionary = Json::array();  // personal_dictionary.update entries
  };
  const std::vector<Case> cases = {
      {"punctuated, nothing read, no session", false, ColonCommandMode::STANDARD, [](CaretContextTracker&) {}, "",
       R"({"mode":"punctuated","colon_command_mode":"standard","leading_join":true,"join_casing":true,)"
       R"("client_source":"ovelin_dareduziv"})",
       "[PRE_INJECT_TRACE] SYNC_PRE_INJECT_PAYLOAD session=- mode=punctuated leading_join=True "
       "join_casing=True source=none boundary=unknown before_len=0 after_len=0"},
      {"verbatim with a caret reading", true, ColonCommandMode::EXPLICIT,
       [](CaretContextTracker& t) { t.update_caret(U"Plan: rest", U" endé", "f-1", ""); }, "s-9",
       R"({"mode":"verbatim","colon_command_mode":"explicit","leading_join":false,"join_casing":true,)"
       R"("client_source":"ovelin_dareduziv","document_context":{"text_before":"Plan: rest",)"
       R"("text_after":" endé","source":"caret","boundary":"ambiguous"},"session_uuid":"s-9"})",
       "[PRE_INJECT_TRACE] SYNC_PRE_INJECT_PAYLOAD session=s-9 mode=verbatim leading_join=False "
       "join_casing=True source=caret boundary=ambiguous before_len=10 after_len=5"},
      // The user's casings ride as they do on the streaming hop: the words to
      // keep, sorted, and their display forms. A one-letter term has no
      // casing to keep.
      {"a personal dictionary", false, ColonCommandMode::STANDARD, [](CaretContextTracker&) {}, "s-4",
       R"({"mode":"punctuated","colon_command_mode":"standard","leading_join":true,"join_casing":true,)"
       R"("client_source":"ovelin_dareduziv","keep_caps":["ecg","zetoprin"],"preferred_casing":{)"
       R"("zetoprin":{"mid_sentence":"Zetoprin","sentence_start":"Zetoprin","is_acronym":false},)"
       R"("ecg":{"mid_sentence":"ECG","sentence_start":"ECG","is_acronym":true}},"session_uuid":"s-4"})",
       "[PRE_INJECT_TRACE] SYNC_PRE_INJECT_PAYLOAD session=s-4 mode=punctuated leading_join=True "
       "join_casing=True source=none boundary=unknown before_len=0 after_len=0",
       Json::array({Json{{"misspelled", "zeto"}, {"correct", "Zetoprin"}},
                    Json{{"misspelled", "x"}, {"correct", "Q"}},
                    Json{{"misspelled", "ekg"}, {"correct", "ECG"}, {"is_acronym", true}}})},
  };
  for (const Case& k : cases) {
    EngineHarness h;
    Corvane::Impl& impl = h.engine->impl();
    impl.text.no_auto_punct_active = k.no_auto_punctuation;
    impl.text.colon_command_mode = k.colon;
    impl.session.session_id = k.session_id;
    k.feed(impl.text.caret_tracker);
    impl.text.formatter->update_personal_dictionary(k.dictionary);
    base::log::Capture capture;
    const Json payload = build_sync_pre_inject_payload(impl);
    EXPECT_EQ(payload, Json::parse(k.payload)) << k.name << ": " << payload.dump();
    const std::vector<std::string> lines = capture.messages("corvane.engine");
    EXPECT_NE(std::find(lines.begin(), lines.end(), k.trace), lines.end()) << k.name;
    // The recognition client the engine builds asks the same builder.
    SttClientConfig handed;
    const SttClientClass* shipped = impl.recognition.stt_cls;
    SttClientClass capturing{"Capturing", [&handed](const SttClientConfig& config) -> std::shared_ptr<SttClient> {
                               handed = config;
                               return std::make_shared<NullSttClient>(config);
                             }};
    impl.recognition.stt_cls = &capturing;
    impl.recognition.stt_mode = SttMode::ASSEMBLY_SYNC;
    impl.make_stt_client();
    impl.recognition.stt_cls = shipped;
    ASSERT_TRUE(handed.pre_inject_payload) << k.name;
    EXPECT_EQ(handed.pre_inject_payload(), payload) << k.name;
  }
}

}  // namespace
}  // namespace corvane
