#pragma once
// The settings area's frame rules (Ovelin.Shell singleton
// SettingsShellRules): which navigation tile a location marks, and how
// wide the page is and whether the pane scrolls it as a whole.
#include <string_view>

#include <QObject>
#include <QString>

namespace app {

// "hotkeys", "dictionary" or "macros"; an unknown tile is never selected.
bool settingsTileSelected(std::string_view tile, std::string_view location);
// 960 on the macro library, 600 on its sub-pages and on the dictionary,
// 480 elsewhere.
int settingsContentMaxWidth(std::string_view location);
// The macro library and its sub-pages fill the pane and scroll themselves.
bool settingsContentScrollsAsWhole(std::string_view location);

class SettingsShellRules : public QObject {
  Q_OBJECT
 public:
  explicit SettingsShellRules(QObject* parent = nullptr) : QObject(parent) {}
  Q_INVOKABLE bool tileSelected(const QString& tile, const QString& location) const;
  Q_INVOKABLE int contentMaxWidth(const QString& location) const;
  Q_INVOKABLE bool scrollsAsWhole(const QString& location) const;
};

}  // namespace app
