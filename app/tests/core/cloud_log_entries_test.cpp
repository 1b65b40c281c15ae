// The parts of a cloud log entry made from a record: failure texts made
// stable, signatures, the label allow-list, personal data scrubbed (the
// message scrubbed, the unclassified failure's detail normalised) and the repeat limit per key.
#include "app/core/logging/cloud_log_entries.h"

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/failures/failures.h"
#include "app/core/http/http_error.h"

namespace {

using app::normalizeFailureText;
using namespace std::chrono_literals;

struct SocketException : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// The template argument must not reach the signature: Wrapped<int> gives "wrapped".
template <class T>
struct Wrapped : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::string words(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "word ";
  return text;
}

TEST(NormalizeFailureText, MakesLikeFailuresOneText) {
  const std::string sixteenWords = "word_word_word_word_word_word_word_word_word_word_word_word_word_word_word_word";
  // Some rows sit close to the limits of the patterns: DEADBEEF has eight hexadecimal characters
  // and becomes hex, while cafe with four stays; /v1/tarvik/history/42 begins with a slash and
  // becomes path, while one/two does not. A text with nothing left gives "unknown".
  const struct {
    std::string text;
    std::string normalized;
  } cases[] = {
      {"[Auth] Login failed for <email> account <num>", "login_failed_for_email_account_num"},
      // Unscrubbed, an address survives as its parts; seven digits are a hexadecimal run.
      {"Login failed for jane.doe@example.org account 1234567", "login_failed_for_jane_doe_example_org_account_hex"},
      {"12:03:04.567 [WARNING] auth_service \u26a0 Token refresh failed", "token_refresh_failed"},
      {"Open C:\\Users\\jane\\notes.txt for 123e4567-e89b-12d3-a456-426614174000", "open_path_for_uuid"},
      {"GET /v1/tarvik/history/42 failed commit=k_abc123def", "get_path_failed_commit"},
      {"user k_9f8e7d6c not found", "user_id_not_found"},
      {"checksum DEADBEEF mismatch in cafe", "checksum_hex_mismatch_in_cafe"},
      {"Retry 3 of 5 after 250ms", "retry_n_of_n_after_n_ms"},
      {"one/two is not a path", "one_two_is_not_a_path"},
      {"!!!", "unknown"},
      {"", "unknown"},
      {words(30), sixteenWords},
  };
  for (const auto& row : cases) EXPECT_EQ(normalizeFailureText(row.text), row.normalized) << row.text;
  // Thirty words are cut to sixteen: 16 x 4 letters and 15 underscores make 79, with no underscore
  // left at the end.
  EXPECT_EQ(normalizeFailureText(words(30)).size(), 79u);
}

// Codes and type names (letters, digits and "_" alone) skip the patterns;
// behind a bracketed tag the same word goes through them, and both read it
// alike.
TEST(NormalizeFailureText, AWordOfLettersDigitsAndUnderscoresReadsAsThePatternsReadIt) {
  std::string twentyWords;
  for (int i = 0; i < 20; ++i) twentyWords += "word_";
  // An id needs six letters or digits after k_: k_abc123 has them, k_abc12 has five and only its
  // digits become n. A bare run of six hexadecimal characters is hex even when all are digits, as
  // in 123456, while 42 is n.
  const struct {
    std::string word;
    std::string normalized;
  } cases[] = {
      {"Focus_Resync_Failed", "focus_resync_failed"},
      {"k_abc123", "id"},
      {"K_ABC1234567", "id"},
      {"k_abc12", "k_abc_n"},
      {"k_abc_def123", "k_abc_def_n"},
      {"deadbeef", "hex"},
      {"abc123", "hex"},
      {"123456", "hex"},
      {"42", "n"},
      {"e2e_check", "e_n_e_check"},
      {"retry3_after_250ms", "retry_n_after_n_ms"},
      {"__leading__and__trailing__", "leading_and_trailing"},
      {"_", "unknown"},
      {twentyWords, twentyWords.substr(0, 79)},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(normalizeFailureText(row.word), row.normalized) << row.word;
    EXPECT_EQ(normalizeFailureText("[tag] " + row.word), row.normalized) << row.word;
  }
}

TEST(FailureSignatureOf, CodeThenFailureCodeThenTypeName) {
  // A code wins over the error, as in the first row, and is normalised like other failure texts; a
  // blank one counts as none. Next an app failure gives its code, such as rate_limit, and another
  // exception its type name in snake case without the namespace. With neither code nor error the
  // result is "unclassified".
  const struct {
    std::optional<std::string> code;
    std::exception_ptr error;
    std::string signature;
  } cases[] = {
      {"  Mic_Open_Failed  ", std::make_exception_ptr(std::runtime_error("x")), "mic_open_failed"},
      {"Open C:\\Users\\jane\\notes.txt for 123e4567-e89b-12d3-a456-426614174000", {}, "open_path_for_uuid"},
      {"   ", {}, "unclassified"},
      {std::nullopt, {}, "unclassified"},
      {std::nullopt, std::make_exception_ptr(app::NetworkFailure(app::toText("down"))), "network"},
      {std::nullopt, std::make_exception_ptr(app::makeFailure<app::RateLimitFailure>("slow")), "rate_limit"},
      {std::nullopt, std::make_exception_ptr(SocketException("reset")), "socket_exception"},
      {std::nullopt, std::make_exception_ptr(app::HttpError({})), "http_error"},
      {std::nullopt, std::make_exception_ptr(Wrapped<int>("x")), "wrapped"},
      {std::nullopt, std::make_exception_ptr(std::out_of_range("x")), "out_of_range"},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(app::failureSignatureOf(row.code, row.error), row.signature) << row.code.value_or("(none)");
  }
}

TEST(FilterLogLabels, KeepsAllowListedTextsScrubbedTrimmedAndShort) {
  base::Json labels = base::Json::object();
  labels["tag"] = std::string(100, 't');
  labels["user"] = "jane";
  labels["reason"] = "   ";
  labels["stage"] = "  mail jane@example.org  ";
  labels["status_class"] = "4xx";
  labels["surface"] = "";
  // user is missing because it is not on the allow-list, reason and surface because nothing is
  // left of them once trimmed. The tag is cut from 100 to 64 characters.
  base::Json expected = base::Json::object();
  expected["tag"] = std::string(64, 't');
  expected["stage"] = "mail <email>";
  expected["status_class"] = "4xx";
  EXPECT_EQ(app::filterLogLabels(labels), expected);
}

// The message is scrubbed; the detail is the normalised text as logged (a
// run of six or more hexadecimal characters is "hex" before digit runs).
TEST(BuildCloudLogParts, AnUnclassifiedErrorScrubsItsMessageAndNormalisesItsDetail) {
  // With no exception and no code the signature is "unclassified" and the type "log". Message and
  // detail are both made from the raw text, so the account is <num> in one and hex in the other.
  const app::CloudLogParts parts = app::buildCloudLogParts(
      {}, 1000, "Auth", "Login failed for jane.doe@example.org account 1234567", nullptr, std::nullopt);
  EXPECT_EQ(parts.message, "[Auth] Login failed for <email> account <num>");
  EXPECT_EQ(parts.labels, base::Json::parse(R"({"failure_signature": "unclassified", "failure_type": "log", "tag": "Auth"})"));
  EXPECT_EQ(parts.payload, base::Json::parse(
                               R"({"loggerName": "Auth", "failure_detail": "login_failed_for_jane_doe_example_org_account_hex"})"));
}

TEST(BuildCloudLogParts, AStructuredWarningCarriesItsContextAsLabelsAndItsDataScrubbed) {
  // Twelve lines go in and the payload keeps ten, the last without its newline.
  std::string stack;
  for (int i = 1; i <= 12; ++i) stack += "#" + std::to_string(i) + " frame\n";
  // The context's tag Microphone replaces the logger name Audio in the labels, while the message
  // keeps its [Audio] prefix. user is not an allowed label and is left out.
  const app::StructuredLogMessage structured{
      .message = "Mic open failed for /dev/snd/pcmC0D0c",
      .code = "mic_open_failed",
      .context = {{"surface", "home"}, {"user", "jane"}, {"stage", "open"}, {"tag", "Microphone"}},
      .data = {{"device", std::string("jane@example.org's mic")}, {"attempts", std::int64_t{3}}, {"muted", true}}};
  // The plain text "ignored" does not reach the message, because the structured message takes its
  // place.
  const app::CloudLogParts parts =
      app::buildCloudLogParts(std::make_exception_ptr(std::runtime_error("ALSA error 5242880 for jane@example.org")),
                              900, "Audio", "ignored", &structured, stack);
  EXPECT_EQ(parts.message, "[Audio] Mic open failed for /dev/snd/pcmC0D0c");
  EXPECT_EQ(parts.labels, base::Json::parse(R"({"failure_signature": "mic_open_failed", "failure_type": "runtime_error",
      "code": "mic_open_failed", "tag": "Microphone", "surface": "home", "stage": "open"})"));
  EXPECT_EQ(parts.payload["error"], "ALSA error <num> for <email>");
  // The code already names the failure, so no normalised detail is added, unlike in the
  // unclassified case above.
  EXPECT_FALSE(parts.payload.contains("failure_detail"));
  EXPECT_EQ(parts.payload["stackTrace"], "#1 frame\n#2 frame\n#3 frame\n#4 frame\n#5 frame\n#6 frame\n#7 frame\n#8 frame\n"
                                         "#9 frame\n#10 frame");
  // Texts in the data are scrubbed; the number and the bool keep their JSON types.
  EXPECT_EQ(parts.payload["device"], "<email>'s mic");
  EXPECT_EQ(parts.payload["attempts"], 3);
  EXPECT_EQ(parts.payload["muted"], true);

  // Below warnings there are no labels.
  EXPECT_TRUE(app::buildCloudLogParts({}, 800, "Audio", "Mic opened", nullptr, std::nullopt).labels.empty());
}

TEST(SeverityClassOf, LevelRangesAndTheirCloudSeverities) {
  // Three steps are tested on both sides: 799 and 800, 899 and 900, 1199 and 1200.
  const struct {
    int level;
    std::string_view severity;
  } cases[] = {{300, "DEBUG"},   {500, "DEBUG"},   {799, "DEBUG"}, {800, "INFO"},     {899, "INFO"},
               {900, "WARNING"}, {1000, "ERROR"}, {1199, "ERROR"}, {1200, "CRITICAL"}, {2000, "CRITICAL"}};
  for (const auto& row : cases) {
    EXPECT_EQ(app::cloudSeverityOf(app::severityClassOf(row.level)), row.severity) << row.level;
  }
}

TEST(FailureDeduper, TenPerWindowThenTheSuppressedCountWithTheNextWindowsFirst) {
  app::FailureDeduper deduper;
  const app::FailureDeduper::TimePoint start{};
  int allowed = 0;
  // The twelve checks fall between 0 and 11 x 150 = 1650 ms, inside one 5 s window, so ten pass
  // and two are refused.
  for (int i = 0; i < 12; ++i) allowed += deduper.check("SEVERE|x", start + i * 150ms).allowed ? 1 : 0;
  EXPECT_EQ(allowed, 10);
  // Still inside the window.
  EXPECT_FALSE(deduper.check("SEVERE|x", start + 4999ms).allowed);
  // A check exactly 5 s after the start already belongs to a new window.
  const app::FailureDeduper::Verdict next = deduper.check("SEVERE|x", start + 5s);
  EXPECT_TRUE(next.allowed);
  // Two were refused in the loop and one at 4999 ms. The count is handed out once: the next check
  // reports 0.
  EXPECT_EQ(next.suppressed, 3);
  EXPECT_EQ(deduper.check("SEVERE|x", start + 5s + 1ms).suppressed, 0);
}

TEST(FailureDeduper, TheKeyAddedFirstMakesRoomWhenAllStartedTogether) {
  app::FailureDeduper deduper;
  const app::FailureDeduper::TimePoint now{};
  // Ten pass and the eleventh is refused, so k0 is blocked before the other keys arrive.
  for (int i = 0; i < 11; ++i) deduper.check("k0", now);
  EXPECT_FALSE(deduper.check("k0", now).allowed);
  // With k0 these make 256 keys, the most that are kept. They carry the same time, so age cannot
  // pick the one to drop and the order of adding decides.
  for (int i = 1; i < 256; ++i) deduper.check("k" + std::to_string(i), now);
  ASSERT_EQ(deduper.keyCount(), 256u);
  deduper.check("newcomer", now);
  EXPECT_EQ(deduper.keyCount(), 256u);
  // k0 was forgotten: its window starts anew.
  EXPECT_TRUE(deduper.check("k0", now).allowed);
}

}  // namespace
