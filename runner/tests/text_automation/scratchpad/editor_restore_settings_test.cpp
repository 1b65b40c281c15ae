#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include "runner/text_automation/scratchpad/editor_restore.h"

namespace runner::text_automation::scratchpad {
namespace {

TEST(EditorRestoreSettingsTest, FromTheHostSettingsWithDefaultsForWhatIsMissingOrMalformed) {
  const std::vector<std::string> fallback{"Transparent Windows Client"};
  struct Row {
    const char* json;
    std::vector<std::string> classes;
    const char* language;
  };
  const Row rows[] = {
      {"{}", fallback, "eng"},
      {R"({"remote_session_window_classes": "Remote Viewer"})", {"Remote Viewer"}, "eng"},
      {R"({"remote_session_window_classes": ["A", 3, "", "B"]})", {"A", "B"}, "eng"},
      {R"({"remote_session_window_classes": [], "scratchpad_recognition_language": "eng+deu"})", fallback,
       "eng+deu"},
      {R"({"remote_session_window_classes": 7, "scratchpad_recognition_language": "../../tmp/x"})", fallback,
       "eng"},
      {R"({"scratchpad_recognition_language": ""})", fallback, "eng"},
  };
  for (const Row& row : rows) {
    const EditorRestoreSettings settings =
        EditorRestoreSettingsFrom(QJsonDocument::fromJson(QByteArray(row.json)).object());
    EXPECT_EQ(settings.remote_window_classes, row.classes) << row.json;
    EXPECT_EQ(settings.recognition_language, row.language) << row.json;
  }
}

}  // namespace
}  // namespace runner::text_automation::scratchpad
