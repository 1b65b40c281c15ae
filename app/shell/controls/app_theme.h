#pragma once
// The app's light theme, used by the main window, the overlay and the tour
// card: the colour roles the shared controls read, the dialog settings, the
// stock buttons' size and the typography extension with its twelve text
// styles.
#include <array>
#include <optional>

#include <QColor>
#include <QEasingCurve>

namespace app {

struct AppTextStyle {
  int pixelSize = 15;
  int weight = 400;
  bool italic = false;
};

struct AppTypography {
  AppTextStyle headline{24, 700};
  AppTextStyle title{20, 700};
  AppTextStyle sectionLabel{13, 600};
  AppTextStyle body{15, 400};
  AppTextStyle bodyEmphasis{15, 700, true};
  AppTextStyle secondary{13, 400};
  AppTextStyle caption{12, 400};
  AppTextStyle labelSmallBold{13, 700};
  AppTextStyle buttonLarge{17, 700};
  AppTextStyle buttonMedium{15, 700};
  AppTextStyle buttonSmall{13, 700};
  AppTextStyle italicNote{13, 400, true};
};

struct AppTheme {
  QColor primary = QColor::fromRgb(0x1132EE);
  QColor onPrimary = QColor::fromRgb(0xFFFFFF);
  QColor primaryContainer = QColor::fromRgb(0xE7EAFD);
  QColor onPrimaryContainer = QColor::fromRgb(0x0A1E8F);
  QColor surface = QColor::fromRgb(0xFFFFFF);
  QColor surfaceContainer = QColor::fromRgb(0xF7F7F7);
  QColor surfaceContainerLow = QColor::fromRgb(0xFAFAFA);
  QColor onSurface = QColor::fromRgb(0x1A1A1A);
  QColor onSurfaceVariant = QColor::fromRgb(0x666666);
  QColor outlineVariant = QColor::fromRgb(0xE6E6E6);
  QColor error = QColor::fromRgb(0xBB1411);
  QColor pageBackground = QColor::fromRgb(0xFFFFFF);
  QColor secondaryText = QColor::fromRgb(0x666666);
  QColor divider = QColor::fromRgb(0xE6E6E6);
  int dividerThickness = 1;
  // None: the logo keeps its own colours.
  std::optional<QColor> logoColor;
  // The dialog settings' barrier; none falls back to the scrim.
  std::optional<QColor> dialogBarrier;
  std::optional<QColor> scrim;
  // The menu colours of the colour extension.
  QColor menuText = QColor::fromRgb(0x1A1A1A);
  QColor menuIcon = QColor::fromRgb(0x666666);
  QColor menuHover = QColor::fromRgb(0xF1F3FE);
  std::optional<AppTypography> typography;
  // Every stock button (the controls' Button) of the three windows: at
  // least this size, with this much room inside around its label. A button
  // that sets its own size keeps it.
  int buttonMinWidth = 88;
  int buttonMinHeight = 48;
  int buttonHorizontalPadding = 20;
  int buttonVerticalPadding = 12;
};

AppTheme buildAppTheme();

// Makes the app's control style ("Ovelin.Style": the stock controls of the
// platform's style, its Button held to the theme's size) the style of every
// engine of the process. Effective only before the first engine imports the
// controls; later calls change nothing.
void installAppControlStyle();

// The dialog barrier: the theme's dialog barrier, else its scrim (opaque
// black without one) at alpha 0.22.
QColor dialogBarrierColor(const AppTheme& theme);

// A dialog's entrance (ease-out cubic) and exit (ease-in cubic), scaling
// from 0.96 and fading in.
struct DialogTransition {
  // Each curve's two control points (x1, y1, x2, y2), from (0, 0) to (1, 1).
  std::array<double, 4> forwardPoints{0.215, 0.61, 0.355, 1.0};
  std::array<double, 4> reversePoints{0.55, 0.055, 0.675, 0.19};
  QEasingCurve forward;
  QEasingCurve reverse;
  double startScale = 0.96;
  // The scale's origin: the horizontal centre, 35 % of the half-height
  // above the centre.
  double originY = -0.35;
  int durationMs = 220;

  // The exit as an animation from open (1) to closed (0) sees it: at time t
  // the value is the reverse curve at 1 - t, so its easing is the reverse
  // curve turned end for end.
  std::array<double, 4> closingPoints() const;
};

DialogTransition dialogTransition();

}  // namespace app
