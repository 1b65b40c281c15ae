#pragma once
// The style tables and the theme as QML sees them: the shared controls
// read their colours and sizes here (one instance per QML engine, the
// singleton "Styles" of Ovelin.Shell).
#include <QColor>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include "app/shell/controls/app_theme.h"
#include "app/shell/controls/status_colors.h"

namespace app {

class ControlStyles : public QObject {
  Q_OBJECT
  Q_PROPERTY(QColor primary READ primary CONSTANT)
  Q_PROPERTY(QColor primaryContainer READ primaryContainer CONSTANT)
  Q_PROPERTY(QColor onPrimaryContainer READ onPrimaryContainer CONSTANT)
  Q_PROPERTY(QColor surfaceContainer READ surfaceContainer CONSTANT)
  Q_PROPERTY(QColor surfaceContainerLow READ surfaceContainerLow CONSTANT)
  Q_PROPERTY(QColor onSurfaceVariant READ onSurfaceVariant CONSTANT)
  Q_PROPERTY(QColor outlineVariant READ outlineVariant CONSTANT)
  Q_PROPERTY(QColor pageBackground READ pageBackground CONSTANT)
  Q_PROPERTY(QColor surface READ surface CONSTANT)
  Q_PROPERTY(QColor divider READ divider CONSTANT)
  Q_PROPERTY(int dividerThickness READ dividerThickness CONSTANT)
  Q_PROPERTY(QColor secondaryText READ secondaryText CONSTANT)
  Q_PROPERTY(QColor onSurface READ onSurface CONSTANT)
  Q_PROPERTY(QColor error READ error CONSTANT)
  Q_PROPERTY(QColor menuText READ menuText CONSTANT)
  Q_PROPERTY(QColor menuIcon READ menuIcon CONSTANT)
  Q_PROPERTY(QColor menuHover READ menuHover CONSTANT)
  Q_PROPERTY(QColor dialogBarrier READ dialogBarrier CONSTANT)
  // The theme's logo colour, when it sets one; without it the logo keeps
  // its own colours.
  Q_PROPERTY(bool hasLogoColor READ hasLogoColor CONSTANT)
  Q_PROPERTY(QColor logoColor READ logoColor CONSTANT)
  // {durationMs, startScale, originY, enterCurve, exitCurve}: the curves as
  // the easing of an animation running up from closed (0) to open (1) and
  // down from open to closed.
  Q_PROPERTY(QVariantMap dialogTransition READ dialogTransitionLook CONSTANT)
  Q_PROPERTY(QVariantMap typography READ typography CONSTANT)
  Q_PROPERTY(QString iconFont READ iconFont CONSTANT)
  // {minWidth, minHeight, horizontalPadding, verticalPadding} of the stock
  // buttons (the app's control style).
  Q_PROPERTY(QVariantMap stockButton READ stockButton CONSTANT)

 public:
  explicit ControlStyles(QObject* parent = nullptr) : QObject(parent), theme_(buildAppTheme()) {}

  QColor primary() const { return theme_.primary; }
  QColor primaryContainer() const { return theme_.primaryContainer; }
  QColor onPrimaryContainer() const { return theme_.onPrimaryContainer; }
  QColor surfaceContainer() const { return theme_.surfaceContainer; }
  QColor surfaceContainerLow() const { return theme_.surfaceContainerLow; }
  QColor onSurfaceVariant() const { return theme_.onSurfaceVariant; }
  QColor outlineVariant() const { return theme_.outlineVariant; }
  QColor pageBackground() const { return theme_.pageBackground; }
  QColor surface() const { return theme_.surface; }
  QColor divider() const { return theme_.divider; }
  int dividerThickness() const { return theme_.dividerThickness; }
  QColor secondaryText() const { return theme_.secondaryText; }
  QColor onSurface() const { return theme_.onSurface; }
  QColor error() const { return theme_.error; }
  QColor menuText() const { return theme_.menuText; }
  QColor menuIcon() const { return theme_.menuIcon; }
  QColor menuHover() const { return theme_.menuHover; }
  QColor dialogBarrier() const { return dialogBarrierColor(theme_); }
  bool hasLogoColor() const { return theme_.logoColor.has_value(); }
  QColor logoColor() const { return theme_.logoColor.value_or(QColor(Qt::transparent)); }
  QVariantMap dialogTransitionLook() const;
  // Each style: {pixelSize, weight, italic}.
  QVariantMap typography() const;
  QString iconFont() const { return QStringLiteral("Material Icons"); }
  QVariantMap stockButton() const;

  // {fill, gradient, outline (transparent when none), hasOutline,
  // foreground, ink}.
  Q_INVOKABLE QVariantMap buttonLook(const QString& variant, bool enabled, bool pressed, bool hovered,
                                     bool focusHighlighted) const;
  // {minHeight, minWidth, horizontalPadding, verticalPadding, iconSize,
  // iconLabelGap, labelPixelSize} of "large", "medium" or "small".
  Q_INVOKABLE QVariantMap buttonMetrics(const QString& size) const;
  Q_INVOKABLE QVariantMap iconButtonMetrics(const QString& size) const;
  Q_INVOKABLE bool isInteractive(bool enabled, bool isLoading, bool hasHandler) const;
  Q_INVOKABLE QColor focusRing(bool focusHighlighted) const;
  Q_INVOKABLE QColor avatarColor(const QString& initials) const;
  Q_INVOKABLE QColor statusAccent(const QString& alertType) const;
  Q_INVOKABLE QColor statusTint(const QString& alertType) const;
  Q_INVOKABLE QString alertMark(const QString& alertType) const;
  Q_INVOKABLE QVariantList gradientStops() const;
  // The module's SVG asset ("assets/x.svg") as a data address, its
  // "currentColor" replaced by `tint`; a transparent tint keeps the
  // picture's own colours.
  Q_INVOKABLE QString tintedAsset(const QString& asset, const QColor& tint) const;

 private:
  AppTheme theme_;
  StatusColors status_;
};

}  // namespace app
