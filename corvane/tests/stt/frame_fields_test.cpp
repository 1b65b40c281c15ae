/*
 * Feeds small JSON texts to the readers that pull single fields out of a speech proxy's frames and
 * checks what each accepts. Each test is a table: a raw JSON value or whole frame is parsed,
 * handed to one or more readers, and compared with the expected result. A value of the wrong kind
 * is never converted; it reads as absent, which is nullopt or an empty text depending on the
 * reader. The tables share no state, so a row can be added alone.
 */
#include "corvane/stt/frame_fields.h"

#include <gtest/gtest.h>

#include <array>

#include "base/json.h"

namespace corvane {
namespace {

using base::Json;

TEST(SttFrameFields, NumbersReadOnlyFromTheirOwnJsonTypes) {
  struct Case {
    const char* value;
    std::optional<std::int64_t> non_negative;
    std::optional<std::int64_t> signed_int;
    std::optional<double> number;
  };
  // The three readers narrow differently: -5 fails only the non-negative one, 12.0 is a number but
  // no integer, and 18446744073709551615 exceeds int64, so it survives only as a double.
  const std::array cases{
      Case{"12", 12, 12, 12.0},
      Case{"0", 0, 0, 0.0},
      Case{"-5", std::nullopt, -5, -5.0},
      Case{"12.0", std::nullopt, std::nullopt, 12.0},
      Case{"true", std::nullopt, std::nullopt, std::nullopt},
      Case{"\"12\"", std::nullopt, std::nullopt, std::nullopt},
      Case{"null", std::nullopt, std::nullopt, std::nullopt},
      Case{"18446744073709551615", std::nullopt, std::nullopt, 18446744073709551615.0},
  };
  for (const Case& c : cases) {
    const Json frame = Json::parse(std::string(R"({"k":)") + c.value + "}");
    EXPECT_EQ(int_field(frame, "k"), c.non_negative) << c.value;
    EXPECT_EQ(signed_int_field(frame, "k"), c.signed_int) << c.value;
    EXPECT_EQ(number_field(frame, "k"), c.number) << c.value;
  }
  EXPECT_EQ(int_field(Json::parse("{}"), "k"), std::nullopt);
  // A frame that is not an object reads like one without the key.
  EXPECT_EQ(int_field(Json::parse("[1, 2]"), "k"), std::nullopt);
}

TEST(SttFrameFields, ConnectingMarkIsOneOfThreeSingleCharacters) {
  struct Case {
    const char* value;
    std::u32string expected;
  };
  // Refusal gives empty text here, not nullopt, so a doubled ";;" looks the same as a number.
  const std::array cases{Case{R"(";")", U";"}, Case{R"(",")", U","}, Case{R"(":")", U":"},
                         Case{R"(";;")", U""}, Case{R"(".")", U""},  Case{"1", U""}};
  for (const Case& c : cases) {
    EXPECT_EQ(connecting_mark_field(Json::parse(std::string(R"({"m":)") + c.value + "}"), "m"), c.expected) << c.value;
  }
}

TEST(SttFrameFields, CutVerdictKeepsOnlyTheProxysVocabulary) {
  struct Case {
    const char* frame;
    std::optional<ProxyCutMark> expected;
  };
  // An unknown outcome or mark voids the whole verdict, while a null mark or ill-typed side fields
  // (score false, offset true) are merely left unset. Outcomes are case-sensitive.
  const std::array cases{
      Case{R"({"cut_mark_outcome":"match","cut_mark":"—","cut_mark_score":1,"cut_mark_how":"alias",)"
           R"("cut_mark_offset_ms":-40,"shadow_covered":true})",
           ProxyCutMark{"match", U"\u2014", 1.0, "alias", -40, true}},
      Case{R"({"cut_mark_outcome":"no_anchor","cut_mark":"."})", ProxyCutMark{"no_anchor"}},
      Case{R"({"cut_mark_outcome":"match","cut_mark":"…"})", std::nullopt},
      Case{R"({"cut_mark_outcome":"MATCH","cut_mark":"."})", std::nullopt},
      Case{R"({"cut_mark_outcome":"match","cut_mark":null})", ProxyCutMark{"match"}},
      Case{R"({"cut_mark_outcome":"match","cut_mark":".","cut_mark_how":"regex","cut_mark_score":false,)"
           R"("cut_mark_offset_ms":true,"shadow_covered":1})",
           ProxyCutMark{"match", U"."}},
      Case{R"({"cut_mark":"."})", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(proxy_cut_mark_field(Json::parse(c.frame)), c.expected) << c.frame;
}

TEST(SttFrameFields, WordLagKindIsAnyTextOrEmpty) {
  struct Case {
    const char* timing;
    const char* kind;
  };
  // An unknown kind such as "brand_new" passes through unchanged.
  const std::array cases{
      Case{R"({"word_lag_ms":40})", ""},
      Case{R"({"word_lag_kind":7})", ""},
      Case{R"({"word_lag_kind":null})", ""},
      Case{R"({"word_lag_kind":"brand_new"})", "brand_new"},
      Case{R"({"word_lag_kind":""})", ""},
      Case{R"(null)", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(word_lag_kind_of(Json::parse(c.timing)), c.kind) << c.timing;
}

}  // namespace
}  // namespace corvane
