#include "corvane/intake/commit_boundary.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "base/json.h"

namespace corvane {
namespace {

using base::Json;
using Words = std::set<std::string>;

TEST(CommitBoundaryNormalize, FirstWordsAreTrimmedLowerCasedTexts) {
  struct Case {
    const char* json;
    Words expected;
  };
  const Case cases[] = {
      {R"([" Insert ", "", "insert", null, "GO", 3, "  "])", {"go", "insert"}},
      {R"(["\u00c9cris"])", {"\u00e9cris"}},
      {R"("insert")", {}},
      {R"({"a": "insert"})", {}},
      {"null", {}},
      {"[]", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CommitBoundaryDetector::normalize_command_first_words(Json::parse(c.json)), c.expected)
        << c.json;
  }
}

TEST(CommitBoundaryNormalize, StarterPhrasesKeepOnlyMultiWordPhrases) {
  struct Case {
    const char* json;
    Words expected;
  };
  const Case cases[] = {
      {R"(["Insert  Normal", "single", 5, " new\tparagraph ", "a\u00a0b"])",
       {"a b", "insert normal", "new paragraph"}},
      {R"(["  ", "word "])", {}},
      {R"(["Insert Normal", "insert normal"])", {"insert normal"}},
      {R"("insert normal")", {}},
      {"null", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CommitBoundaryDetector::normalize_command_starter_phrases(Json::parse(c.json)), c.expected)
        << c.json;
  }
}

}  // namespace
}  // namespace corvane
