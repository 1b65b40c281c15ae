#pragma once
// The settings area's frame rules (Ovelin.Shell singleton
// SettingsShellRules): which navigation tile a location marks, and how
// wide the page is and whether the pane scrolls it as a whole.
#include <string_view>

#include <QObject>
#include <QRect>
#include <QSize>
#include <QString>

namespace app {

// "hotkeys", "dictionary" or "macros"; an unknown tile is never selected.
bool settingsTileSelected(std::string_view tile, std::string_view location);
// 960 on the macro library, 600 on its sub-pages and on the dictionary,
// 480 elsewhere.
int settingsContentMaxWidth(std::string_view location);
// The macro library and its sub-pages fill the pane and scroll themselves.
bool settingsContentScrollsAsWhole(std::string_view location);
// The width of the navigation pane, its divider after it.
inline constexpr int kSettingsNavigationWidth = 220;
// Where the page (with its 24 margins) lies in a frame of `frame`: in the
// pane right of the navigation and its divider, 24 below its top, as wide
// as the location allows but 32 from the pane's sides at least, centred;
// as high as the pane less 24 above and below (a page that scrolls with
// the pane grows below that).
QRect settingsContentBox(QSize frame, std::string_view location);

class SettingsShellRules : public QObject {
  Q_OBJECT
  Q_PROPERTY(int navigationWidth READ navigationWidth CONSTANT)
 public:
  explicit SettingsShellRules(QObject* parent = nullptr) : QObject(parent) {}
  int navigationWidth() const { return kSettingsNavigationWidth; }
  Q_INVOKABLE bool tileSelected(const QString& tile, const QString& location) const;
  Q_INVOKABLE int contentMaxWidth(const QString& location) const;
  Q_INVOKABLE bool scrollsAsWhole(const QString& location) const;
  Q_INVOKABLE QRect contentBox(int width, int height, const QString& location) const;
};

}  // namespace app
