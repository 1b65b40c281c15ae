#include "app/targets/meditech/observed_meditech_field.h"

#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/tests/targets/fakes/scripted_meditech_host.h"

namespace {

using app::FocusedTextInfo;
using app::FocusedTextInfoFields;
using app::toText;

FocusedTextInfo readOf(const std::string& key, bool browserTextPattern, const std::string& text = "page") {
  FocusedTextInfoFields fields;
  fields.text = toText(text);
  fields.focusKey = toText(key);
  fields.browserTextPattern = browserTextPattern;
  return FocusedTextInfo(fields);
}

TEST(ObservedMeditechFieldTest, OnlyAnUntrackedBrowserPageIsReadAgain) {
  struct Row {
    const char* name;
    std::optional<FocusedTextInfo> read;
    bool tracked;
    std::vector<std::string> trackedKeys;
    bool askedAgain;
  };
  const std::vector<Row> rows{
      {"no read", std::nullopt, false, {"meditech:c1"}, false},
      {"a tracked key", readOf("doc-1", true), true, {"meditech:c1"}, false},
      {"already a MEDITECH read", readOf("meditech:c1", true), false, {"meditech:c1"}, false},
      {"an untracked browser page", readOf("doc-1", true), false, {"meditech:c1", "meditech:", "doc-9"}, true},
      {"not a browser page", readOf("doc-1", false), false, {"meditech:c1"}, false},
      {"no MEDITECH field tracked", readOf("doc-1", true), false, {"meditech:", "doc-9"}, false},
      {"this application's field", readOf("skein_editable_3", true), false, {"meditech:c1"}, false},
      {"no key", readOf("", true), false, {"meditech:c1"}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<std::set<std::string>> asked;
    app::meditech::ObservedMeditechReader reader{
        [&](std::set<std::string> ids) -> QCoro::Task<std::optional<FocusedTextInfo>> {
          asked.push_back(ids);
          co_return readOf("meditech:c1", false, "exact");
        },
        {}};
    std::vector<app::Text> keys;
    for (const std::string& key : row.trackedKeys) keys.push_back(toText(key));
    const auto result = app::test::finishedValue(
        app::meditech::readObservedMeditechField(row.read, row.tracked, keys, reader));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(asked.size(), row.askedAgain ? 1u : 0u);
    if (row.askedAgain) {
      EXPECT_EQ(asked[0], std::set<std::string>{"c1"});
      EXPECT_EQ((*result)->fields().text, toText("exact"));
    } else {
      EXPECT_EQ(result->has_value(), row.read.has_value());
    }
  }
}

TEST(ObservedMeditechFieldTest, AFailedReadKeepsTheFirstAndReportsTheError) {
  std::exception_ptr reported;
  app::meditech::ObservedMeditechReader reader{
      [](std::set<std::string>) -> QCoro::Task<std::optional<FocusedTextInfo>> {
        throw std::runtime_error("bridge gone");
        co_return std::nullopt;
      },
      [&](std::exception_ptr error) { reported = error; }};
  const auto result = app::test::finishedValue(app::meditech::readObservedMeditechField(
      readOf("doc-1", true), false, {toText("meditech:c1")}, reader));
  ASSERT_TRUE(result.has_value() && result->has_value());
  EXPECT_EQ((*result)->fields().text, toText("page"));
  EXPECT_TRUE(reported);
}

}  // namespace
