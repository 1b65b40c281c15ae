#include "app/shell/controls/control_styles.h"

#include <QFile>

#include "app/shell/controls/avatar_color.h"
#include "app/shell/controls/button_style.h"

namespace app {
namespace {

ButtonSize sizeNamed(const QString& name) {
  return memberByName<ButtonSize>(name.toStdString()).value_or(ButtonSize::medium);
}

AlertType alertNamed(const QString& name) {
  return memberByName<AlertType>(name.toStdString()).value_or(AlertType::info);
}

QVariantMap style(const AppTextStyle& s) {
  return {{"pixelSize", s.pixelSize}, {"weight", s.weight}, {"italic", s.italic}};
}

}  // namespace

QVariantMap ControlStyles::dialogTransitionLook() const {
  const DialogTransition transition = dialogTransition();
  // A bezier easing in QML: the two control points, then the end point.
  const auto easing = [](const std::array<double, 4>& points) {
    return QVariantList{points[0], points[1], points[2], points[3], 1.0, 1.0};
  };
  return {{"durationMs", transition.durationMs},
          {"startScale", transition.startScale},
          {"originY", transition.originY},
          {"enterCurve", easing(transition.forwardPoints)},
          {"exitCurve", easing(transition.closingPoints())}};
}

QVariantMap ControlStyles::stockButton() const {
  return {{"minWidth", theme_.buttonMinWidth},
          {"minHeight", theme_.buttonMinHeight},
          {"horizontalPadding", theme_.buttonHorizontalPadding},
          {"verticalPadding", theme_.buttonVerticalPadding}};
}

QVariantMap ControlStyles::typography() const {
  const AppTypography t = theme_.typography.value_or(AppTypography{});
  return {{"headline", style(t.headline)},       {"title", style(t.title)},
          {"sectionLabel", style(t.sectionLabel)}, {"body", style(t.body)},
          {"bodyEmphasis", style(t.bodyEmphasis)}, {"secondary", style(t.secondary)},
          {"caption", style(t.caption)},           {"labelSmallBold", style(t.labelSmallBold)},
          {"buttonLarge", style(t.buttonLarge)},   {"buttonMedium", style(t.buttonMedium)},
          {"buttonSmall", style(t.buttonSmall)},   {"italicNote", style(t.italicNote)}};
}

QVariantMap ControlStyles::buttonLook(const QString& variant, bool enabled, bool pressed, bool hovered,
                                      bool focusHighlighted) const {
  const ButtonVariant v = buttonVariantNamed(variant.toStdString()).value_or(ButtonVariant::secondary);
  const ButtonLook look = app::buttonLook(v, {enabled, pressed, hovered, focusHighlighted});
  return {{"fill", look.fill},
          {"gradient", look.gradient},
          {"hasOutline", look.outline.has_value()},
          {"outline", look.outline.value_or(QColor(Qt::transparent))},
          {"foreground", look.foreground},
          {"ink", look.inkTint}};
}

QVariantMap ControlStyles::buttonMetrics(const QString& size) const {
  const ButtonMetrics m = app::buttonMetrics(sizeNamed(size));
  return {{"minHeight", m.minHeight},       {"minWidth", m.minWidth}, {"horizontalPadding", m.horizontalPadding},
          {"verticalPadding", m.verticalPadding}, {"iconSize", m.iconSize}, {"iconLabelGap", m.iconLabelGap},
          {"labelPixelSize", m.labelPixelSize}};
}

QVariantMap ControlStyles::iconButtonMetrics(const QString& size) const {
  const IconButtonMetrics m = app::iconButtonMetrics(sizeNamed(size));
  return {{"box", m.box}, {"glyph", m.glyph}};
}

bool ControlStyles::isInteractive(bool enabled, bool isLoading, bool hasHandler) const {
  return app::isInteractive(enabled, isLoading, hasHandler);
}

QColor ControlStyles::focusRing(bool focusHighlighted) const { return focusRingColor(focusHighlighted, theme_.primary); }

QColor ControlStyles::avatarColor(const QString& initials) const {
  return avatarColorFor(initials.toUtf8().toStdString());
}

QColor ControlStyles::statusAccent(const QString& alertType) const {
  return status_.forType(alertNamed(alertType)).accent;
}

QColor ControlStyles::statusTint(const QString& alertType) const { return status_.forType(alertNamed(alertType)).tint; }

QString ControlStyles::alertMark(const QString& alertType) const {
  const auto asset = alertMarkAsset(alertNamed(alertType));
  return QString::fromLatin1(asset.data(), static_cast<int>(asset.size()));
}

QVariantList ControlStyles::gradientStops() const {
  return {kButtonGradient[0], kButtonGradient[1], kButtonGradient[2]};
}

QString ControlStyles::tintedAsset(const QString& asset, const QColor& tint) const {
  QFile file(QStringLiteral(":/qt/qml/Ovelin/App/") + asset);
  if (!file.open(QIODevice::ReadOnly)) return {};
  QByteArray svg = file.readAll();
  if (tint.alpha() != 0) {
    const QByteArray colour = tint.name(QColor::HexRgb).toLatin1();
    svg.replace("currentColor", colour);
    if (tint.alpha() != 255) svg.replace("fill-opacity=\"1\"", "fill-opacity=\"" + QByteArray::number(tint.alphaF()) + "\"");
  }
  return QStringLiteral("data:image/svg+xml;base64,") + QString::fromLatin1(svg.toBase64());
}

}  // namespace app
