// The commit path's HTTPS spellcheck over the proxy client: corrections
// that are not objects of texts are dropped, the rest kept whole.
#include <gtest/gtest.h>

#include "corvane/session/llm_https_spellcheck.h"

namespace corvane {
namespace {

using base::Json;

TEST(LlmHttpsSpellcheckTest, OnlyCorrectionsOfTextsAreKept) {
  const Json corrections = Json::parse(R"([
    {"original": "recieve", "corrected": "receive", "reason": "table"},
    {"original": 5, "corrected": "five"},
    "bare text",
    [1, 2],
    {"original": "a", "corrected": "b", "score": 0.5},
    {}
  ])");
  const auto kept = text_corrections(corrections);
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0], (std::map<std::string, std::string>{
                         {"original", "recieve"}, {"corrected", "receive"}, {"reason", "table"}}));
  EXPECT_TRUE(kept[1].empty());
  EXPECT_TRUE(text_corrections(Json::object()).empty());
}

}  // namespace
}  // namespace corvane
