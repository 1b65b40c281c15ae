#include "corvane/stt/sync/closer_settings.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>

#include "base/json.h"
#include "base/log.h"
#include "corvane/stt/sync/slice_scheduler.h"
#include "platform/tests/fakes/fake_environment.h"

namespace corvane {
namespace {

using platform::env::FakeEnvironment;

TEST(CloserSettingsTest, EnvironmentKnobsAreClampedCappedAndDefaulted) {
  struct Case {
    const char* name;
    const char* value;
    std::function<void(const CloserSettings&)> check;
  };
  const std::array<Case, 9> kCases{{
      {"SYNC_SLICE_SILENCE_MS", "700", [](const CloserSettings& s) { EXPECT_EQ(s.silence_close_ms, 615); }},
      {"SYNC_SLICE_MAX_MS", "many", [](const CloserSettings& s) { EXPECT_EQ(s.max_slice_ms, 20000); }},
      {"SYNC_SLICE_MAX_MS", "999999", [](const CloserSettings& s) { EXPECT_EQ(s.max_slice_ms, 120000); }},
      {"SYNC_SLICE_VAD_PAUSE", "", [](const CloserSettings& s) { EXPECT_EQ(s.vad_pause, "hard"); }},
      {"SYNC_SLICE_VAD_PAUSE", " Soft", [](const CloserSettings& s) { EXPECT_EQ(s.vad_pause, "soft"); }},
      {"SYNC_SLICE_VAD_GRACE_MS", "250", [](const CloserSettings& s) { EXPECT_DOUBLE_EQ(s.vad_grace_s, 0.25); }},
      {"SYNC_SLICE_ON_VAD", "off", [](const CloserSettings& s) { EXPECT_FALSE(s.on_vad); }},
      {"VAD_MIN_SIGNAL_ENERGY", "0", [](const CloserSettings& s) { EXPECT_DOUBLE_EQ(s.silence_rms_abs, 1.0); }},
      {"SYNC_SYSTEM_PROMPT", "  be brief \n", [](const CloserSettings& s) { EXPECT_EQ(s.system_prompt, "be brief"); }},
  }};
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.name) + "=" + c.value);
    FakeEnvironment env;
    env.set(c.name, c.value);
    c.check(closer_settings_from_environment(env));
  }
  CloserSettings defaults = closer_settings_from_environment(FakeEnvironment{});
  EXPECT_EQ(defaults, CloserSettings{});
  EXPECT_DOUBLE_EQ(defaults.silence_rms_abs, 65.536);
}

struct ReplyCase {
  const char* reply;
  std::function<void(const CloserSettings&, const SyncSliceScheduler&)> check;
};

TEST(CloserSettingsTest, ReplyFieldsOverrideReadablyAndLeaveTheRest) {
  using S = const CloserSettings&;
  using K = const SyncSliceScheduler&;
  const std::array<ReplyCase, 22> kCases{{
      {R"({"silence_ms": "700"})", [](S s, K) { EXPECT_EQ(s.silence_close_ms, 615); }},
      {R"({"vad_hard_pause_ms": 400})",
       [](S s, K) {
         EXPECT_EQ(s.vad_hard_pause_ms, 400);
         EXPECT_EQ(s.silence_close_ms, 350);
       }},
      {R"({"max_slice_ms": 500000})",
       [](S s, K k) {
         EXPECT_EQ(s.max_slice_ms, 120000);
         EXPECT_EQ(k.max_slice_ms(), 120000);
       }},
      {R"({"max_slice_ms": true})", [](S s, K) { EXPECT_EQ(s.max_slice_ms, 20000); }},
      {R"({"max_slice_ms": null})", [](S s, K) { EXPECT_EQ(s.max_slice_ms, 20000); }},
      {R"({"max_slice_ms": 1e30})", [](S s, K) { EXPECT_EQ(s.max_slice_ms, 120000); }},
      {R"({"max_slice_ms": -1e300})", [](S s, K) { EXPECT_EQ(s.max_slice_ms, 1000); }},
      {R"({"max_slice_ms": "99999999999999999999999999"})", [](S s, K) { EXPECT_EQ(s.max_slice_ms, 120000); }},
      {R"({"max_slice_ms": 18446744073709551615})", [](S s, K) { EXPECT_EQ(s.max_slice_ms, 120000); }},
      {R"({"min_close_ms": "12.5"})", [](S s, K) { EXPECT_EQ(s.min_close_ms, 2000); }},
      {R"({"min_close_ms": 1500.9})", [](S s, K) { EXPECT_EQ(s.min_close_ms, 1500); }},
      {R"({"vad_grace_ms": 250})", [](S s, K) { EXPECT_DOUBLE_EQ(s.vad_grace_s, 0.25); }},
      {R"({"vad_grace_ms": "soon"})", [](S s, K) { EXPECT_DOUBLE_EQ(s.vad_grace_s, 0.1); }},
      {R"({"on_vad": "off"})", [](S, K k) { EXPECT_FALSE(k.vad_enabled()); }},
      {R"({"on_vad": 0})", [](S, K k) { EXPECT_TRUE(k.vad_enabled()); }},
      {R"({"vad_pause": "SOFT"})", [](S, K k) { EXPECT_EQ(k.vad_pause(), "soft"); }},
      {R"({"vad_pause": 2})", [](S, K k) { EXPECT_EQ(k.vad_pause(), "hard"); }},
      {R"({"vad_pause": "medium"})", [](S, K k) { EXPECT_EQ(k.vad_pause(), "hard"); }},
      {R"({"http_timeout_s": 5})", [](S s, K) { EXPECT_DOUBLE_EQ(s.http_timeout_s, 10.0); }},
      {R"({"http_timeout_s": "30"})", [](S s, K) { EXPECT_DOUBLE_EQ(s.http_timeout_s, 30.0); }},
      {R"({"http_timeout_s": "nan"})", [](S s, K) { EXPECT_DOUBLE_EQ(s.http_timeout_s, 90.0); }},
      {R"({"context_max_chars": -5})", [](S s, K) { EXPECT_EQ(s.context_max_chars, 0); }},
  }};
  for (const ReplyCase& c : kCases) {
    SCOPED_TRACE(c.reply);
    CloserSettings settings;
    SyncSliceScheduler scheduler([](CloseReason) {}, {.vad_pause = "hard"});
    EXPECT_TRUE(apply_engine_config(base::Json::parse(c.reply), settings, scheduler));
    c.check(settings, scheduler);
  }
}

TEST(CloserSettingsTest, OnlyAnObjectIsAppliedAndEveryAppliedReplyIsLogged) {
  CloserSettings settings;
  SyncSliceScheduler scheduler([](CloseReason) {}, {.vad_pause = "hard"});
  base::log::Capture capture;
  EXPECT_FALSE(apply_engine_config(base::Json::parse(R"([{"silence_ms": 300}])"), settings, scheduler));
  EXPECT_EQ(settings, CloserSettings{});
  EXPECT_TRUE(capture.messages().empty());

  EXPECT_TRUE(apply_engine_config(base::Json::object(), settings, scheduler));
  EXPECT_EQ(settings, CloserSettings{});
  EXPECT_EQ(capture.messages(),
            std::vector<std::string>{"V STT SYNC remote config silence_ms=600 max_slice_ms=20000 min_close_ms=2000 "
                                     "pre_roll_ms=600 vad=on pause=hard"});
}

TEST(CloserSettingsTest, OriginComesFromTheApiUrlOrTheStreamingUrl) {
  struct Case {
    const char* api_url;  // nullptr: unset
    const char* streaming_url;
    const char* want;
  };
  constexpr std::array<Case, 7> kCases{{
      {"https://api.example.org/", "wss://other.example/ws/stt", "https://api.example.org"},
      {"  ", "wss://h.example/v1/tarvik/dareduziv/ws/stt", "https://h.example"},
      {nullptr, "wss://h.example/v1/tarvik/dareduziv/ws/stt", "https://h.example"},
      {nullptr, "wss://h.example/v1/tarvik/dareduziv/ws/stt/assembly", "https://h.example"},
      {nullptr, "ws://127.0.0.1:8750/ws/stt", "http://127.0.0.1:8750"},
      {nullptr, "wss://h.example/edge/ws/live", "https://h.example/edge"},
      {nullptr, "", ""},
  }};
  for (const Case& c : kCases) {
    FakeEnvironment env;
    if (c.api_url) env.set("VESTREL_API_URL", c.api_url);
    EXPECT_EQ(sync_http_origin(env, c.streaming_url), c.want) << c.streaming_url;
  }
}

TEST(CloserSettingsTest, AudioGoesOnlyOverHttpsOrToLoopback) {
  struct Case {
    const char* origin;
    bool allowed;
  };
  constexpr std::array<Case, 6> kCases{{
      {"https://api.example.org", true},
      {"http://127.0.0.1:8750", true},
      {"http://localhost:8750", true},
      {"http://api.example.org", false},
      {"ftp://api.example.org", false},
      {"", false},
  }};
  for (const Case& c : kCases) EXPECT_EQ(!sync_origin_refusal(c.origin).has_value(), c.allowed) << c.origin;
}

}  // namespace
}  // namespace corvane
