// The session arm read from session_created and the commit-mode decision.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "base/json.h"
#include "corvane/stt/stt_session_config.h"

namespace corvane {
namespace {

using base::Json;

// Takes raw JSON text, so that a case controls the JSON type of a field as well as its value.
SttSessionConfig read(const char* frame) { return SttSessionConfig::from_session_created(Json::parse(frame)); }

TEST(SttSessionConfigReaders, IntegerReadingTable) {
  struct Case {
    const char* value;
    std::optional<std::int64_t> expected;
  };
  // Numbers are cut toward zero (-2.5 gives -2) and booleans count as 1 and 0. A string must be a
  // whole integer once trimmed, so "4.5" is refused though the number 4.5 would be read. Values
  // outside 64 bits stop at the nearest limit instead of wrapping.
  const Case cases[] = {
      {"4000", 4000},          {R"("4000")", 4000},     {R"("  4000 ")", 4000}, {"4000.7", 4000},
      {"-2.5", -2},            {"true", 1},             {"false", 0},           {R"("-12")", -12},
      {R"("+7")", 7},          {R"("4s")", std::nullopt}, {R"("4.5")", std::nullopt},
      {R"("4000.0")", std::nullopt}, {R"("")", std::nullopt}, {R"("-")", std::nullopt},
      {"null", std::nullopt},  {"[4000]", std::nullopt}, {R"({"a":1})", std::nullopt},
      {"1e300", INT64_MAX},    {R"("99999999999999999999")", INT64_MAX}, {R"("-99999999999999999999")", INT64_MIN},
  };
  for (const Case& c : cases) EXPECT_EQ(optional_int(Json::parse(c.value)), c.expected) << c.value;
}

TEST(SttSessionConfigReaders, TextAndFlagReadingTables) {
  struct TextCase {
    const char* value;
    std::optional<std::string> expected;
  };
  // Strings are trimmed and lower-cased, and blank ones count as absent. Numbers and booleans are
  // taken as their JSON text, so a server that sends 42 for a name still yields "42".
  const TextCase texts[] = {
      {R"("  Final_Only ")", "final_only"}, {R"("")", std::nullopt}, {R"("   ")", std::nullopt},
      {"null", std::nullopt},                {"true", "true"},        {"42", "42"},
      {"1.5", "1.5"},                        {R"("NOVA-3")", "nova-3"},
  };
  for (const TextCase& c : texts) EXPECT_EQ(optional_str(Json::parse(c.value)), c.expected) << c.value;

  struct FlagCase {
    const char* value;
    std::optional<bool> expected;
  };
  // A flag follows whether the value is empty or zero, not what it says: the strings "false" and
  // "0" are true because they are not empty, and [0] is true because it has an element. Only null
  // means absent.
  const FlagCase flags[] = {
      {"null", std::nullopt}, {"true", true},   {"false", false}, {"0", false},     {"0.0", false},
      {"2", true},            {R"("")", false}, {R"("false")", true}, {R"("0")", true}, {"[]", false},
      {"{}", false},          {"[0]", true},
  };
  for (const FlagCase& c : flags) EXPECT_EQ(optional_bool(Json::parse(c.value)), c.expected) << c.value;
}

TEST(SttSessionConfigFrame, FieldsFromTheFrameAndTheTurnProtocolArm) {
  // Without a commit mode the arm is unknown, which is kept apart from false, the answer for a
  // mode other than final_only.
  EXPECT_EQ(read(R"({"type":"session_created"})"), SttSessionConfig{});
  EXPECT_EQ(read(R"({"type":"session_created"})").turn_protocol_v2(), std::nullopt);
  EXPECT_EQ(read(R"("not an object")"), SttSessionConfig{});

  // Each value goes through the loose readers: 9000.5 becomes 9000, the number 7 becomes the text
  // "7", and the string "false" turns medical_mode on.
  const SttSessionConfig full = read(R"({"type":"session_created","force_endpoint_policy":" Soft_Pause",
      "force_turn_max_age_ms":"4000","force_turn_max_age_ceiling_ms":9000.5,"commit_mode":" Final_Only ",
      "telemetry":{"turn_lifecycle":true},"confirm_turn_head":1,"speech_model":"Universal-3",
      "medical_mode":"false","shadow_stream":7})");
  SttSessionConfig expected;
  expected.force_endpoint_policy = "soft_pause";
  expected.force_turn_max_age_ms = 4000;
  expected.force_turn_max_age_ceiling_ms = 9000;
  expected.commit_mode = "final_only";
  expected.turn_lifecycle_telemetry = true;
  expected.confirm_turn_head = true;
  expected.speech_model = "universal-3";
  expected.medical_mode = true;
  expected.shadow_stream = "7";
  EXPECT_EQ(full, expected);
  EXPECT_EQ(full.turn_protocol_v2(), true);
  EXPECT_EQ(read(R"({"commit_mode":"partial"})").turn_protocol_v2(), false);
  EXPECT_EQ(read(R"({"commit_mode":"  "})").commit_mode, std::nullopt);

  // Lifecycle telemetry is read only from the nested object.
  for (const char* frame : {R"({"telemetry":true})", R"({"telemetry":{"other":1}})",
                            R"({"turn_lifecycle_telemetry":true})", R"({"telemetry":{"turn_lifecycle":null}})"}) {
    EXPECT_EQ(read(frame).turn_lifecycle_telemetry, std::nullopt) << frame;
  }
  // Zero and the empty string are answers and read as false; null leaves the field unset, as if
  // the server had not sent it.
  EXPECT_EQ(read(R"({"medical_mode":0})").medical_mode, false);
  EXPECT_EQ(read(R"({"medical_mode":""})").medical_mode, false);
  EXPECT_EQ(read(R"({"medical_mode":null})").medical_mode, std::nullopt);
}

TEST(SttSessionConfigCommitMode, LocalPinThenServerTable) {
  struct Case {
    std::optional<std::string> pin;
    std::optional<std::string> server;
    bool final_only;
  };
  // A recognised pin wins over the server: 0, off, false and no give final-only commits, while 1,
  // yes, true and on turn them off. A blank or unknown pin such as "maybe" leaves the choice to
  // the server, where only final_only, in any case and with spaces around it, gives true.
  const Case cases[] = {
      {"0", "partial", true},          {" OFF ", std::nullopt, true},  {"false", "partial", true},
      {"no", "final_only", true},      {"1", "final_only", false},     {"yes", "final_only", false},
      {"TRUE", "final_only", false},   {"on", std::nullopt, false},    {"maybe", " FINAL_ONLY ", true},
      {std::nullopt, "final_only", true}, {"", "partial", false},     {"  ", "weird", false},
      {std::nullopt, std::nullopt, false},
  };
  for (const Case& c : cases) {
    // The views point into this row's strings, so they are valid only while the row is. An unset
    // value must stay unset and not become an empty view.
    const auto as_view = [](const std::optional<std::string>& v) {
      return v ? std::optional<std::string_view>(*v) : std::nullopt;
    };
    EXPECT_EQ(resolve_final_only_commits(as_view(c.pin), as_view(c.server)), c.final_only)
        << c.pin.value_or("<unset>") << " / " << c.server.value_or("<absent>");
  }
}

}  // namespace
}  // namespace corvane
