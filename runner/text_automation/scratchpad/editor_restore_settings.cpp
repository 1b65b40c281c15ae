#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>

#include "runner/text_automation/scratchpad/editor_restore.h"

namespace runner::text_automation::scratchpad {

namespace {

// A trained-data name, or several joined by "+": it names files of the
// recognizer's data folder, so nothing that could reach another folder.
bool isLanguageName(const std::string& name) {
  return !name.empty() && name.size() <= 64 && name.front() != '+' && name.back() != '+' &&
         std::all_of(name.begin(), name.end(), [](char c) {
           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                  c == '+';
         });
}

}  // namespace

EditorRestoreSettings EditorRestoreSettingsFrom(const QJsonObject& host_settings) {
  EditorRestoreSettings settings;
  const QJsonValue classes = host_settings.value(QStringLiteral("remote_session_window_classes"));
  std::vector<std::string> named;
  if (classes.isString()) {
    named.push_back(classes.toString().toStdString());
  } else if (classes.isArray()) {
    for (const QJsonValue& item : classes.toArray()) {
      if (item.isString()) named.push_back(item.toString().toStdString());
    }
  }
  named.erase(std::remove(named.begin(), named.end(), std::string()), named.end());
  if (!named.empty()) settings.remote_window_classes = std::move(named);
  const QJsonValue language = host_settings.value(QStringLiteral("scratchpad_recognition_language"));
  if (language.isString() && isLanguageName(language.toString().toStdString())) {
    settings.recognition_language = language.toString().toStdString();
  }
  return settings;
}

}  // namespace runner::text_automation::scratchpad
