/*
 * Pins down the two inputs to reusing a warm socket: fingerprints that tell whether two presses
 * want the same configuration, and the policy that turns a socket's state into one reason. A
 * stored fingerprint is part of that state, and the policy compares it with the one of the new
 * press. The fingerprint tests compare digests of small frames, while the policy test runs a table
 * of states against a given time, so no socket or real clock is involved.
 */
#include "corvane/stt/warm_stt_policy.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>

#include "base/json.h"

namespace corvane {
namespace {

TEST(ConfigFingerprint, IsTheSha256OfTheCompactCanonicalFrame) {
  // Digests from an independent SHA-256 (Python's hashlib) of the texts.
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // The top-level session_id is left out before hashing and the order of the keys does not count.
  // In the second frame the session_id sits inside opts, so it stays part of the hashed text.
  EXPECT_EQ(config_fingerprint(base::Json::parse(R"({"b":1,"session_id":"s_1","a":"x"})")),
            "cdab067e9f3beb32d1252cfd63e492592fecbf591b0d08cadb24bb17f3864246");
  EXPECT_EQ(config_fingerprint(base::Json::parse(R"({"opts":{"session_id":"n"},"model":"u3"})")),
            "4a19513b42dd8e7c817040fdbfc474dfbaf39d37e87e952316c9864564a2e0e3");
}

TEST(ConfigFingerprint, IgnoresOnlyKeyOrderAndTheTopLevelSessionId) {
  // The frame has a session_id at the top level and another inside opts, so the cases can change
  // one without the other.
  const base::Json base_frame = base::Json::parse(
      R"({"type":"config","model":"u3-pro","keyterms":["a","b"],"opts":{"session_id":"n1"},"session_id":"s_1"})");
  struct Case {
    const char* name;
    const char* frame;
    bool same;
  };
  // Each case differs from the base frame in one respect. Array order counts although key order
  // does not, because reordered keyterms are a different value.
  const std::array cases{
      Case{"keys reordered", R"({"session_id":"s_1","opts":{"session_id":"n1"},"keyterms":["a","b"],"model":"u3-pro","type":"config"})", true},
      Case{"another press id", R"({"type":"config","model":"u3-pro","keyterms":["a","b"],"opts":{"session_id":"n1"},"session_id":"s_2"})", true},
      Case{"no press id", R"({"type":"config","model":"u3-pro","keyterms":["a","b"],"opts":{"session_id":"n1"}})", true},
      Case{"another model", R"({"type":"config","model":"u3","keyterms":["a","b"],"opts":{"session_id":"n1"},"session_id":"s_1"})", false},
      Case{"keyterm order", R"({"type":"config","model":"u3-pro","keyterms":["b","a"],"opts":{"session_id":"n1"},"session_id":"s_1"})", false},
      Case{"extra key", R"({"type":"config","model":"u3-pro","keyterms":["a","b"],"opts":{"session_id":"n1"},"session_id":"s_1","warm":true})", false},
      Case{"nested press id", R"({"type":"config","model":"u3-pro","keyterms":["a","b"],"opts":{"session_id":"n2"},"session_id":"s_1"})", false},
      Case{"non-ASCII value", R"({"type":"config","model":"u3-pr\u00f6","keyterms":["a","b"],"opts":{"session_id":"n1"},"session_id":"s_1"})", false},
  };
  const std::string expected = config_fingerprint(base_frame);
  // A SHA-256 digest is 32 bytes, written as two hex digits each.
  EXPECT_EQ(expected.size(), 64u);
  for (const Case& c : cases) {
    EXPECT_EQ(config_fingerprint(base::Json::parse(c.frame)) == expected, c.same) << c.name;
  }
}

TEST(PressFingerprint, CoversTheBearerTokenAsWellAsTheFrame) {
  const base::Json frame = base::Json::parse(R"({"model":"u3-pro","session_id":"s_1"})");
  const base::Json other_press = base::Json::parse(R"({"model":"u3-pro","session_id":"s_2"})");
  const std::string first = press_fingerprint(frame, base::Secret("token-of-user-a"));
  // The two frames differ in session_id alone, so with the same token they must match; otherwise
  // no later press could reuse a socket.
  EXPECT_EQ(first, press_fingerprint(other_press, base::Secret("token-of-user-a")));
  // A socket opened with one user's token must not serve another user, even when the configuration
  // is identical.
  EXPECT_NE(first, press_fingerprint(frame, base::Secret("token-of-user-b")));
  EXPECT_NE(first, press_fingerprint(frame, base::Secret()));
  EXPECT_NE(first, config_fingerprint(frame));
  // Only a digest of the token enters it.
  EXPECT_EQ(first.find("token-of-user-a"), std::string::npos);
}

TEST(WarmReusePolicy, DecidesTheFirstReasonInOrder) {
  const WarmReusePolicy policy;  // 15 s
  // This state passes all the tests of the policy at time 100 with fingerprint "fp", so each case
  // below shows the effect of just what it changes.
  const WarmSocketState reusable{true, true, true, true, 100.0, "fp"};
  // Works on a copy, so no case sees the changes of another.
  const auto with = [&](auto change) {
    WarmSocketState state = reusable;
    change(state);
    return std::optional<WarmSocketState>(state);
  };
  struct Case {
    const char* name;
    std::optional<WarmSocketState> state;
    const char* fingerprint;
    double now;
    std::string_view expected;
  };
  // The order is: no socket, closed, declined by the server, busy, unclean, idle too long,
  // configuration changed, reused. A case with several faults shows which one wins. The socket
  // went idle at 100, so 115.001 is past the 15 s window, while 115.0 is exactly 15 s and still
  // counts as inside.
  const std::array cases{
      Case{"no socket", std::nullopt, "fp", 100.0, REUSE_NO_SOCKET},
      // Every flag down: the earliest test wins.
      Case{"dead and everything else", with([](auto& s) { s = WarmSocketState{false, false, false, false, 0.0, "x"}; }), "fp", 200.0, REUSE_CLOSED},
      Case{"not warm, not idle: still connecting", with([](auto& s) { s.warm = false; s.idle = false; }), "fp", 100.0, REUSE_SERVER_DECLINED},
      Case{"busy and unclean", with([](auto& s) { s.idle = false; s.ended_cleanly = false; }), "fp", 100.0, REUSE_BUSY},
      Case{"unclean and expired", with([](auto& s) { s.ended_cleanly = false; }), "fp", 200.0, REUSE_UNCLEAN},
      Case{"expired and changed", with([](auto&) {}), "other", 115.001, REUSE_IDLE_EXPIRED},
      Case{"exactly at the window", with([](auto&) {}), "fp", 115.0, REUSE_REUSED},
      Case{"changed inside the window", with([](auto&) {}), "other", 101.0, REUSE_CONFIG_CHANGED},
      Case{"no idle mark skips expiry", with([](auto& s) { s.idle_since.reset(); }), "fp", 1e9, REUSE_REUSED},
      Case{"no idle mark, changed", with([](auto& s) { s.idle_since.reset(); }), "other", 1e9, REUSE_CONFIG_CHANGED},
  };
  for (const Case& c : cases) EXPECT_EQ(policy.decide(c.state, c.fingerprint, c.now), c.expected) << c.name;
}

}  // namespace
}  // namespace corvane
