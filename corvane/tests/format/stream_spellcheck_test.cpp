/*
 * Checks how the spellcheck block of a proxy reply becomes a verdict with a status and a list of
 * corrections. One reader parses the block; it is used for a block that arrives inside a final
 * frame and for the answer to a separate request, which also carries the waiting time. Corrections
 * of protected words are then filtered out by comparing case-folded word cores.
 */
#include "corvane/format/stream_spellcheck.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "corvane/format/spellcheck_labels.h"

namespace corvane {
namespace {

using Corrections = std::vector<CorrectionDetail>;

// An absent expected value means that the block gives no verdict at all, which differs from a
// verdict with status "malformed".
struct BlockCase {
  const char* name;
  const char* block;  // JSON
  std::optional<ProxySpellcheck> expected;
};

TEST(SpellcheckBlock, ReadsTheProxysBlock) {
  // No verdict results unless the block is an object with a non-empty status; false and 0 count as
  // empty. "ok" promises a list, so "ok" without an array is "malformed". For other statuses a
  // non-empty reason replaces the status, and corrections are not read, as "busy" shows. In the
  // "elements" row, entries that are not objects or lack a usable original or corrected text are
  // skipped one by one, so three of nine survive. Numbers and booleans are turned into text.
  const BlockCase cases[] = {
      {"null", "null", std::nullopt},
      {"text", R"("ok")", std::nullopt},
      {"array", R"([{"status": "ok"}])", std::nullopt},
      {"empty object", "{}", std::nullopt},
      {"empty status", R"({"status": "", "corrections": []})", std::nullopt},
      {"false status", R"({"status": false})", std::nullopt},
      {"zero status", R"({"status": 0})", std::nullopt},
      {"ok, empty list", R"({"status": "ok", "corrections": []})", ProxySpellcheck{.status = "ok"}},
      {"ok, no list", R"({"status": "ok"})", ProxySpellcheck{.status = "malformed"}},
      {"ok, object", R"({"status": "ok", "corrections": {}})", ProxySpellcheck{.status = "malformed"}},
      {"ok, text", R"({"status": "ok", "corrections": "teh"})", ProxySpellcheck{.status = "malformed"}},
      {"ok, null list", R"({"status": "ok", "corrections": null})", ProxySpellcheck{.status = "malformed"}},
      {"reason wins", R"({"status": "unavailable", "reason": "not_ready"})", ProxySpellcheck{.status = "not_ready"}},
      {"status alone", R"({"status": "timeout"})", ProxySpellcheck{.status = "timeout"}},
      {"empty reason", R"({"status": "error", "reason": ""})", ProxySpellcheck{.status = "error"}},
      {"exact ok only", R"({"status": "OK", "corrections": []})", ProxySpellcheck{.status = "OK"}},
      {"unknown status", R"({"status": "busy", "corrections": [{"original": "a", "corrected": "b"}]})",
       ProxySpellcheck{.status = "busy"}},
      {"elements",
       R"({"status": "ok", "corrections": [
           {"original": "teh", "corrected": "the", "reason": "symspell", "score": 3},
           {"original": "mylitis"},
           {"original": "", "corrected": "x"},
           {"original": "dose", "corrected": null},
           "teh", 12, null,
           {"original": "recieve", "corrected": "receive"},
           {"original": "a", "corrected": "b", "reason": ""}]})",
       ProxySpellcheck{.status = "ok",
                       .corrections = {{"teh", "the", "symspell"}, {"recieve", "receive", ""}, {"a", "b", ""}}}},
      {"non-text members", R"({"status": "ok", "corrections": [{"original": 12, "corrected": 13, "reason": true}]})",
       ProxySpellcheck{.status = "ok", .corrections = {{"12", "13", "true"}}}},
  };
  for (const BlockCase& c : cases) {
    EXPECT_EQ(spellcheck_block(base::parse_json(c.block)), c.expected) << c.name;
  }
}

// A frame without a usable spellcheck member gives no verdict, so callers must test the optional
// before reading it.
TEST(FinalSpellcheck, TakesTheFramesSpellcheckMember) {
  EXPECT_EQ(final_spellcheck(base::parse_json(R"({"type": "text_delta", "text": "hi"})")), std::nullopt);
  EXPECT_EQ(final_spellcheck(base::parse_json(R"({"spellcheck": null})")), std::nullopt);
  EXPECT_EQ(final_spellcheck(base::parse_json(R"({"spellcheck": "ok"})")), std::nullopt);
  const auto verdict = final_spellcheck(base::parse_json(R"({"spellcheck": {"status": "timeout"}})"));
  ASSERT_TRUE(verdict);
  EXPECT_EQ(verdict->status, "timeout");
  EXPECT_FALSE(spellcheck_requested(*verdict));  // came with the final
  // A timeout is a verdict, yet it does not mean that the text was checked.
  EXPECT_FALSE(spellcheck_checked(*verdict));
}

// Someone waited for this answer, so even an unusable block must give a status. That is the
// difference from the final frame, where the same block gives nothing.
TEST(RequestedSpellcheck, IsAlwaysAVerdictStampedWithTheWait) {
  const ProxySpellcheck missing = requested_spellcheck(base::Json(), 40.0);
  // Equality covers request_ms, which is also what makes spellcheck_requested true here: the
  // verdicts taken from a final frame carry no wait.
  EXPECT_EQ(missing, (ProxySpellcheck{.status = "malformed", .request_ms = 40.0}));
  EXPECT_FALSE(spellcheck_checked(missing));
  EXPECT_TRUE(spellcheck_requested(missing));

  const ProxySpellcheck ok = requested_spellcheck(
      base::parse_json(R"({"status": "ok", "corrections": [{"original": "teh", "corrected": "the"}]})"), 12.5);
  EXPECT_EQ(ok, (ProxySpellcheck{.status = "ok", .corrections = {{"teh", "the", ""}}, .request_ms = 12.5}));
  EXPECT_TRUE(spellcheck_checked(ok));

  EXPECT_EQ(requested_spellcheck(base::parse_json(R"({"status": "ok"})"), 3.0).status, "malformed");
  // The reason replaces the status here as well, because the block goes by the same reading rules.
  EXPECT_EQ(requested_spellcheck(base::parse_json(R"({"status": "x", "reason": "not_ready"})"), 3.0).status,
            "not_ready");
}

// The match is on the original word, not on the replacement: protecting "Lazure" drops the
// corrections of "LAZURE," and "Lazure." but keeps the one for "Azure".
TEST(CorrectionsSparing, DropsCorrectionsOfProtectedWords) {
  const ProxySpellcheck verdict{.status = "ok",
                                .corrections = {{"lazure", "azure", ""},
                                                {"LAZURE,", "azure", ""},
                                                {"Lazure.", "azure", "symspell"},
                                                {"Azure", "azure", ""},
                                                {"stra\u00dfe", "strasse", ""},
                                                {"--", "-", ""}}};
  struct Case {
    std::vector<std::string> protected_terms;
    Corrections kept;
  };
  // With no protected terms the list passes through untouched. In the other rows the survivors
  // keep their order and their reasons.
  const Case cases[] = {
      {{"Lazure"}, {{"Azure", "azure", ""}, {"stra\u00dfe", "strasse", ""}, {"--", "-", ""}}},
      {{}, verdict.corrections},
      // Full case folding: the sharp s meets a double s.
      {{"STRASSE"}, {{"lazure", "azure", ""}, {"LAZURE,", "azure", ""}, {"Lazure.", "azure", "symspell"},
                     {"Azure", "azure", ""}, {"--", "-", ""}}},
      // A term without letters or digits spares only words without them.
      {{"&"}, {{"lazure", "azure", ""}, {"LAZURE,", "azure", ""}, {"Lazure.", "azure", "symspell"},
               {"Azure", "azure", ""}, {"stra\u00dfe", "strasse", ""}}},
  };
  // Vector equality also checks the order of the corrections that stay.
  for (const Case& c : cases) EXPECT_EQ(corrections_sparing(verdict, c.protected_terms), c.kept);
}

TEST(WordCore, KeepsLettersAndNumbersCaseFolded) {
  // Two words count as the same when their cores are equal, so marks around a word and its case
  // cannot defeat the protection.
  EXPECT_EQ(word_core(U"Lazure,"), U"lazure");
  EXPECT_EQ(word_core(U"LAZURE"), word_core(U"lazure"));
  EXPECT_EQ(word_core(U"Stra\u00dfe"), U"strasse");
  // The text is not composed first: "e" followed by a separate accent loses the accent, while the
  // precomposed "é" keeps it. The two spellings of one word therefore have different cores.
  EXPECT_EQ(word_core(U"e\u0301t\u00e9"), U"et\u00e9");  // a combining mark is dropped
  EXPECT_EQ(word_core(U"x\u00b2-\u0663"), U"x\u00b2\u0663");  // any script's numbers stay
  // Marks alone leave an empty core, which is why the term "&" matches the word "--".
  EXPECT_EQ(word_core(U"--"), U"");
}

}  // namespace
}  // namespace corvane
