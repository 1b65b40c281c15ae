#pragma once
// The layout rules the QML controls ask for (Ovelin.Shell singleton
// ControlGeometry): the chip row's arrows and the pinned header's shift.
#include <QObject>
#include <QVariantMap>

namespace app {

class ControlGeometry : public QObject {
  Q_OBJECT
 public:
  explicit ControlGeometry(QObject* parent = nullptr) : QObject(parent) {}
  // {hasOverflow, canScrollBack, canScrollForward}.
  Q_INVOKABLE QVariantMap chipRowFlags(double offset, double maxExtent) const;
  Q_INVOKABLE double chipRowTarget(double offset, double maxExtent, double availableWidth, bool forward) const;
  // How far the pinned header moves toward the leading edge (<= 0).
  Q_INVOKABLE double pinnedHeaderShift(double childExtent, double scrollOffset, double viewportExtent,
                                       double overlap) const;
};

}  // namespace app
