#include "corvane/stt/assembly/config_frame.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "base/json.h"
#include "base/log.h"
#include "platform/tests/fakes/scoped_env.h"

namespace corvane {
namespace {

using namespace assembly;
using base::Json;

std::vector<std::string> keys_of(const Json& frame) {
  std::vector<std::string> out;
  for (const auto& item : frame.items()) out.push_back(item.key());
  return out;
}

TEST(AssemblyConfigFrame, SettingsFromTheEnvironment) {
  struct Case {
    std::optional<std::string> model;
    std::optional<std::string> medical;
    std::string expected_model;
    bool expected_medical;
  };
  const std::vector<Case> cases{
      {std::nullopt, std::nullopt, "universal-3-5-pro", true},
      {"   ", "off", "universal-3-5-pro", false},
      {"  universal-3-6-pro ", "maybe", "universal-3-6-pro", true},
      {"Universal-3-6-Pro", "NO", "Universal-3-6-Pro", false},
      {"universal-streaming-english", " yes ", "universal-streaming-english", true},
  };
  for (const Case& c : cases) {
    platform::env::ScopedEnv env{{"ASSEMBLY_STT_MODEL", c.model},
                                 {"ASSEMBLY_USE_MEDICAL_MODE", c.medical},
                                 {"U3PRO_TURN_REPLACE_ENABLED", "1"},
                                 {"U3PRO_DEBUG_PARTIALS", std::nullopt},
                                 {"U3PRO_TEXT_DEDUP_ENABLED", "off"}};
    const AssemblySettings settings = AssemblySettings::from_environment();
    EXPECT_EQ(settings.model, c.expected_model);
    EXPECT_EQ(settings.use_medical_mode, c.expected_medical) << c.expected_model;
    EXPECT_TRUE(settings.turn_replace_enabled);
    EXPECT_FALSE(settings.debug_partials);
    EXPECT_FALSE(settings.text_dedup_enabled);
  }
}

TEST(AssemblyConfigFrame, StreamConfigLine) {
  base::log::Capture capture;
  log_stream_config("V STT", AssemblySettings{"u3-rt-pro", true, false, true, false});
  EXPECT_EQ(capture.messages("corvane.stt"),
            (std::vector<std::string>{"V STT U3-Pro stream config: model=u3-rt-pro medical_mode=True "
                                      "final_text_cursor=positional text_dedup=off turn_reconcile_available=on "
                                      "debug_shape=off"}));
}

TEST(AssemblyConfigFrame, KeytermsKeepTheFirstSpellingTrimmed) {
  const std::vector<std::string> phrases{"Metoprolol", "  metoprolol ", "", "   ", "Échographie", "ÉCHOGRAPHIE",
                                         "lisinopril"};
  EXPECT_EQ(dedupe_keyterm_phrases(phrases), (std::vector<std::string>{"Metoprolol", "Échographie", "lisinopril"}));
  EXPECT_TRUE(dedupe_keyterm_phrases({}).empty());
}

TEST(AssemblyConfigFrame, KeysInOrderAndOptionalKeysOnlyWhenSet) {
  AssemblyConfigFrameValues values;
  SttConfigFrameBase base;
  const Json bare = assembly_config_frame(values, base);
  EXPECT_EQ(keys_of(bare), (std::vector<std::string>{"model", "sample_rate", "mode", "use_medical_mode",
                                                     "client_source", "capabilities", "voice_commands"}));
  EXPECT_EQ(bare.dump(),
            R"({"model":"universal-3-5-pro","sample_rate":16000,"mode":"max_accuracy","use_medical_mode":true,)"
            R"("client_source":"ovelin_dareduziv","capabilities":["vad_pause","vad_pause_any_gap","speech_started",)"
            R"("cut_mark_joiners"],"voice_commands":[]})");

  values.use_medical_mode = false;
  values.prompt = "orthopaedic clinic";
  values.agent_context = "";
  values.keyterms = {"metoprolol"};
  values.voice_commands = {"new paragraph", "scratch that"};
  values.commit_spellcheck = Json{{"protected_terms", {"Zyrtec"}}};
  base.session_id = "s-1";
  base.build_channel = "beta";
  base.warm_segments_requested = true;
  base.failover_from = "mistral";
  const Json full = assembly_config_frame(values, base);
  EXPECT_EQ(keys_of(full), (std::vector<std::string>{"model", "sample_rate", "mode", "use_medical_mode",
                                                     "client_source", "capabilities", "session_id", "prompt",
                                                     "agent_context", "keyterms", "voice_commands", "build_channel",
                                                     "commit_spellcheck"}));
  EXPECT_EQ(full["prompt"], "orthopaedic clinic");
  EXPECT_EQ(full["use_medical_mode"], false);
  EXPECT_EQ(full["capabilities"].back(), "warm_segments");
  EXPECT_EQ(full["voice_commands"], Json({"new paragraph", "scratch that"}));
  EXPECT_EQ(full["commit_spellcheck"]["protected_terms"], Json({"Zyrtec"}));
}

TEST(AssemblyConfigFrame, SpellcheckEntryFromTheBuilder) {
  base::log::Capture capture;
  EXPECT_EQ(commit_spellcheck_entry("V STT", {}), std::nullopt);
  EXPECT_EQ(commit_spellcheck_entry("V STT", [] { return std::optional<Json>(); }), std::nullopt);
  EXPECT_EQ(commit_spellcheck_entry("V STT", [] { return std::optional<Json>(Json(nullptr)); }), std::nullopt);
  EXPECT_TRUE(capture.records().empty());
  const Json terms = {{"protected_terms", Json::array()}};
  EXPECT_EQ(commit_spellcheck_entry("V STT", [&] { return std::optional<Json>(terms); }), terms);

  const auto failing = []() -> std::optional<Json> { throw std::runtime_error("terms unavailable"); };
  EXPECT_EQ(commit_spellcheck_entry("V STT", failing), std::nullopt);
  const auto records = capture.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].level, base::log::Level::warning);
  EXPECT_EQ(records[0].message.rfind("V STT commit_spellcheck payload failed; finals use /spellcheck\n", 0), 0u);
  EXPECT_NE(records[0].message.find("terms unavailable"), std::string::npos);
}

}  // namespace
}  // namespace corvane
