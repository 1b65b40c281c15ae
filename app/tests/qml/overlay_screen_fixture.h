#pragma once
// The overlay screen's world for the Qt Quick tests: the overlay's state on
// a fake clock, fed through the real control handler, its requests recorded
// (and failed when asked), its debug lines kept. A fresh world per
// newScreen().
#include <memory>

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class OverlayScreenFixture : public QObject {
  Q_OBJECT

 public:
  OverlayScreenFixture();
  ~OverlayScreenFixture() override;

  // The screen's model; its level meter's random part is 0.
  Q_INVOKABLE QObject* newScreen();
  // One relayed control call, as the desktop program sends it.
  Q_INVOKABLE void call(const QString& method, const QVariantMap& arguments);
  Q_INVOKABLE void advance(int ms);
  // Each request sent: its method, a space and its arguments.
  Q_INVOKABLE QStringList requests() const;
  Q_INVOKABLE void failRequests(bool fail);
  Q_INVOKABLE QStringList logLines() const;
  // The state's content insets {left, top, right, bottom}.
  Q_INVOKABLE QVariantMap insets() const;
  // The tour-card window's model in a fresh world; its actions go to
  // requests(). setTourCard goes through the card's control handler.
  Q_INVOKABLE QObject* newTourCard();
  // The pad window's placement as the desktop program gives it.
  Q_INVOKABLE void placePad(const QString& anchor, double dx, double dy);
  Q_INVOKABLE void setTourCard(const QVariantMap& card);

 private:
  struct World;
  std::unique_ptr<World> world_;
};
