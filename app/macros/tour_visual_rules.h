#pragma once
// The tour visuals' rules as their QML draws them (Ovelin.Shell's
// TourVisualRules singleton): the outline's breathing and ring, and the
// practice card's word count.
#include <QObject>
#include <QString>

namespace app {

class TourVisualRules : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  Q_INVOKABLE double breatheOpacity(double value) const;
  Q_INVOKABLE double ringSpread(double value) const;
  Q_INVOKABLE double ringOpacity(double value) const;
  Q_INVOKABLE int countWords(const QString& text) const;
};

}  // namespace app
